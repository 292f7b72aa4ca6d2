#include "rkamp/xml/UntrustedXml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace rkamp
{
namespace
{
constexpr auto npos = std::string_view::npos;

bool isValidUtf8 (std::string_view text) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        size_t length;
        juce::uint32 c, least;
        if ((lead & 0xe0) == 0xc0)
            length = 2, c = lead & 0x1f, least = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            length = 3, c = lead & 0x0f, least = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            length = 4, c = lead & 0x07, least = 0x10000;
        else
            return false;
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3f);
        }
        if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

struct Skipped
{
    const char* open;
    const char* close;
};

// The comment, CDATA section or processing instruction that starts at i, if any.
const Skipped* skipped (std::string_view text, size_t i, bool cdata) noexcept
{
    static const Skipped kinds[] = { { "<!--", "-->" }, { "<?", "?>" }, { "<![CDATA[", "]]>" } };
    for (const auto& k : kinds)
        if ((cdata || k.close[0] != ']') && text.compare (i, std::strlen (k.open), k.open) == 0)
            return &k;
    return nullptr;
}

// Where the document element starts, past what the framework's parser skipped before it:
// white space, comments and processing instructions, the XML declaration among them.
// npos when a comment or instruction is left open.
size_t skipProlog (std::string_view text) noexcept
{
    for (size_t i = 0;;)
    {
        while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
            ++i;
        const auto* skip = skipped (text, i, false);
        if (skip == nullptr)
            return i;
        const auto end = text.find (skip->close, i + std::strlen (skip->open));
        if (end == npos)
            return npos;
        i = end + std::strlen (skip->close);
    }
}

// The framework's writer spells characters that XML does not allow (control characters,
// U+FFFE, U+FFFF) as character references, which expat refuses. Before parsing they become
// stand-ins, put back in every name and text read. They come from one block of 64 characters
// of the private-use planes 15 and 16, the block the document holds fewest characters of;
// what it holds of that block, plainly or as a reference, is kept behind an escape (a stand-in
// of its own), so that no stand-in is ever taken for a character of the document.
constexpr juce::uint32 planesBase = 0xf0000;
constexpr int blockSize = 0x40;
constexpr int blockCount = 0x20000 / blockSize;
constexpr int escapeIndex = 0; // the next character is itself

int standInIndex (juce::uint32 c) noexcept
{
    if (c == 0xfffe || c == 0xffff)
        return (int) (c - 0xfffe) + 0x3e;
    if (c >= 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return (int) c;
    return -1;
}

bool isStandIn (int index) noexcept
{
    return index == 0x3e || index == 0x3f || (index > 0 && index < 0x20 && standInIndex ((juce::uint32) index) == index);
}

juce::juce_wchar standInOriginal (int index) noexcept
{
    return index < 0x20 ? (juce::juce_wchar) index : (juce::juce_wchar) (0xfffe + index - 0x3e);
}

struct StandInBlock
{
    juce::uint32 base = planesBase;
    char prefix[3] {};  // the UTF-8 of each of its characters but the last byte
    size_t held = 0;    // the characters of the block the text holds plainly, at most

    bool holds (juce::uint32 c) const noexcept { return c >= base && c < base + blockSize; }

    // A character of the block, as the text holds it, starts at `at`.
    bool isAt (std::string_view text, size_t at) const noexcept
    {
        return at + 3 < text.size() && text.compare (at, 3, std::string_view (prefix, 3)) == 0;
    }

    size_t find (std::string_view text, size_t from) const noexcept { return text.find (std::string_view (prefix, 3), from); }

    // The same, adding to `searched` the bytes looked through.
    size_t find (std::string_view text, size_t from, size_t& searched) const noexcept
    {
        const auto at = find (text, from);
        searched += (at == npos ? text.size() : at + 3) - std::min (from, text.size());
        return at;
    }

    // Its character of that index, in UTF-8; just past it.
    char* write (char* out, int index) const noexcept
    {
        *out++ = prefix[0];
        *out++ = prefix[1];
        *out++ = prefix[2];
        *out++ = (char) (0x80 + index);
        return out;
    }
};

// The block of which the text holds fewest characters plainly, found in one pass.
StandInBlock leastHeldBlock (std::string_view text, size_t& searched)
{
    searched += text.size();
    std::vector<size_t> held ((size_t) blockCount, 0);
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    for (size_t i = 0; i + 3 < text.size(); ++i)
        if ((p[i] == 0xf3 || p[i] == 0xf4) && (p[i + 1] & 0xc0) == 0x80 && (p[i + 2] & 0xc0) == 0x80)
        {
            const auto c = ((juce::uint32) (p[i] & 0x07) << 18) | ((juce::uint32) (p[i + 1] & 0x3f) << 12)
                         | ((juce::uint32) (p[i + 2] & 0x3f) << 6);
            if (c >= planesBase && c < planesBase + 0x20000)
                ++held[(c - planesBase) / blockSize];
        }
    StandInBlock block;
    const auto least = std::min_element (held.begin(), held.end());
    block.base = planesBase + (juce::uint32) (least - held.begin()) * blockSize;
    block.held = *least;
    block.prefix[0] = (char) (0xf0 | (block.base >> 18));
    block.prefix[1] = (char) (0x80 | ((block.base >> 12) & 0x3f));
    block.prefix[2] = (char) (0x80 | ((block.base >> 6) & 0x3f));
    return block;
}

// What a writer spelled as a reference to a code point that is no character (a surrogate,
// or above U+10FFFF) reads as this, U+FFFD, in UTF-8.
constexpr const char* replacementCharacter = "\xef\xbf\xbd";

// A character below U+10000 (what stand-ins stand for) in UTF-8; just past it.
char* writeUtf8 (char* out, juce::juce_wchar c) noexcept
{
    if (c < 0x80)
    {
        *out++ = (char) c;
    }
    else if (c < 0x800)
    {
        *out++ = (char) (0xc0 | (c >> 6));
        *out++ = (char) (0x80 | (c & 0x3f));
    }
    else
    {
        *out++ = (char) (0xe0 | (c >> 12));
        *out++ = (char) (0x80 | ((c >> 6) & 0x3f));
        *out++ = (char) (0x80 | (c & 0x3f));
    }
    return out;
}

int digitValue (char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// The bytes copied to out; just past them. Runs between references are mostly short.
char* copy (char* out, const char* from, size_t n) noexcept
{
    if (n < 16)
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = from[i];
        return out + n;
    }
    std::memcpy (out, from, n);
    return out + n;
}

// The text from `from` to `to` copied to out with each character of the block behind the
// escape; just past it. Only that stretch is searched: searching on to the end of the text
// would look through the rest of it again at every reference.
char* copyEscaped (char* out, std::string_view text, size_t from, size_t to, const StandInBlock& block, size_t& searched) noexcept
{
    if (block.held == 0)
        return copy (out, text.data() + from, to - from);
    const auto stretch = text.substr (0, to);
    for (auto at = block.find (stretch, from, searched); at != npos && at + 4 <= to; at = block.find (stretch, from, searched))
    {
        out = copy (out, text.data() + from, at - from);
        out = block.write (out, escapeIndex);
        out = copy (out, text.data() + at, 4);
        from = at + 4;
    }
    return copy (out, text.data() + from, to - from);
}

// References inside comments, CDATA sections and instructions are only text and stay;
// every other one to a character XML forbids becomes its stand-in, one to a character of the
// block that character behind the escape, one to a code point that is no character U+FFFD.
// Once a reference changes, so does every character of the block the text holds. Those are
// the only ones that grow (from four bytes to eight), and they are fewest of any block: at
// most one 2048th of the characters of four bytes. Nothing else is longer than what it
// replaces. False, with nothing made, when no reference needs to change.
bool makeStandIns (std::string_view text, std::unique_ptr<char[]>& out, std::string_view& made, StandInBlock& block,
                   size_t& searched)
{
    if (text.find ("&#") == npos)
        return false;

    char* written = nullptr;
    bool chosen = false;
    size_t copied = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        size_t at = i;
        while (at < n && text[at] != '<' && text[at] != '&')
            ++at;
        if (at == n)
            break;
        if (text[at] == '<')
        {
            const auto* skip = skipped (text, at, true);
            const auto end = skip != nullptr ? text.find (skip->close, at + std::strlen (skip->open)) : npos;
            if (skip == nullptr)
                i = at + 1;
            else if (end == npos)
                break;
            else
                i = end + std::strlen (skip->close);
            continue;
        }

        i = at + 1;
        if (at + 1 >= n || text[at + 1] != '#')
            continue;
        size_t j = at + 2;
        const bool hex = j < n && text[j] == 'x';
        j += hex ? 1 : 0;
        const size_t first = j;
        juce::uint32 c = 0;
        for (int d; j < n && (d = digitValue (text[j], hex)) >= 0; ++j)
            if (c <= 0x10ffff)
                c = c * (hex ? 16 : 10) + (juce::uint32) d;
        if (j == first || j >= n || text[j] != ';')
            continue;
        i = j + 1;
        if (! chosen)
        {
            // At the first reference that may change, the block is chosen, once.
            if (standInIndex (c) < 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff) && c < planesBase)
                continue;
            block = leastHeldBlock (text, searched);
            chosen = true;
        }
        const int index = standInIndex (c);
        const bool inBlock = block.holds (c);
        const bool noCharacter = c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff);
        if (index < 0 && ! inBlock && ! noCharacter)
            continue;

        if (written == nullptr)
        {
            out.reset (new char[n + 4 * block.held]); // left as it is: only what is written is touched
            written = out.get();
        }
        written = copyEscaped (written, text, copied, at, block, searched);
        if (index >= 0)
        {
            written = block.write (written, index);
        }
        else if (inBlock)
        {
            written = block.write (written, escapeIndex);
            written = block.write (written, (int) (c - block.base));
        }
        else
        {
            written = copy (written, replacementCharacter, 3);
        }
        copied = i;
    }
    if (written == nullptr)
        return false;
    written = copyEscaped (written, text, copied, n, block, searched);
    made = { out.get(), (size_t) (written - out.get()) };
    return true;
}

// Looks at the element names that start in text from `from` to `to`, past comments, CDATA
// sections and instructions; where to go on from, npos at a name longer than
// maxXmlElementNameBytes. What is not well-formed is left for expat to refuse.
size_t checkElementNames (std::string_view text, size_t from, size_t to) noexcept
{
    const size_t n = text.size();
    while (from < to)
    {
        const auto* lt = static_cast<const char*> (std::memchr (text.data() + from, '<', to - from));
        if (lt == nullptr)
            return to;
        const auto at = (size_t) (lt - text.data());
        if (const auto* skip = skipped (text, at, true))
        {
            const auto end = text.find (skip->close, at + std::strlen (skip->open));
            if (end == npos)
                return n;
            from = end + std::strlen (skip->close);
            continue;
        }
        const size_t first = at + (at + 1 < n && text[at + 1] == '/' ? 2 : 1);
        const size_t limit = std::min (n, first + (size_t) maxXmlElementNameBytes + 1);
        size_t end = first;
        while (end < limit && ! (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r'
                                 || text[end] == '/' || text[end] == '>'))
            ++end;
        if (end - first > (size_t) maxXmlElementNameBytes)
            return npos;
        from = end;
    }
    return from;
}

// What expat holds over, unread, of the first `given` bytes: it reports the position just past
// the last thing it read; all of them when it reports none.
size_t held (XML_Parser parser, size_t given) noexcept
{
    const auto index = XML_GetCurrentByteIndex (parser);
    return index >= 0 && (size_t) index <= given ? given - (size_t) index : given;
}

bool isBlank (std::string_view text) noexcept
{
    for (char c : text)
        if (! (c == ' ' || (c >= 9 && c <= 13)))
            return false;
    return true;
}

// Builds the tree from expat's events with a stack of open elements: nothing here
// recurses, and the depth limit bounds the framework's recursive walks of the result.
class TreeBuilder
{
public:
    // With stand-ins of that block to put back, or none.
    TreeBuilder (XML_Parser p, const StandInBlock* standIns) : parser (p), block (standIns)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, onStart, onEnd);
        XML_SetCharacterDataHandler (parser, onText);
        XML_SetCdataSectionHandler (parser, onCdataStart, onCdataEnd);
        XML_SetProcessingInstructionHandler (parser, onInstruction);
        XML_SetStartDoctypeDeclHandler (parser, onDoctype);
    }

    std::unique_ptr<juce::XmlElement> root;
    XML_Index rootEnd = 0; // just past the document element's end

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    XML_Parser parser;
    const StandInBlock* const block;
    std::vector<Open> open;
    std::string text;
    std::unordered_set<std::string> attributeNames;

    static TreeBuilder& self (void* p) { return *static_cast<TreeBuilder*> (p); }

    // Expat may still call an end handler after a stop: nothing is done then.
    bool stopped = false;

    void stop()
    {
        stopped = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // Counts nodes about to be made; past the bound the document is refused, at once.
    int nodes = 0;

    bool countNode (int count = 1)
    {
        nodes += count;
        if (nodes <= maxXmlNodes)
            return true;
        stop();
        return false;
    }

    // Put together in one buffer and made a string once: the framework's string would look
    // for its own end at each character added. What is put back is never longer than its
    // stand-in.
    juce::String toString (const char* s, size_t n) const
    {
        std::string_view in (s, n);
        auto at = block != nullptr ? block->find (in, 0) : npos;
        if (at == npos)
            return juce::String::fromUTF8 (s, (int) n);

        const std::unique_ptr<char[]> out (new char[n]);
        char* w = out.get();
        size_t copied = 0;
        for (; at != npos && at + 3 < n; at = block->find (in, copied))
        {
            w = copy (w, s + copied, at - copied);
            const int index = (unsigned char) s[at + 3] - 0x80;
            copied = at + 4;
            if (index == escapeIndex && block->isAt (in, copied))
            {
                w = copy (w, s + copied, 4);
                copied += 4;
            }
            else if (isStandIn (index))
            {
                w = writeUtf8 (w, standInOriginal (index));
            }
            else
            {
                w = copy (w, s + at, 4);
            }
        }
        std::memcpy (w, s + copied, n - copied);
        w += n - copied;
        return juce::String::fromUTF8 (out.get(), (int) (w - out.get()));
    }

    // Text runs on over comments, as the framework read it, and is kept unless it is
    // white space alone.
    void endText()
    {
        if (! stopped && ! open.empty() && ! isBlank (text) && countNode())
            open.back().children.emplace_back (juce::XmlElement::createTextElement (toString (text.data(), text.size())));
        text.clear();
    }

    static void XMLCALL onStart (void* p, const XML_Char* name, const XML_Char** attributes)
    {
        auto& b = self (p);
        if (b.stopped)
            return;
        b.endText();
        if ((int) b.open.size() >= maxXmlDepth)
            return b.stop();
        // The element and each of its attributes.
        int attributeCount = 0;
        for (auto* a = attributes; a[0] != nullptr; a += 2)
            ++attributeCount;
        if (b.stopped || ! b.countNode (1 + attributeCount))
            return;

        auto e = std::make_unique<juce::XmlElement> (b.toString (name, std::strlen (name)));
        for (auto* a = attributes; a[0] != nullptr; a += 2)
        {
            if (b.attributeNames.insert (a[0]).second && (int) b.attributeNames.size() > maxXmlAttributeNames)
                return b.stop();
            e->setAttribute (juce::Identifier (b.toString (a[0], std::strlen (a[0]))), b.toString (a[1], std::strlen (a[1])));
        }
        b.open.push_back ({ std::move (e), {} });
    }

    static void XMLCALL onEnd (void* p, const XML_Char*)
    {
        auto& b = self (p);
        if (b.stopped)
            return;
        b.endText();
        if (b.stopped)
            return;
        auto top = std::move (b.open.back());
        b.open.pop_back();
        for (auto child = top.children.rbegin(); child != top.children.rend(); ++child)
            top.element->prependChildElement (child->release());

        if (! b.open.empty())
        {
            b.open.back().children.push_back (std::move (top.element));
            return;
        }
        // What follows the document element is not read.
        b.root = std::move (top.element);
        b.rootEnd = XML_GetCurrentByteIndex (b.parser) + XML_GetCurrentByteCount (b.parser);
        b.stop();
    }

    static void XMLCALL onText (void* p, const XML_Char* s, int length)
    {
        self (p).text.append (s, (size_t) length);
    }

    static void XMLCALL onCdataStart (void* p)
    {
        self (p).endText();
    }

    // A CDATA section is a text element of its own, even when blank.
    static void XMLCALL onCdataEnd (void* p)
    {
        auto& b = self (p);
        if (b.stopped || ! b.countNode())
            return;
        b.open.back().children.emplace_back (juce::XmlElement::createTextElement (b.toString (b.text.data(), b.text.size())));
        b.text.clear();
    }

    static void XMLCALL onInstruction (void* p, const XML_Char*, const XML_Char*)
    {
        self (p).endText();
    }

    static void XMLCALL onDoctype (void* p, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        self (p).stop();
    }
};
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, size_t maxBytes, XmlReadCost* cost)
{
    if (data == nullptr || size > maxBytes || size > (size_t) std::numeric_limits<int>::max())
        return {};

    std::string_view text (static_cast<const char*> (data), size);
    text = text.substr (0, text.find ('\0'));
    if (text.compare (0, 3, "\xef\xbb\xbf") == 0)
        text.remove_prefix (3);

    const auto start = skipProlog (text);
    if (start == npos || ! isValidUtf8 (text.substr (0, start)))
        return {};
    text.remove_prefix (start);

    std::unique_ptr<char[]> standInBuffer;
    std::string_view withStandIns;
    StandInBlock block;
    size_t searched = 0;
    const bool standIns = makeStandIns (text, standInBuffer, withStandIns, block, searched);
    if (cost != nullptr)
        cost->bytesSearched += searched;
    if (standIns)
        text = withStandIns;

    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), XML_ParserFree);
    if (parser == nullptr)
        return {};
    TreeBuilder builder (parser.get(), standIns ? &block : nullptr);
    // Given in pieces, so that expat never copies the whole text, and a document refused
    // early costs only what was read of it. Expat scans an unfinished token again from its
    // start with each piece: once it holds over a piece's worth of one, it is given the rest
    // at once, so no byte is scanned more than twice.
    constexpr size_t piece = 64 * 1024;
    size_t heldOver = 0, namesChecked = 0;
    for (size_t at = 0;;)
    {
        const auto n = heldOver < piece ? std::min (piece, text.size() - at) : text.size() - at;
        const bool last = at + n == text.size();
        namesChecked = checkElementNames (text, namesChecked, at + n);
        if (namesChecked == npos)
            return {};
        const auto status = XML_Parse (parser.get(), text.data() + at, (int) n, last ? XML_TRUE : XML_FALSE);
        if (cost != nullptr)
        {
            ++cost->parseCalls;
            cost->bytesScanned += heldOver + n;
        }
        if (status != XML_STATUS_OK || last)
            break;
        at += n;
        heldOver = held (parser.get(), at);
    }

    if (builder.root == nullptr || ! isValidUtf8 (text.substr ((size_t) builder.rootEnd)))
        return {};
    return std::move (builder.root);
}

juce::String singleLineXml (const juce::XmlElement& element)
{
    std::vector<const juce::XmlElement*> pending { &element };
    bool elementAfterText = false;
    while (! pending.empty() && ! elementAfterText)
    {
        const auto* e = pending.back();
        pending.pop_back();
        bool text = false;
        for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            elementAfterText = elementAfterText || (text && ! child->isTextElement());
            text = child->isTextElement();
            pending.push_back (child);
        }
    }
    const auto lines = juce::XmlElement::TextFormat().withoutHeader();
    return element.toString (elementAfterText ? lines : lines.singleLine());
}
} // namespace rkamp
