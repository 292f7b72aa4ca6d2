#pragma once
// The locale a child process starts in: the variables that name it, set in this process's
// environment (which its children inherit) for a scope; the locales a host may run in whose
// character set is not UTF-8, among them Latin-1 and GB18030 locales made with localedef.
#include "ScopedVariable.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testing_support
{
// Every variable that names a locale, a character set or an input method (LANG, LANGUAGE, each
// LC_*, LOCPATH, CHARSET, GTK_IM_MODULE, XMODIFIERS) unset for the scope, but those given, which
// are set; all as they were after it.
class ScopedLocale
{
public:
    explicit ScopedLocale (const std::vector<std::pair<std::string, std::string>>& given)
    {
        std::map<std::string, std::optional<std::string>> values;
        for (const char* name : { "LANG", "LANGUAGE", "LOCPATH", "CHARSET", "GTK_IM_MODULE", "XMODIFIERS" })
            values[name] = std::nullopt;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "LC_", 3) == 0 && std::strchr (*e, '=') != nullptr)
                values[std::string (*e, (size_t) (std::strchr (*e, '=') - *e))] = std::nullopt;
        for (const auto& [name, value] : given)
            values[name] = value;
        for (const auto& [name, value] : values)
        {
            names.push_back (name);
            variables.push_back (std::make_unique<ScopedVariable> (names.back().c_str(), value ? value->c_str() : nullptr));
        }
    }

private:
    std::deque<std::string> names; // what each variable's name points at
    std::vector<std::unique_ptr<ScopedVariable>> variables;
};

// Locales a host may run in that Debian does not install, made once for the process with
// localedef into a folder of its own, to be named by LOCPATH: German in Latin-1
// (de_DE.ISO-8859-1), and Chinese in GB18030 (zh_CN.GB18030) and in UTF-8 (zh_CN.UTF-8); German
// has no UTF-8 locale there. The folder, or none and why they could not be made. localedef runs
// with the system's PATH (it unpacks the character maps with gzip), whatever PATH the test has
// set, and is given a minute for each.
struct MadeLocales
{
    juce::File folder;
    juce::String failure;
    static constexpr const char* latin1 = "de_DE.ISO-8859-1";
    static constexpr const char* gb18030 = "zh_CN.GB18030";
};

inline const MadeLocales& madeLocales()
{
    struct Made : MadeLocales
    {
        Made()
        {
            const auto at = juce::File::createTempFile ("locales");
            if (! at.createDirectory())
                failure = "no folder for them";
            for (const auto& [source, charmap, name] : { std::array<const char*, 3> { "de_DE", "ISO-8859-1", latin1 },
                                                         std::array<const char*, 3> { "zh_CN", "GB18030", gb18030 },
                                                         std::array<const char*, 3> { "zh_CN", "UTF-8", "zh_CN.UTF-8" } })
            {
                if (failure.isNotEmpty())
                    break;
                juce::ChildProcess localedef;
                if (! localedef.start (juce::StringArray { "/usr/bin/env", "PATH=/usr/bin:/bin", "localedef", "-i", source, "-f", charmap,
                                                           at.getChildFile (name).getFullPathName() }))
                    failure = "localedef could not be started";
                else if (! localedef.waitForProcessToFinish (60000))
                    failure = juce::String ("localedef did not end within a minute for ") + name;
                else if (localedef.getExitCode() != 0)
                    failure = juce::String ("localedef failed for ") + name + ": " + localedef.readAllProcessOutput();
                localedef.kill(); // one that did not end (what it printed is read after its end)
            }
            if (failure.isEmpty())
                folder = at;
            else
                at.deleteRecursively();
        }
        ~Made() { folder.deleteRecursively(); }
    };
    static const Made made;
    return made;
}

// Whether Debian's locales package (the sources localedef reads) is installed: tools/deps.sh
// installs it. Without it no locale can be made.
inline bool localesInstalled() { return juce::File ("/usr/share/i18n/SUPPORTED").existsAsFile(); }

// A host's locale in which GLib's character set is not UTF-8 (g_get_charset): the variables
// that name it, and the locale a desktop dialog should run in there, with all its text in UTF-8
// and its messages in the host's language: its character type, and the locale of every other
// category.
struct HostLocale
{
    std::string what;
    std::vector<std::pair<std::string, std::string>> variables;
    const char* characterType;
    const char* otherCategories;
};

// The C locale, as no LANG, LC_ALL=C and a LANG naming a locale that is not installed give it,
// and the made locales: Latin-1 by LANG and by LC_ALL over a UTF-8 LANG, and GB18030. Where those
// could not be made, they are left out where the locales package is missing, and are a failure
// where it is installed.
inline std::vector<HostLocale> hostLocalesNotUtf8()
{
    std::vector<HostLocale> locales {
        { "no LANG", {}, "C.UTF-8", "C" },
        { "LC_ALL=C", { { "LC_ALL", "C" } }, "C.UTF-8", "C" },
        { "LANG naming a locale that is not installed", { { "LANG", "xx_YY.UTF-8" } }, "C.UTF-8", "C" },
    };
    const auto& made = madeLocales();
    if (made.folder != juce::File())
    {
        const std::pair<std::string, std::string> path { "LOCPATH", made.folder.getFullPathName().toStdString() };
        locales.push_back ({ "Latin-1", { { "LANG", made.latin1 }, path }, "C.UTF-8", made.latin1 });
        locales.push_back ({ "Latin-1 by LC_ALL", { { "LANG", "C.UTF-8" }, { "LC_ALL", made.latin1 }, path }, "C.UTF-8", made.latin1 });
        locales.push_back ({ "GB18030", { { "LANG", made.gb18030 }, path }, "zh_CN.UTF-8", made.gb18030 });
    }
    else if (localesInstalled())
        ADD_FAILURE() << "no locales made: " << made.failure;
    else
        std::cerr << "The Latin-1 and GB18030 locales are left out: the locales package is not installed.\n";
    return locales;
}

// Each locale as it is, and with text typed through GTK's X input method (GTK_IM_MODULE=xim, with
// Xlib's own, for no input method server runs), by which GTK reads what is typed in the
// character set of the locale's character type; and a UTF-8 locale with that input method.
inline std::vector<HostLocale> withXInputMethod (const std::vector<HostLocale>& locales)
{
    std::vector<HostLocale> both;
    for (const auto& locale : locales)
    {
        both.push_back (locale);
        auto xim = locale;
        xim.what += ", GTK_IM_MODULE=xim";
        xim.variables.insert (xim.variables.end(), { { "GTK_IM_MODULE", "xim" }, { "XMODIFIERS", "@im=none" } });
        both.push_back (xim);
    }
    both.push_back ({ "C.UTF-8, GTK_IM_MODULE=xim", { { "LANG", "C.UTF-8" }, { "GTK_IM_MODULE", "xim" }, { "XMODIFIERS", "@im=none" } },
                      "C.UTF-8", "C.UTF-8" });
    return both;
}
} // namespace testing_support
