// A preset's name typed into the CLAP plug-in's browser with real X key events is saved as the
// very letters typed, whatever locale the host runs in: its process's, or one its thread holds of
// its own; dead keys and the Compose key compose; no key changes the host's locale; and the
// plug-in types on where libxkbcommon is missing. Each case is a host process of its own
// (ClapKeysChild.cpp) on this test's X server, with a German keyboard and a Compose key.
#include "Keyboard.h"
#include "Locales.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using testing_support::LocaleToMake;

struct HostCase
{
    const char* name;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<LocaleToMake> made; // the locales the case needs made (LOCPATH names them)
    const char* expected;
};

void PrintTo (const HostCase& c, std::ostream* os) { *os << c.name; }

// Every key the user presses, and the name that makes.
constexpr const char* typedName = "Café Grüße € ж 中 Canción ê ã æ x";
// Without libxkbcommon: the Latin-1 and Unicode keysyms alone type their letters; a dead key,
// the Compose key and the keysyms of other ranges type nothing.
constexpr const char* typedWithoutXkbcommon = "Café Grüße   中 Cancion e a ae qx";

struct PluginNameField : ::testing::TestWithParam<HostCase>
{
};
} // namespace

TEST_P (PluginNameField, SavesTheLettersTypedAndLeavesTheHostsLocale)
{
    const auto& c = GetParam();
    std::vector<std::pair<std::string, std::string>> variables = c.variables;
    std::unique_ptr<testing_support::MadeLocales> made;
    if (! c.made.empty())
    {
        made = std::make_unique<testing_support::MadeLocales> (c.made);
        if (! made->usable ("locales for the host"))
            return;
        variables.push_back (made->path());
    }
    ASSERT_TRUE (keys_test::germanKeyboardWithCompose());

    const auto home = juce::File::createTempFile ("keys-home");
    ASSERT_TRUE (home.createDirectory());
    variables.push_back ({ "HOME", home.getFullPathName().toStdString() });
    testing_support::ScopedLocale locale (variables);

    juce::StringArray command (testpaths::text (MARLOCK_KEYS_CHILD));
    command.addArray (keys_test::typedKeys());
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut));
    const auto out = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    home.deleteRecursively();
    ASSERT_EQ (child.getExitCode(), 0u) << out;

    const auto lines = juce::StringArray::fromLines (out);
    juce::String saved, sets, processKept, threadKept;
    for (const auto& line : lines)
    {
        if (line.startsWith ("saved "))
            saved = line.substring (6);
        else if (line.startsWith ("locale set "))
            sets = line.substring (11);
        else if (line.startsWith ("process locale kept "))
            processKept = line.substring (20);
        else if (line.startsWith ("thread locale kept "))
            threadKept = line.substring (19);
    }
    EXPECT_EQ (saved, juce::String (juce::CharPointer_UTF8 (c.expected)) + ".marlock") << out;
    EXPECT_EQ (sets.toStdString(), "0") << "times setlocale set a locale while the keys were typed";
    EXPECT_EQ (processKept.toStdString(), "1") << "the process's locale was kept";
    EXPECT_EQ (threadKept.toStdString(), "1") << "the thread's locale was kept";
}

INSTANTIATE_TEST_SUITE_P (
    Hosts, PluginNameField,
    ::testing::Values (
        HostCase { "CLocale", { { "LC_ALL", "C" } }, {}, typedName },
        HostCase { "Latin1", { { "LANG", "xx_XX.ISO-8859-1" } }, { { "de_DE", "ISO-8859-1", "xx_XX.ISO-8859-1" } }, typedName },
        HostCase { "GB18030", { { "LANG", "zh_CN.GB18030" } }, { { "zh_CN", "GB18030", "zh_CN.GB18030" } }, typedName },
        HostCase { "Utf8", { { "LANG", "C.UTF-8" } }, {}, typedName },
        HostCase { "Utf8WithTheThreadsOwnLocaleC",
                   { { "LANG", "zh_CN.UTF-8" }, { "MARLOCK_KEYS_THREAD_LOCALE", "C" } },
                   { { "zh_CN", "UTF-8", "zh_CN.UTF-8" } },
                   typedName },
        HostCase { "Utf8WithoutXkbcommon", { { "LANG", "C.UTF-8" }, { "MARLOCK_KEYS_WITHOUT_XKBCOMMON", "1" } }, {}, typedWithoutXkbcommon }),
    [] (const auto& info) { return std::string (info.param.name); });
