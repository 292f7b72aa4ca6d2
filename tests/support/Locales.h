#pragma once
// The locale a child process starts in: the variables that name it, set in this process's
// environment (which its children inherit) for a scope; locales made with localedef for a test;
// the locales a host may run in whose character set is not UTF-8, among them such made ones.
#include "ScopedVariable.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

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

// Whether Debian's locales package (the sources localedef reads) is installed: tools/deps.sh
// installs it. Without it no locale can be made.
inline bool localesInstalled() { return juce::File ("/usr/share/i18n/SUPPORTED").existsAsFile(); }

// A locale to make: the source it is made from, its character map and its name.
struct LocaleToMake
{
    const char* source;
    const char* charmap;
    const char* name;
};

// Locales made with localedef into a folder of their own, to be named by LOCPATH; the folder, or
// none and why they could not be made. localedef runs with the system's PATH (it unpacks the
// character maps with gzip), whatever PATH the test has set, and is given a minute for each.
//
// With LOCPATH set, glibc looks for a locale in its folders and then in /usr/lib/locale (not in
// the locale archive), under each spelling of the name in turn, from the whole name to its
// language alone: all folders for "de_DE.ISO-8859-1", then for "de_DE.iso88591", then for
// "de_DE". So a made locale is found before any the machine has, but where one is not made, the
// machine's may stand in for it: Debian's locales-all puts every locale in /usr/lib/locale, its
// "de_DE" being German in Latin-1. A locale that must be missing, or whose UTF-8 locale of the
// same language and territory must be missing, has a made-up name that no system has: the
// languages xx, xy and xz (none in ISO 639), the territories XX, XY and XZ (left to users by
// ISO 3166).
class MadeLocales
{
public:
    explicit MadeLocales (const std::vector<LocaleToMake>& locales)
    {
        const auto at = juce::File::createTempFile ("locales");
        if (! at.createDirectory())
            failure = "no folder for them";
        for (const auto& [source, charmap, name] : locales)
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
    ~MadeLocales() { folder.deleteRecursively(); }

    MadeLocales (const MadeLocales&) = delete;
    MadeLocales& operator= (const MadeLocales&) = delete;

    // Whether they were made. Where not, rows that need them are left out where the locales
    // package is missing (said on the error stream), and are a failure where it is installed.
    bool usable (const char* what) const
    {
        if (folder != juce::File())
            return true;
        if (localesInstalled())
            ADD_FAILURE() << "no " << what << " made: " << failure;
        else
            std::cerr << "The " << what << " are left out: the locales package is not installed.\n";
        return false;
    }

    // LOCPATH naming the folder.
    std::pair<std::string, std::string> path() const { return { "LOCPATH", folder.getFullPathName().toStdString() }; }

    juce::File folder;
    juce::String failure;
};

// Locales a host may run in whose character set is not UTF-8, made once for the process: Latin-1
// (German's, under a made-up name, so that its language has no UTF-8 locale), and Chinese in
// GB18030 and in UTF-8. Chinese keeps its own name: GTK takes its X input method by default in a
// Chinese locale, and Xlib knows no locale of a made-up name (its input method does not open
// there).
namespace host_locales
{
constexpr const char* latin1 = "xx_XX.ISO-8859-1";
constexpr const char* gb18030 = "zh_CN.GB18030";
constexpr const char* chineseUtf8 = "zh_CN.UTF-8";

inline const MadeLocales& made()
{
    static const MadeLocales locales ({ { "de_DE", "ISO-8859-1", latin1 }, { "zh_CN", "GB18030", gb18030 }, { "zh_CN", "UTF-8", chineseUtf8 } });
    return locales;
}
} // namespace host_locales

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
// and the made locales: Latin-1 by LANG and by LC_ALL over a UTF-8 LANG, and GB18030.
inline std::vector<HostLocale> hostLocalesNotUtf8()
{
    std::vector<HostLocale> locales {
        { "no LANG", {}, "C.UTF-8", "C" },
        { "LC_ALL=C", { { "LC_ALL", "C" } }, "C.UTF-8", "C" },
        { "LANG naming a locale that is not installed", { { "LANG", "xx_YY.UTF-8" } }, "C.UTF-8", "C" },
    };
    const auto& made = host_locales::made();
    if (made.usable ("Latin-1 and GB18030 locales"))
    {
        using namespace host_locales;
        locales.push_back ({ "Latin-1", { { "LANG", latin1 }, made.path() }, "C.UTF-8", latin1 });
        locales.push_back ({ "Latin-1 by LC_ALL", { { "LANG", "C.UTF-8" }, { "LC_ALL", latin1 }, made.path() }, "C.UTF-8", latin1 });
        locales.push_back ({ "GB18030", { { "LANG", gb18030 }, made.path() }, chineseUtf8, gb18030 });
    }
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
