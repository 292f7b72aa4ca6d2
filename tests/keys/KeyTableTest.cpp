// What each key gives a component, typed with real X key events on a German keyboard with a
// Compose key: letters from the key itself, AltGr's level, dead keys and the Compose key
// composing, and the keys that type no letter (editing keys, shortcuts, modifiers) as they have
// always come. No key press sets a locale. Run twice: as it is, and (MARLOCK_KEYS_WITHOUT_XKBCOMMON)
// as on a machine without libxkbcommon, where only keysyms of the Latin-1 and Unicode ranges type.
#include "Keyboard.h"
#include "KitTestSupport.h"
#include "LibraryCalls.h"
#include "Xdotool.h"

#include <optional>
#include <string>
#include <vector>

namespace
{
// Types with xdotool while the message loop runs, and lets what it typed arrive.
bool xdotool (std::vector<std::string> args)
{
    const bool typed = testing_support::xdotool (std::move (args), [] { kit_test::pump (5); });
    kit_test::pump (150);
    return typed;
}

struct KeyLog final : juce::Component
{
    KeyLog() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        presses.push_back (key);
        return true;
    }
    std::vector<juce::KeyPress> presses;
};

// A key press as a component is given it: the key's code, the modifiers, the character typed.
struct Press
{
    int code;
    int modifiers;
    juce::juce_wchar text;
};

std::string describe (const std::vector<Press>& presses)
{
    std::string s;
    for (const auto& p : presses)
        s += "(" + juce::String::toHexString (p.code).toStdString() + ", mods " + std::to_string (p.modifiers) + ", text "
             + juce::String::toHexString ((int) p.text).toStdString() + ") ";
    return s.empty() ? "nothing" : s;
}

constexpr int none = 0;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

struct Row
{
    const char* what;
    std::vector<std::string> keys;                      // as xdotool's key command names them
    std::vector<Press> expected;                        // what the component is given
    std::optional<std::vector<Press>> withoutXkbcommon; // where that differs without the library
};
} // namespace

TEST (KeyTable, EachKeyGivesItsKeyPressWithoutSettingALocale)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE (keys_test::germanKeyboardWithCompose());
    const juce::ScopedJuceInitialiser_GUI gui;
    kit_test::ignoreXErrors();

    using K = juce::KeyPress;
    const std::vector<Press> noPress;
    const std::vector<Row> rows {
        // Letters, from the key itself.
        { "a", { "a" }, { { 'a', none, 'a' } }, {} },
        { "Shift+A", { "A" }, { { 'A', shift, 'A' } }, {} },
        { "é on a key of its own", { "eacute" }, { { 0xe9, none, 0xe9 } }, {} },
        { "ü and ß", { "udiaeresis", "ssharp" }, { { 0xfc, none, 0xfc }, { 0xdf, none, 0xdf } }, {} },
        { "Cyrillic ж", { "Cyrillic_zhe" }, { { 0x436, none, 0x436 } }, noPress },
        { "中 by its Unicode keysym", { "U4E2D" }, { { 0x4e2d, none, 0x4e2d } }, {} },
        // AltGr's level of the German layout.
        { "AltGr+Q: @", { "at" }, { { '@', none, '@' } }, {} },
        { "AltGr+E: the euro sign", { "EuroSign" }, { { 0x20ac, none, 0x20ac } }, noPress },
        // Dead keys and the Compose key.
        { "acute, e", { "dead_acute", "e" }, { { 0xe9, none, 0xe9 } }, std::vector<Press> { { 'e', none, 'e' } } },
        { "circumflex, Shift+E", { "dead_circumflex", "E" }, { { 0xca, shift, 0xca } }, std::vector<Press> { { 'E', shift, 'E' } } },
        { "tilde, a", { "dead_tilde", "a" }, { { 0xe3, none, 0xe3 } }, std::vector<Press> { { 'a', none, 'a' } } },
        { "Compose, a, e", { "Multi_key", "a", "e" }, { { 0xe6, none, 0xe6 } },
          std::vector<Press> { { 'a', none, 'a' }, { 'e', none, 'e' } } },
        { "acute, q: no such letter, nothing typed", { "dead_acute", "q", "x" }, { { 'x', none, 'x' } },
          std::vector<Press> { { 'q', none, 'q' }, { 'x', none, 'x' } } },
        { "acute alone, then Ctrl+A, a shortcut", { "dead_acute", "ctrl+a", "e" }, { { 'a', ctrl, 1 }, { 'e', none, 'e' } }, {} },
        // Shortcuts.
        { "Ctrl+A", { "ctrl+a" }, { { 'a', ctrl, 1 } }, {} },
        { "Ctrl+C", { "ctrl+c" }, { { 'c', ctrl, 3 } }, {} },
        { "Ctrl+V", { "ctrl+v" }, { { 'v', ctrl, 0x16 } }, {} },
        { "Ctrl+Shift+A", { "ctrl+shift+a" }, { { 'A', ctrl | shift, 1 } }, {} },
        { "Ctrl+ü", { "ctrl+udiaeresis" }, { { 0xfc, ctrl, 0 } }, {} },
        // Keys that type no letter.
        { "Backspace", { "BackSpace" }, { { K::backspaceKey, none, 8 } }, {} },
        { "Delete", { "Delete" }, { { K::deleteKey, none, 0x7f } }, {} },
        { "arrows", { "Left", "Right", "Up", "Down" },
          { { K::leftKey, none, 0 }, { K::rightKey, none, 0 }, { K::upKey, none, 0 }, { K::downKey, none, 0 } }, {} },
        { "Home, End", { "Home", "End" }, { { K::homeKey, none, 0 }, { K::endKey, none, 0 } }, {} },
        { "Page Up, Page Down", { "Prior", "Next" }, { { K::pageUpKey, none, 0 }, { K::pageDownKey, none, 0 } }, {} },
        { "Return", { "Return" }, { { K::returnKey, none, 13 } }, {} },
        { "Escape", { "Escape" }, { { K::escapeKey, none, 27 } }, {} },
        { "Tab", { "Tab" }, { { K::tabKey, none, 9 } }, {} },
        { "Shift+Tab", { "shift+Tab" }, { { K::tabKey, shift, 0 } }, {} },
        { "F1", { "F1" }, { { K::F1Key, none, 0 } }, {} },
        { "keypad Enter and +", { "KP_Enter", "KP_Add" }, { { K::returnKey, none, 13 }, { '+', none, '+' } }, {} },
        { "Shift, Control, AltGr alone", { "Shift_L", "Control_L", "ISO_Level3_Shift" }, noPress, {} },
        { "Caps Lock, a, Caps Lock", { "Caps_Lock", "a", "Caps_Lock" }, { { 'A', none, 'A' } }, {} },
    };

    KeyLog log;
    log.setBounds (40, 40, 300, 200);
    log.addToDesktop (0);
    log.setVisible (true);
    kit_test::pump (300);
    ASSERT_TRUE (xdotool ({ "mousemove", "100", "100" }));
    log.toFront (true);
    log.grabKeyboardFocus();
    kit_test::pump (300);
    ASSERT_TRUE (log.hasKeyboardFocus (false));

    keys_test::localeSets = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        log.presses.clear();
        std::vector<std::string> args { "key", "--delay", "30" };
        args.insert (args.end(), row.keys.begin(), row.keys.end());
        ASSERT_TRUE (xdotool (args));

        std::vector<Press> got;
        for (const auto& k : log.presses)
            got.push_back ({ k.getKeyCode(), k.getModifiers().getRawFlags() & (shift | ctrl | juce::ModifierKeys::altModifier),
                             k.getTextCharacter() });
        const auto& expected = keys_test::withoutXkbcommon() && row.withoutXkbcommon ? *row.withoutXkbcommon : row.expected;
        EXPECT_EQ (describe (got), describe (expected));
    }
    EXPECT_EQ (keys_test::localeSets.load(), 0) << "a key press set a locale";
    log.removeFromDesktop();
}
