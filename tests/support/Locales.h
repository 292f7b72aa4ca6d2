#pragma once
// The locale a child process starts in: the variables that name it, set in this process's
// environment (which its children inherit) for a scope; the locales a host may run in whose
// character set is not UTF-8, among them a Latin-1 locale made with localedef.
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
// Every variable that names a locale or a character set (LANG, LANGUAGE, each LC_*, LOCPATH,
// CHARSET) unset for the scope, but those given, which are set; all as they were after it.
class ScopedLocale
{
public:
    explicit ScopedLocale (const std::vector<std::pair<std::string, std::string>>& given)
    {
        std::map<std::string, std::optional<std::string>> values;
        for (const char* name : { "LANG", "LANGUAGE", "LOCPATH", "CHARSET" })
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

// German in Latin-1 (de_DE.ISO-8859-1), made once for the process with localedef into a folder
// of its own, to be named by LOCPATH: the folder, or none and why it could not be made.
// localedef runs with the system's PATH (it unpacks the character maps with gzip), whatever
// PATH the test has set.
struct MadeLocale
{
    juce::File folder;
    juce::String failure;
    const char* name = "de_DE.ISO-8859-1";
};

inline const MadeLocale& latin1Locale()
{
    struct Made : MadeLocale
    {
        Made()
        {
            const auto at = juce::File::createTempFile ("locales");
            juce::ChildProcess localedef;
            if (! at.createDirectory())
                failure = "no folder for it";
            else if (! localedef.start (juce::StringArray { "/usr/bin/env", "PATH=/usr/bin:/bin", "localedef", "-i", "de_DE", "-f", "ISO-8859-1",
                                                            at.getChildFile (name).getFullPathName() }))
                failure = "localedef could not be started";
            else
            {
                const auto output = localedef.readAllProcessOutput();
                if (localedef.waitForProcessToFinish (60000) && localedef.getExitCode() == 0)
                    folder = at;
                else
                    failure = "localedef failed: " + output;
            }
            if (folder == juce::File())
                at.deleteRecursively();
        }
        ~Made() { folder.deleteRecursively(); }
    };
    static const Made made;
    return made;
}

// Whether Debian's locales package (the sources localedef reads) is installed: tools/deps.sh
// installs it. Without it a Latin-1 locale cannot be made.
inline bool localesInstalled() { return juce::File ("/usr/share/i18n/SUPPORTED").existsAsFile(); }

// A host's locale in which GLib's character set is not UTF-8 (g_get_charset): the variables
// that name it.
struct HostLocale
{
    const char* what;
    std::vector<std::pair<std::string, std::string>> variables;
};

// The C locale, as no LANG, LC_ALL=C and a LANG naming a locale that is not installed give it,
// and a Latin-1 locale. Where the Latin-1 locale could not be made, it is left out where the
// locales package is missing, and is a failure where it is installed.
inline std::vector<HostLocale> hostLocalesNotUtf8()
{
    std::vector<HostLocale> locales {
        { "no LANG", {} },
        { "LC_ALL=C", { { "LC_ALL", "C" } } },
        { "LANG naming a locale that is not installed", { { "LANG", "xx_YY.UTF-8" } } },
    };
    const auto& latin1 = latin1Locale();
    if (latin1.folder != juce::File())
        locales.push_back ({ "Latin-1", { { "LANG", latin1.name }, { "LOCPATH", latin1.folder.getFullPathName().toStdString() } } });
    else if (localesInstalled())
        ADD_FAILURE() << "no Latin-1 locale: " << latin1.failure;
    else
        std::cerr << "The Latin-1 locale is left out: the locales package is not installed.\n";
    return locales;
}
} // namespace testing_support
