#pragma once
// The real zenity as the framework's chooser runs it, worked by real X events (xdotool): alone
// on PATH with env (which gives it the window to stay above), with no accessibility bus to wait
// for. Where zenity or xdotool is not installed, the tests that use it skip.
#include "ScopedVariable.h"
#include "StandInDialog.h"
#include "XClient.h"
#include "Xdotool.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support
{
class RealZenity
{
public:
    static bool installed()
    {
        return juce::File ("/usr/bin/zenity").existsAsFile() && haveXdotool() && juce::File ("/usr/bin/env").existsAsFile();
    }

    // `whileWaiting` runs the test's message loop for a moment; it is called while this waits.
    explicit RealZenity (std::function<void()> whileWaiting)
        : pump (std::move (whileWaiting)), folder (juce::File::createTempFile ("zenity")), bin (folder.getChildFile ("bin")),
          path ((bin.createDirectory(), bin.getFullPathName().toStdString()))
    {
        EXPECT_TRUE (juce::File ("/usr/bin/zenity").createSymbolicLink (bin.getChildFile ("zenity"), false));
        EXPECT_TRUE (juce::File ("/usr/bin/env").createSymbolicLink (bin.getChildFile ("env"), false));
    }
    ~RealZenity() { folder.deleteRecursively(); }

    // Whether a dialog whose title starts with `title` is on screen.
    bool showing (const std::string& title) { return runAndWait (search (title), pump, true); }

    // Waits until the dialog whose title starts with `title` is on screen (for a minute at most
    // on a busy machine) and gives it the keyboard.
    bool focus (const std::string& title)
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
        bool shown = false;
        while (! (shown = showing (title)) && juce::Time::getMillisecondCounter() < giveUp)
            pump();
        if (! shown)
            return false;
        auto focus = search (title);
        focus.insert (focus.end(), { "windowfocus", "--sync", "%1" });
        return runAndWait (focus, pump, true);
    }

    // Presses the keys (xdotool's names, such as "ctrl+l" or "Return") one after another.
    bool keys (const std::vector<std::string>& names)
    {
        std::vector<std::string> args { "key", "--delay", "100" };
        args.insert (args.end(), names.begin(), names.end());
        return xdotool (args, pump);
    }

    // Types the UTF-8 text key by key, each character beyond ASCII with a key of its own. xdotool
    // reads text by its own locale, so it runs in a UTF-8 one, whatever the test has set for the
    // dialog.
    bool type (const std::string& text)
    {
        for (const auto c : juce::String::fromUTF8 (text.c_str()))
            if (c > 0x7f && ! keepCharacterOnAKey ((char32_t) c))
                return false;
        return runAndWait ({ "/usr/bin/env", "-u", "LOCPATH", "LC_ALL=C.UTF-8", "/usr/bin/xdotool", "type", "--delay", "40", text }, pump);
    }

    // Types the start of a path into the location entry (opened with Ctrl+L) until GTK's inline
    // completion adds `completion` to it, which it does only from the names its list shows.
    bool complete (const std::string& typed, const std::string& completion)
    {
        return typeUntilSelected ({ "ctrl+l", "ctrl+a" }, typed, {}, completion);
    }

    // Puts the UTF-8 text into the text field that has the keyboard, in place of what it holds,
    // and makes sure that the field holds exactly that: its text, selected whole, is read back
    // from the PRIMARY selection.
    bool enter (const std::string& text)
    {
        return typeUntilSelected ({ "ctrl+a" }, text, { "ctrl+a" }, text);
    }

    // Waits until the PRIMARY selection holds `text`, as a GTK entry's inline completion selects
    // it (for a minute at most on a busy machine).
    bool waitForSelection (const std::string& text, juce::uint32 ms = 60000)
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + ms;
        while (primarySelectionText() != text)
        {
            if (juce::Time::getMillisecondCounter() > giveUp)
                return false;
            pump();
        }
        return true;
    }

private:
    // Presses the keys `before`, types the text and presses the keys `after` until the PRIMARY
    // selection holds `selected`; typed again (twice at most) where that does not come within
    // 20 s, as where the first keys reached the dialog before it could take them (then they may
    // have started a search instead) or a key went astray.
    bool typeUntilSelected (const std::vector<std::string>& before, const std::string& text,
                            const std::vector<std::string>& after, const std::string& selected)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (! keys (before) || ! type (text) || (! after.empty() && ! keys (after)))
                return false;
            if (waitForSelection (selected, 20000))
                return true;
        }
        return false;
    }

    static std::vector<std::string> search (const std::string& title)
    {
        return { "/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title };
    }

    std::function<void()> pump;
    const juce::File folder, bin;
    ScopedPath path;
    ScopedVariable noBridge { "NO_AT_BRIDGE", "1" }, notKde { "KDE_FULL_SESSION", nullptr };
};
} // namespace testing_support
