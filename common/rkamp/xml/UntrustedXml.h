#pragma once
// The one reader of XML from outside (host states, settings, preset files).

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace rkamp
{
// Elements nest at most this deep, the document element being the first level. Our own
// documents nest three levels.
constexpr int maxXmlDepth = 64;

// A document uses at most this many attribute names. The framework keeps each name in a
// pool that grows by insertion and looks attributes up one by one, so names without
// bound would take time growing with the square of their number. Ours use a few dozen.
constexpr int maxXmlAttributeNames = 256;

// A document holds at most this many nodes: elements, text elements and attributes together.
// What reads a document walks it, so a bound here bounds that work too. Ours hold a few
// hundred at most (the settings file a few more for each MIDI input it remembers).
constexpr int maxXmlNodes = 4096;

// Element names are at most this many bytes long. Ours are a dozen characters; expat takes
// several times as long over a byte of a name as over a byte of text.
constexpr int maxXmlElementNameBytes = 1024;

// What one read cost: the calls of expat, and the bytes it scanned, counting again what it
// held over from one call to the next.
struct XmlReadCost
{
    int parseCalls = 0;
    size_t bytesScanned = 0;
};

// Reads a document of at most maxBytes into the framework's element tree, as the framework's
// own parser read our documents: text ends at the first zero byte, a byte order mark and
// anything before the document element that its parser skipped (white space, comments,
// processing instructions such as the XML declaration) are passed over, white-space-only
// text is dropped, and what follows the document element is ignored. Null, and nothing
// else, for anything else: malformed XML, invalid UTF-8, a document type, an entity other
// than the five predefined ones, nesting deeper than maxXmlDepth, more attribute names than
// maxXmlAttributeNames, more nodes than maxXmlNodes (the parse stops at the first too many),
// an element name longer than maxXmlElementNameBytes.
// Its work grows in proportion to the document's bytes, whatever they hold.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t size, size_t maxBytes,
                                                     XmlReadCost* cost = nullptr);

// Names that stand for a file's name (a preset's, its folder's, an impulse response's) are
// at most this many bytes of UTF-8, as file names are.
constexpr int maxNameBytes = 255;

// The name cut to at most maxNameBytes bytes of UTF-8, before a whole character.
juce::String clippedName (const juce::String& name);

// The name with each character that is no Unicode scalar value (a surrogate, a code point
// above U+10FFFF, as the framework decodes bytes of names that are not UTF-8), and each that
// it decodes from bytes it does not hold whole (see isReadWhole), as U+FFFD. Every name taken
// from outside (a file's, a folder's, a path, a device's) is kept so, for a document that
// holds such a character is one that no reader takes.
juce::String validName (const juce::String& name);

// True when the framework's strings hold these bytes (up to their zero) whole: each character
// it decodes from them takes all the bytes its first byte announces, and it writes the
// character again in as many bytes. Otherwise its ways of stepping through a string disagree
// (a stray continuation byte decodes to a character below U+0040, such as '/', a cut
// sequence is stepped over whole), its strings end at a zero it decodes (C0 80, or a stray
// byte after a five-byte form) when compared or cut, and some of its copies size a string
// by what they decode and overrun the memory they took. A path that is not held whole is
// neither listed nor opened.
bool isReadWhole (const char* utf8);

// A file's or folder's name as the product keeps it (of an impulse response, a preset, a
// preset folder): valid, and clipped as a name read from a document is.
juce::String keptFileName (const juce::String& name);

// The element as one line of text, as the framework stores an element in a property
// (TextFormat().singleLine().withoutHeader()). That writer crashes on an element that
// follows text and holds children or has attributes enough to wrap, which only documents
// from outside have: such a tree is written over several lines instead.
juce::String singleLineXml (const juce::XmlElement& element);
} // namespace rkamp
