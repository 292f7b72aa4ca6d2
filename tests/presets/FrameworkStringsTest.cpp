// The framework's strings on names whose bytes are not all UTF-8 (old archives, other
// systems): each byte that starts no well-formed sequence reads as one character, U+FFFD;
// a string keeps the bytes it was given, and every way of building, cutting, copying and
// stepping through it stays within them. The names run on past the bytes by more than a
// string's slack, so that a copy sized short of them runs past its memory.
#include "OutsideNames.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using outside_names::asGiven;
using outside_names::writeRaw;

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

// Names that differ in a byte that is no character, beside other names: each such byte is
// itself in every comparison, search and case folding, never another byte and never a real
// U+FFFD, while letters around it still match in any case.
namespace
{
struct NamePair
{
    const char* what;
    std::string a, b;
    bool sameIgnoringCase; // the bytes differ only in the case of ASCII letters
};

const NamePair namePairs[] = {
    { "Latin-1 letters", "Gr\xfcn Folder", "Gr\xfdn Folder", false },
    { "stray continuation bytes", "Amp\x80 Cab", "Amp\x81 Cab", false },
    { "a byte and a real U+FFFD", "Caf\xe9 Lead", "Caf\xef\xbf\xbd Lead", false },
    { "a byte and the letter it is in Latin-1", "Caf\xe9 Lead", "Caf\xc3\xa9 Lead", false },
    { "a byte and the encoded surrogate that would stand for it", "Gr\xfcn", "Gr\xed\xb3\xbcn", false },
    { "other bytes, other case", "gr\xfcn folder", "GR\xfdN FOLDER", false },
    { "the same bytes, other case", "gr\xfcn folder", "GR\xfcN FOLDER", true },
};

template <typename Check>
void forEachPair (Check&& check)
{
    for (const auto& p : namePairs)
    {
        SCOPED_TRACE (p.what);
        check (asGiven (p.a), asGiven (p.b), p.sameIgnoringCase);
        check (asGiven (p.b), asGiven (p.a), p.sameIgnoringCase);
    }
}
} // namespace

TEST (FrameworkStrings, NamesApartByABytePartInEveryComparisonAndSearch)
{
    forEachPair ([] (const juce::String& a, const juce::String& b, bool same)
    {
        const auto ci = same; // what a search that ignores case finds
        EXPECT_NE (a, b);
        EXPECT_NE (a.compare (b), 0);
        EXPECT_EQ (a.equalsIgnoreCase (b), ci);
        EXPECT_EQ (a.compareIgnoreCase (b) == 0, ci);
        EXPECT_EQ (a.compareNatural (b) == 0, ci);
        EXPECT_NE (a.compareNatural (b, true), 0);
        EXPECT_NE (a.getCharPointer().compareUpTo (b.getCharPointer(), 100), 0);
        EXPECT_EQ (a.getCharPointer().compareIgnoreCaseUpTo (b.getCharPointer(), 100) == 0, ci);

        // Searches: b in texts around a.
        const auto tail = a + " 2", head = "My " + a, inside = "My " + a + " 2";
        EXPECT_FALSE (tail.startsWith (b));
        EXPECT_EQ (tail.startsWithIgnoreCase (b), ci);
        EXPECT_FALSE (head.endsWith (b));
        EXPECT_EQ (head.endsWithIgnoreCase (b), ci);
        EXPECT_EQ (inside.indexOf (b), -1);
        EXPECT_EQ (inside.indexOf (1, b), -1);
        EXPECT_EQ (inside.lastIndexOf (b), -1);
        EXPECT_EQ (inside.indexOfIgnoreCase (b), ci ? 3 : -1);
        EXPECT_EQ (inside.lastIndexOfIgnoreCase (b), ci ? 3 : -1);
        EXPECT_FALSE (inside.contains (b));
        EXPECT_EQ (inside.containsIgnoreCase (b), ci);
        EXPECT_FALSE (inside.containsWholeWord (b));
        EXPECT_TRUE (inside.fromFirstOccurrenceOf (b, true, false).isEmpty());
        EXPECT_EQ (bytesOf (inside.upToFirstOccurrenceOf (b, false, false)), bytesOf (inside));
        EXPECT_EQ (bytesOf (inside.replace (b, "X")), bytesOf (inside));
        EXPECT_EQ (bytesOf (inside.replace (b, "X", true)), ci ? "My X 2" : bytesOf (inside));
        EXPECT_FALSE (a.matchesWildcard (b, false));
        EXPECT_EQ (a.matchesWildcard (b, true), ci);
        EXPECT_FALSE (inside.matchesWildcard ("*" + b + "*", false));
        EXPECT_FALSE (a.matchesWildcard (b.replaceCharacter (' ', '?'), false));

        // A search finds the name itself.
        EXPECT_EQ (inside.indexOf (a), 3);
        EXPECT_TRUE (inside.matchesWildcard ("*" + a + "*", false));
        EXPECT_EQ (bytesOf (inside.replace (a, "X")), "My X 2");

        // Lists of names.
        juce::StringArray names { a, "Other" };
        EXPECT_FALSE (names.contains (b));
        EXPECT_EQ (names.contains (b, true), ci);
        EXPECT_EQ (names.indexOf (b, true), ci ? 0 : -1);
        juce::StringArray both { a, b };
        both.removeDuplicates (true);
        EXPECT_EQ (both.size(), ci ? 1 : 2);

        // Files and folders so named.
        const juce::File fa ("/x/" + a), fb ("/x/" + b);
        EXPECT_NE (fa, fb);
        EXPECT_NE (fa < fb, fb < fa);
        EXPECT_FALSE (fa.getChildFile ("x.wav").isAChildOf (fb));
        EXPECT_TRUE (fa.getChildFile ("x.wav").isAChildOf (fa));
        EXPECT_EQ (bytesOf (fa.getChildFile ("x.wav").getRelativePathFrom (fb)), "../" + bytesOf (a) + "/x.wav");
        EXPECT_EQ (bytesOf (fa.getChildFile ("x.wav").getRelativePathFrom (fa)), "x.wav");
    });
}

// The character searches and what is made of a name by replacing, removing, trimming and
// case folding: a byte that is no character is found only as itself and kept as it is.
TEST (FrameworkStrings, AByteIsFoundAsItselfAndKeptThroughEveryChange)
{
    const auto name = asGiven ("gr\xfcn \xfc\x80 x\xef\xbf\xbd");
    const juce::juce_wchar replacement = 0xfffd;
    EXPECT_EQ (name.indexOfChar (replacement), 9);
    EXPECT_EQ (name.lastIndexOfChar (replacement), 9);
    EXPECT_FALSE (asGiven ("gr\xfcn").containsChar (replacement));
    EXPECT_EQ (name.indexOfAnyOf (asGiven ("\x80")), 6);
    EXPECT_EQ (name.indexOfAnyOf (asGiven ("\xfd\x80")), 6);
    EXPECT_EQ (name.lastIndexOfAnyOf (asGiven ("\xfc")), 5);
    EXPECT_FALSE (name.containsAnyOf (asGiven ("\xfd\x81")));
    EXPECT_TRUE (asGiven ("\xfc\x80").containsOnly (asGiven ("\x80\xfc")));
    EXPECT_FALSE (asGiven ("\xfc\x80").containsOnly (asGiven ("\x80\xfd")));
    EXPECT_FALSE (asGiven ("\xfcx").startsWithChar (replacement));
    EXPECT_FALSE (asGiven ("x\xfc").endsWithChar (replacement));

    const struct
    {
        const char* what;
        juce::String made;
        std::string bytes;
    } changes[] = {
        { "upper case", name.toUpperCase(), "GR\xfcN \xfc\x80 X\xef\xbf\xbd" },
        { "lower case", asGiven ("GR\xfcN \xdc").toLowerCase(), "gr\xfcn \xdc" },
        { "a character replaced", name.replaceCharacter (' ', '_'), "gr\xfcn_\xfc\x80_x\xef\xbf\xbd" },
        { "a byte replaced", name.replaceCharacter (0xfffd, '!'), "gr\xfcn \xfc\x80 x!" },
        { "characters replaced", name.replaceCharacters ("gx", asGiven ("\xfd\xfe")), "\xfdr\xfcn \xfc\x80 \xfe\xef\xbf\xbd" },
        { "characters removed", name.removeCharacters (asGiven (" \x80")), "gr\xfcn\xfcx\xef\xbf\xbd" },
        { "a byte not removed for another", name.removeCharacters (asGiven ("\xfd")), "gr\xfcn \xfc\x80 x\xef\xbf\xbd" },
        { "characters retained", name.retainCharacters (asGiven ("r\xfc")), "r\xfc\xfc" },
        { "trimmed at the start", name.trimCharactersAtStart (asGiven ("gr\xfc")), "n \xfc\x80 x\xef\xbf\xbd" },
        { "trimmed at the end", asGiven ("x\xfc\x80\xfc").trimCharactersAtEnd (asGiven ("\xfc\x80")), "x" },
        { "not trimmed for another byte", asGiven ("\xfdx\xfd").trimCharactersAtStart (asGiven ("\xfc")), "\xfdx\xfd" },
        { "the start containing only", name.initialSectionContainingOnly (asGiven ("gr\xfcn")), "gr\xfcn" },
        { "the start not containing", name.initialSectionNotContaining (asGiven ("\x80")), "gr\xfcn \xfc" },
        { "a legal file name", juce::File::createLegalFileName (asGiven ("Gr\xfcn: \xfd")), "Gr\xfcn \xfd" },
    };
    for (const auto& c : changes)
        EXPECT_EQ (bytesOf (c.made), c.bytes) << c.what;
}

// Names sorted by each of the framework's orders: one order, whatever the order given, in
// which names compare equal only where they are (for the orders that ignore case: where
// they differ only in the case of letters).
TEST (FrameworkStrings, EveryOrderOfNamesIsOneOrderThatKeepsBytesApart)
{
    struct Named
    {
        std::string bytes;
        int sameIgnoringCase; // names of one number differ only in the case of letters
    };
    const std::vector<Named> names {
        { "Gr\xfcn", 1 }, { "GR\xfcN", 1 }, { "gr\xfcn", 1 }, { "Gr\xfdn", 2 }, { "GR\xfdn", 2 },
        { "Gr\xef\xbf\xbdn", 3 }, { "Gr\xc3\xbcn", 4 }, { "GR\xc3\xbcN", 4 }, { "Gr\x80n", 5 }, { "Gr\x81n", 6 },
        { "Grun", 7 }, { "GRUN", 7 }, { "Gr\xed\xb3\xbcn", 8 }, { "Gr\xfcn 2", 9 }, { "Gr\xfcn 10", 10 },
        { "Gr\xfdn 2", 11 }, { "Gr", 12 }, { "Gr\xfc", 13 },
    };

    const struct
    {
        const char* what;
        std::function<int (const juce::String&, const juce::String&)> compare;
        bool ignoresCase;
        std::function<void (juce::StringArray&)> sort;
    } orders[] = {
        { "compare", [] (const juce::String& a, const juce::String& b) { return a.compare (b); }, false,
          [] (juce::StringArray& s) { s.sort (false); } },
        { "compareIgnoreCase", [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b); }, true,
          [] (juce::StringArray& s) { s.sort (true); } },
        { "compareNatural", [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b); }, true,
          [] (juce::StringArray& s) { s.sortNatural(); } },
        { "compareNatural with case", [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b, true); }, false,
          nullptr },
    };

    const auto sign = [] (int v) { return (v > 0) - (v < 0); };
    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.what);
        const auto equivalent = [&] (size_t i, size_t j)
        { return order.ignoresCase ? names[i].sameIgnoringCase == names[j].sameIgnoringCase : i == j; };
        const auto cmp = [&] (size_t i, size_t j) { return sign (order.compare (asGiven (names[i].bytes), asGiven (names[j].bytes))); };

        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = 0; j < names.size(); ++j)
            {
                EXPECT_EQ (cmp (i, j) == 0, equivalent (i, j)) << i << " " << j;
                EXPECT_EQ (cmp (i, j), -cmp (j, i)) << i << " " << j;
                for (size_t k = 0; k < names.size(); ++k)
                    if (cmp (i, j) < 0 && cmp (j, k) < 0)
                        EXPECT_LT (cmp (i, k), 0) << i << " " << j << " " << k;
            }

        if (order.sort == nullptr)
            continue;
        // Sorted from the table's order, reversed and rotated: the same order of names (of
        // names alike in case, the same order of their numbers).
        std::vector<int> first;
        for (int start = 0; start < 3; ++start)
        {
            juce::StringArray s;
            for (size_t i = 0; i < names.size(); ++i)
                s.add (asGiven (names[start == 1 ? names.size() - 1 - i : (i + (size_t) start * 7) % names.size()].bytes));
            order.sort (s);
            std::vector<int> sorted;
            for (const auto& n : s)
            {
                const auto at = std::find_if (names.begin(), names.end(), [&] (const Named& x) { return x.bytes == bytesOf (n); });
                ASSERT_NE (at, names.end());
                sorted.push_back (order.ignoresCase ? at->sameIgnoringCase : (int) (at - names.begin()));
            }
            if (start == 0)
                first = sorted;
            EXPECT_EQ (sorted, first) << start;
        }
    }
}

// The string pool: a name taken from part of a text is pooled by its bytes, beside a name
// that reads alike, whichever way each came in.
TEST (FrameworkStrings, ThePoolKeepsNamesApartByAByteAsTwo)
{
    const std::vector<std::string> alike { "Gr\xfcn", "Gr\xfdn", "Gr\xef\xbf\xbdn", "Gr\x80n" };
    for (int way = 0; way < 3; ++way)
    {
        SCOPED_TRACE (way);
        juce::StringPool pool;
        std::vector<juce::String> pooled;
        for (const auto& n : alike)
        {
            const auto text = asGiven ("<" + n + ">");
            const auto start = text.getCharPointer() + 1, end = text.getCharPointer().findTerminatingNull() - 1;
            const auto s = way == 0 ? pool.getPooledString (start, end)
                         : way == 1 ? pool.getPooledString (asGiven (n))
                                    : pool.getPooledString (asGiven (n).toRawUTF8());
            EXPECT_EQ (bytesOf (s), n);
            pooled.push_back (s);
        }
        // Each name again, by every way: the string pooled before.
        for (size_t i = 0; i < alike.size(); ++i)
        {
            const auto text = asGiven ("<" + alike[i] + ">");
            const auto start = text.getCharPointer() + 1, end = text.getCharPointer().findTerminatingNull() - 1;
            for (const auto& again : { pool.getPooledString (start, end), pool.getPooledString (asGiven (alike[i])),
                                       pool.getPooledString (alike[i].c_str()) })
            {
                EXPECT_EQ (bytesOf (again), alike[i]);
                EXPECT_TRUE (again.getCharPointer() == pooled[i].getCharPointer());
            }
        }
    }
}

// Text of unknown form (a file's, a program's output): UTF-8 keeps its
// bytes, each character right beside a byte that is no character; a byte-order mark says
// UTF-8 or UTF-16 as before.
TEST (FrameworkStrings, TextOfUnknownFormKeepsItsBytes)
{
    const struct
    {
        const char* what;
        std::string data, bytes;
    } texts[] = {
        { "well-formed", "Caf\xc3\xa9 \xe2\x82\xac 5", "Caf\xc3\xa9 \xe2\x82\xac 5" },
        { "a Latin-1 byte among characters", "/home/b\xc3\xa9/Caf\xe9/\xe2\x82\xac.wav\n", "/home/b\xc3\xa9/Caf\xe9/\xe2\x82\xac.wav\n" },
        { "a stray byte", "\x80", "\x80" },
        { "a single letter", "a", "a" },
        { "a single Latin-1 byte", "\xe9", "\xe9" },
        { "a sequence cut short at the end", "ab\xe2\x82", "ab\xe2\x82" },
        { "a UTF-8 byte-order mark", "\xef\xbb\xbf" "Caf\xe9 \xc3\xa9", "Caf\xe9 \xc3\xa9" },
        { "UTF-16, little-endian", std::string ("\xff\xfe" "C\0\xe9\0\xac\x20", 8), "C\xc3\xa9\xe2\x82\xac" },
        { "UTF-16, big-endian", std::string ("\xfe\xff" "\0C\0\xe9\x20\xac", 8), "C\xc3\xa9\xe2\x82\xac" },
        // U+1F3B8 as a surrogate pair is one character of four bytes; a half alone is U+FFFD.
        { "UTF-16 with a pair, little-endian", std::string ("\xff\xfe" "\x3c\xd8\xb8\xdf" "a\0", 8), "\xf0\x9f\x8e\xb8" "a" },
        { "UTF-16 with a pair, big-endian", std::string ("\xfe\xff" "\xd8\x3c\xdf\xb8", 6), "\xf0\x9f\x8e\xb8" },
        { "UTF-16 with halves alone", std::string ("\xff\xfe" "\xb8\xdf" "a\0" "\x3c\xd8", 8), "\xef\xbf\xbd" "a" "\xef\xbf\xbd" },
    };
    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.what);
        EXPECT_EQ (bytesOf (juce::String::createStringFromData (t.data.data(), (int) t.data.size())), t.bytes);
        EXPECT_EQ (bytesOf (juce::MemoryInputStream (t.data.data(), t.data.size(), false).readEntireStreamAsString()), t.bytes);
    }

    // A path so read names its file again.
    const auto root = juce::File::createTempFile ("fromdata");
    ASSERT_TRUE (root.createDirectory());
    const auto path = root.getFullPathName().toStdString() + "/Caf\xe9 \xc3\xa9.txt";
    writeRaw (path, "x", 1);
    EXPECT_TRUE (juce::File (juce::String::createStringFromData (path.data(), (int) path.size())).existsAsFile());
    outside_names::removeAll (root);
}
