// The framework's strings on names whose bytes are not all UTF-8 (old archives, other
// systems): each byte that starts no well-formed sequence reads as one character, U+FFFD;
// a string keeps the bytes it was given, and every way of building, cutting, copying and
// stepping through it stays within them. The names run on past the bytes by more than a
// string's slack, so that a copy sized short of them runs past its memory.
#include "OutsideNames.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using outside_names::asGiven;

namespace
{
// A piece of a name: its bytes and the character each step through them reads.
struct Piece
{
    std::string bytes;
    std::vector<juce::juce_wchar> chars;
};

constexpr juce::juce_wchar r = 0xfffd;

// Bytes that start no well-formed sequence: one U+FFFD a byte.
Piece bad (const std::string& bytes) { return { bytes, std::vector<juce::juce_wchar> (bytes.size(), r) }; }

struct Case
{
    const char* what;
    Piece piece;
};

const Case cases[] = {
    { "a stray continuation byte (a euro sign in Windows-1252)", bad ("\x80") },
    { "a Latin-1 letter before a dot", { "\xe9.", { r, '.' } } },
    { "C0 80", bad ("\xc0\x80") },
    { "C1 BF", bad ("\xc1\xbf") },
    { "an overlong form of /", bad ("\xe0\x80\xaf") },
    { "an overlong four-byte form", bad ("\xf0\x8f\xbf\xbf") },
    { "a five-byte form and a stray byte", bad ("\xf8\x88\x80\x80\x80") },
    { "a six-byte form", bad ("\xfc\x84\x80\x80\x80\x80") },
    { "FE and FF", bad ("\xfe\xff") },
    { "a surrogate", bad ("\xed\xa0\x80") },
    { "above U+10FFFF", bad ("\xf4\x90\x80\x80") },
    { "a lead byte before a space", { "\xe2 ", { r, ' ' } } },
    { "a three-byte sequence cut short", bad ("\xe2\x82") },
    { "a four-byte sequence cut short", bad ("\xf0\x9f\x8e") },
    { "a two-byte sequence cut short", bad ("\xc3") },
    { "a letter after a cut sequence", { "\xe2\x82\xc3\xa9", { r, r, 0xe9 } } },
    { "well-formed: e acute, euro, U+FFFF, guitar, U+10FFFF",
      { "\xc3\xa9\xe2\x82\xac\xef\xbf\xbf\xf0\x9f\x8e\xb8\xf4\x8f\xbf\xbf", { 0xe9, 0x20ac, 0xffff, 0x1f3b8, 0x10ffff } } },
};

const Piece head { "Amp ", { 'A', 'm', 'p', ' ' } };
const std::string tailText = " Cabinet 4x12 V30 SM57 off-axis 2in.wav";

Piece operator+ (Piece a, const Piece& b)
{
    a.bytes += b.bytes;
    a.chars.insert (a.chars.end(), b.chars.begin(), b.chars.end());
    return a;
}

Piece text (const std::string& ascii) { return { ascii, std::vector<juce::juce_wchar> (ascii.begin(), ascii.end()) }; }

std::string bytesOf (const juce::String& s) { return s.toRawUTF8(); }

std::vector<juce::juce_wchar> charsOf (const juce::String& s)
{
    std::vector<juce::juce_wchar> chars;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        chars.push_back (p.getAndAdvance());
    return chars;
}

// Where the character of each index starts in the bytes, and the end: a replacement took one
// byte, a character as many as UTF-8 writes it in.
std::vector<size_t> starts (const Piece& name)
{
    std::vector<size_t> at { 0 };
    for (auto c : name.chars)
        at.push_back (at.back() + (c == r ? 1 : c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4));
    return at;
}

// Each name of the table: the piece at the end of a name and inside a long one.
template <typename Check>
void forEachName (Check&& check)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& name : { head + c.piece, head + c.piece + text (tailText) })
            check (name);
    }
}
} // namespace

TEST (FrameworkStrings, ReadEachByteThatIsNoCharacterAsOneReplacementStepByStep)
{
    forEachName ([] (const Piece& name)
    {
        const auto s = asGiven (name.bytes);
        EXPECT_EQ (bytesOf (s), name.bytes);
        EXPECT_EQ (charsOf (s), name.chars);
        ASSERT_EQ (s.length(), (int) name.chars.size());
        for (size_t i = 0; i < name.chars.size(); ++i)
            EXPECT_EQ (s[(int) i], name.chars[i]) << i;
        EXPECT_EQ (s[s.length()], 0);

        // Back from the end, the same steps.
        std::vector<juce::juce_wchar> back;
        const auto start = s.getCharPointer();
        for (auto p = start.findTerminatingNull(); p > start;)
            back.insert (back.begin(), *--p);
        EXPECT_EQ (back, name.chars);
        EXPECT_EQ (s.getLastCharacter(), name.chars.back());

        // The characters written out again are valid UTF-8.
        const juce::String again (s.toUTF32());
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (again.toRawUTF8(), std::numeric_limits<int>::max()));
        EXPECT_EQ (charsOf (again), name.chars);
        EXPECT_EQ (juce::CharPointer_UTF8::isValidString (name.bytes.c_str(), (int) name.bytes.size()),
                   std::find (name.chars.begin(), name.chars.end(), r) == name.chars.end());
    });
}

TEST (FrameworkStrings, KeepTheirBytesThroughEveryCopyCutAndAppend)
{
    forEachName ([] (const Piece& name)
    {
        const auto& b = name.bytes;
        const auto s = asGiven (b);
        const auto at = starts (name);
        ASSERT_EQ (at.size(), name.chars.size() + 1);
        ASSERT_EQ (at.back(), b.size());

        // Made by the other ways in.
        EXPECT_EQ (bytesOf (juce::String (juce::CharPointer_UTF8 (b.c_str()))), b);
        EXPECT_EQ (bytesOf (juce::String (b)), b);
        EXPECT_EQ (bytesOf (juce::String::fromUTF8 (b.c_str())), b);
        EXPECT_EQ (bytesOf (juce::String::fromUTF8 (b.c_str(), (int) b.size())), b);
        EXPECT_EQ (bytesOf (juce::String (juce::StringRef (b.c_str()))), b);

        // Cut at every character.
        for (size_t i = 0; i <= name.chars.size(); ++i)
        {
            EXPECT_EQ (bytesOf (s.substring ((int) i)), b.substr (at[i])) << i;
            EXPECT_EQ (bytesOf (s.substring (0, (int) i)), b.substr (0, at[i])) << i;
            EXPECT_EQ (bytesOf (s.dropLastCharacters ((int) (name.chars.size() - i))), b.substr (0, at[i])) << i;
            EXPECT_EQ (bytesOf (juce::String (s.getCharPointer(), i)), b.substr (0, at[i])) << i;
            juce::String start ("x");
            start.append (s, i);
            EXPECT_EQ (bytesOf (start), "x" + b.substr (0, at[i])) << i;
        }

        // Appended to a string and to itself.
        auto joined = juce::String ("x") + s;
        joined += s;
        joined << b.c_str();
        EXPECT_EQ (bytesOf (joined), "x" + b + b + b);

        // Copied out: sized by the bytes, and the bytes copied.
        EXPECT_EQ (s.getNumBytesAsUTF8(), b.size());
        std::vector<char> out (s.getNumBytesAsUTF8() + 1, '\x7f');
        EXPECT_EQ (s.copyToUTF8 (out.data(), out.size()), b.size() + 1);
        EXPECT_EQ (std::string (out.data()), b);
        juce::MemoryOutputStream stream;
        stream << s;
        stream.writeString (s);
        EXPECT_EQ (std::string (static_cast<const char*> (stream.getData()), stream.getDataSize()), b + b + '\0');

        // As a file's name.
        const juce::File file ("/tmp/" + s);
        EXPECT_EQ (bytesOf (file.getFullPathName()), "/tmp/" + b);
        EXPECT_EQ (bytesOf (file.getFileName()), b);
        EXPECT_EQ (bytesOf (juce::File ("/tmp").getChildFile (s).getFullPathName()), "/tmp/" + b);
        EXPECT_EQ (bytesOf (file.getParentDirectory().getFullPathName()), "/tmp");
    });
}

// Two names whose bytes differ but read alike are two names: two files.
TEST (FrameworkStrings, NamesThatReadAlikeButDifferInTheirBytesAreTwo)
{
    const auto e = asGiven ("Caf\xe9.wav"), g = asGiven ("Caf\xe8.wav"), replaced = asGiven ("Caf\xef\xbf\xbd.wav");
    EXPECT_NE (e, g);
    EXPECT_NE (e, replaced);
    EXPECT_NE (juce::File ("/tmp/" + e), juce::File ("/tmp/" + g));
    EXPECT_NE (asGiven ("Amp\xc0\x80 one.wav"), asGiven ("Amp\x80 two.wav"));
    EXPECT_EQ (e, asGiven ("Caf\xe9.wav"));
    EXPECT_LT (asGiven ("a\xc3\xa9"), asGiven ("a\xe2\x82\xac")); // well-formed text in the order of its characters
    EXPECT_LT (asGiven ("a\xef\xbf\xbf"), asGiven ("a\xf0\x9f\x8e\xb8"));
}

// A home and a temporary folder whose paths hold such names, as the environment gives them.
TEST (FrameworkStrings, FoldersTheEnvironmentNamesKeepTheirBytes)
{
    const std::string home = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    const char* const tmp = std::getenv ("TMPDIR");
    const std::string oldTmp = tmp != nullptr ? tmp : "";
    const auto root = juce::File::createTempFile ("environment");
    ASSERT_TRUE (root.createDirectory());
    forEachName ([&root] (const Piece& name)
    {
        const auto path = root.getFullPathName().toStdString() + "/" + name.bytes;
        ASSERT_EQ (::mkdir (path.c_str(), 0700), 0);
        ::setenv ("HOME", path.c_str(), 1);
        ::setenv ("TMPDIR", path.c_str(), 1);
        for (auto where : { juce::File::userHomeDirectory, juce::File::tempDirectory })
        {
            const auto folder = juce::File::getSpecialLocation (where);
            EXPECT_EQ (bytesOf (folder.getFullPathName()), path);
            EXPECT_TRUE (folder.isDirectory());
        }
        ::rmdir (path.c_str());
    });
    ::setenv ("HOME", home.c_str(), 1);
    if (tmp != nullptr)
        ::setenv ("TMPDIR", oldTmp.c_str(), 1);
    else
        ::unsetenv ("TMPDIR");
    outside_names::removeAll (root);
}
