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
// held over from one call to the next; and the bytes the reader itself searched, before expat,
// for characters of the block its stand-ins come from.
struct XmlReadCost
{
    int parseCalls = 0;
    size_t bytesScanned = 0;
    size_t bytesSearched = 0;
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

// The element as one line of text, as the framework stores an element in a property
// (TextFormat().singleLine().withoutHeader()). That writer crashes on an element that
// follows text and holds children or has attributes enough to wrap, which only documents
// from outside have: such a tree is written over several lines instead.
juce::String singleLineXml (const juce::XmlElement& element);
} // namespace rkamp
