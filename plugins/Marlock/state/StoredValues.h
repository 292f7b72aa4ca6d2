#pragma once
// The editor's view kept in the state tree ("editorPage", "editorAmpDown",
// "editorBrowserWide"), read as the editor reads it. A restored host state gives every
// property as text; nothing when the value is no number at all (NaN, text without digits,
// nothing).
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mk
{
// The whole number that text starts with, as the framework reads it ("2.5" is 2), but held
// within +-1e6 however many digits follow; nothing when it does not start with one.
inline std::optional<juce::int64> leadingInt (const juce::String& text)
{
    auto t = text.trimStart();
    const bool negative = t.startsWithChar ('-');
    if (negative || t.startsWithChar ('+'))
        t = t.substring (1);
    if (! juce::CharacterFunctions::isDigit (t[0]))
        return {};
    juce::int64 v = 0;
    for (int i = 0; juce::CharacterFunctions::isDigit (t[i]); ++i)
        v = std::min<juce::int64> (1000000, v * 10 + (t[i] - '0'));
    return negative ? -v : v;
}

// A stored number as the framework converts it, within +-1e6.
inline std::optional<int> storedInt (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (int) juce::jlimit<juce::int64> (-1000000, 1000000, (juce::int64) v);
    if (v.isDouble())
        return std::isnan ((double) v) ? std::optional<int>() : (int) juce::jlimit (-1.0e6, 1.0e6, (double) v);
    if (v.isString())
        if (const auto i = leadingInt (v.toString()))
            return (int) *i;
    return {};
}

// A stored flag as the framework converts it: any number but 0 is true, and so are the
// texts "true" and "yes".
inline std::optional<bool> storedBool (const juce::var& v)
{
    if (v.isBool())
        return (bool) v;
    if (v.isInt() || v.isInt64())
        return (juce::int64) v != 0;
    if (v.isDouble())
        return std::isnan ((double) v) ? std::optional<bool>() : (double) v != 0.0;
    if (v.isString())
    {
        const auto s = v.toString().trim();
        if (s.equalsIgnoreCase ("true") || s.equalsIgnoreCase ("yes"))
            return true;
        if (const auto i = leadingInt (s))
            return *i != 0;
    }
    return {};
}
} // namespace mk
