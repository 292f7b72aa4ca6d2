// The reader of XML from outside: what it reads, what it refuses, and that it reads our
// own documents as the framework's parser did.
#include "IrSlotSupport.h"
#include "rkamp/names/Names.h"
#include "rkamp/xml/UntrustedXml.h"

#include "CraftedTokens.h"
#include "FuzzedXml.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <malloc.h>

namespace
{
std::unique_ptr<juce::XmlElement> read (const std::string& text, size_t maxBytes = 1 << 20)
{
    return rkamp::parseUntrustedXml (text.data(), text.size(), maxBytes);
}

// The tree as text: name[attributes](children), text elements quoted.
std::string describe (const juce::XmlElement& e)
{
    if (e.isTextElement())
        return "\"" + e.getText().toStdString() + "\"";
    std::string s = e.getTagName().toStdString();
    if (e.getNumAttributes() > 0)
    {
        s += "[";
        for (int i = 0; i < e.getNumAttributes(); ++i)
            s += (i > 0 ? " " : "") + e.getAttributeName (i).toStdString() + "=" + e.getAttributeValue (i).toStdString();
        s += "]";
    }
    if (e.getNumChildElements() > 0)
    {
        s += "(";
        for (auto* c = e.getFirstChildElement(); c != nullptr; c = c->getNextElement())
            s += (c != e.getFirstChildElement() ? " " : "") + describe (*c);
        s += ")";
    }
    return s;
}

std::string repeat (const std::string& unit, int times)
{
    return juce::String::repeatedString (unit, times).toStdString();
}

// The processor time the calling thread used for f, in seconds, the least of three: unlike the
// time on the clock, it does not grow while other programs have the processor.
double threadSecondsOf (const std::function<void()>& f)
{
    const auto now = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    };
    double least = 1e30;
    for (int i = 0; i < 3; ++i)
    {
        const double start = now();
        f();
        least = std::min (least, now() - start);
    }
    return least;
}

std::string nested (int depth, int siblings = 0)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<e a=\"/>\">";
    for (int i = 0; i < siblings; ++i)
        s += "<PARAM id=\"x\" value=\"1\"/><!-- < -->";
    for (int i = 0; i < depth; ++i)
        s += "</e>";
    return s;
}
} // namespace

// The texts that made the framework's parser loop for ever, or read past the end, and
// other malformed or unwanted XML: refused at once.

TEST (UntrustedXml, RefusesMalformedAndUnwantedDocuments)
{
    const std::string refused[] = {
        fuzzed::loopingXml,
        fuzzed::overreadingXml,
        "",
        "  \n",
        "<STATE><?\?>?</STATE>",
        "<:>.&#x5",
        "<a b=\"&#x41",
        "<a>&amp</a>",
        "<a>&unknown;</a>",
        "<a b=\"&nbsp;\"/>",
        "<a>&#0;</a>",
        "<a b=\"1\" b=\"2\"/>",
        "<a><b></a></b>",
        "<a>",
        "text<a/>",
        "<!-- open",
        "<?pi open",
        // a document type, its entities expanding into markup or reaching outside
        "<!DOCTYPE a [<!ENTITY e \"<b><b></b></b>\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a/>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
        "<!DOCTYPE a><a/>",
        // invalid UTF-8 anywhere: in an element, in a comment before it, after it
        "<a b=\"\xf0\x9f\"/>",
        "<a>\xc0\xaf</a>",
        "<a>\xed\xa0\x80</a>",
        "<!-- \xff --><a/>",
        "<a/>\xf0",
        // characters XML forbids, and those it allows, where no reference is read
        "<a b=\"\x01\"/>",
        "<a&#1;/>",
        "<a&#983041;/>",
        "<a b&#xD800;=\"\"/>",
        // one node too many: elements, text elements, CDATA sections; and far too many
        "<a>" + repeat ("<b/>", 4096) + "</a>",
        "<a>" + repeat ("t<b/>", 2047) + "t<b/></a>",
        "<a>" + repeat ("<b/>", 2048) + repeat ("<![CDATA[ ]]>", 2048) + "</a>",
        "<a>" + repeat ("<b>t</b>", 2048) + "</a>",
        "<a>" + repeat ("<b/>", 250000) + "</a>",
        "<a>" + repeat ("<b/>", 250000),
        // attributes are nodes too
        "<a>" + repeat ("<b c=\"\"/>", 2047) + "<b c=\"\"/></a>",
        "<a>" + repeat ("<b c=\"\" d=\"\"/>", 60000) + "</a>",
    };
    for (const auto& text : refused)
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (read (text), nullptr) << text;
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10)) << text;
    }

    // Through the host state: the blob is ignored and nothing changes.
    auto p = irslot::makeProcessor (48000.0, 256);
    for (const auto& text : { fuzzed::loopingXml, fuzzed::overreadingXml })
    {
        const auto blob = fuzzed::framed (text);
        const float before = p->apvts.getRawParameterValue ("gain")->load();
        p->setStateInformation (blob.data(), (int) blob.size());
        EXPECT_EQ (p->apvts.getRawParameterValue ("gain")->load(), before);
    }
}

TEST (UntrustedXml, ReadsAsTheFrameworkDid)
{
    const std::pair<std::string, std::string> cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE a=\"&lt;1&#x41;&#65;&amp;&quot;&apos;&gt;\"><PARAM id=\"gain\" value=\"3\"/></STATE>",
          "STATE[a=<1AA&\"'>](PARAM[id=gain value=3])" },
        // text of white space alone is dropped; other text keeps its white space
        { "<a>\n  <b/>\n  <c> </c>\n</a>", "a(b c)" },
        { "<a> x <b/>\ty\n</a>", "a(\" x \" b \"\ty\n\")" },
        { "<a>&#32;&#10;<b/></a>", "a(b)" },
        // comments are passed over inside text, which runs on across them
        { "<a>x<!-- c -->y <!-- d --><b/></a>", "a(\"xy \" b)" },
        // a CDATA section is a text element of its own, even blank
        { "<a>x<![CDATA[<y> ]]>z<![CDATA[ ]]></a>", "a(\"x\" \"<y> \" \"z\" \" \")" },
        // a processing instruction inside an element ends the text before it
        { "<a>x<?p q?><b/> <?p?> <c/></a>", "a(\"x\" b c)" },
        // line ends
        { "<a>1\r\n2\r3</a>", "a(\"1\n2\n3\")" },
        { "<a b=\"&#13;&#10;&#9;\"/>", "a[b=\r\n\t]" },
        // characters XML forbids, as the framework's writer spells them, and others
        { "<a b=\"x&#1;y&#x1F;z&#65534;&#xFFFF;\">&#2;&#127;&#233;\xc3\xa9&#128512;</a>",
          "a[b=x\x01y\x1fz\xef\xbf\xbe\xef\xbf\xbf](\"\x02\x7f\xc3\xa9\xc3\xa9\xf0\x9f\x98\x80\")" },
        { "<!-- &#1; --><a b=\"&#1;\"><!-- &#1; --><![CDATA[&#1;]]><?p &#1;?></a>", "a[b=\x01](\"&#1;\")" },
        // before the document element: a byte order mark, white space, comments and
        // instructions, the declaration among them; after it, nothing is read
        { "\xef\xbb\xbf<a/>", "a" },
        { "\xef\xbb\xbf \r\n\t<!-- saved by hand -->\n<?xml version=\"1.0\"?><?other?>\n<a/>", "a" },
        { "<a/>\n<!-- end -->", "a" },
        { "<a/>trailing <b> &junk; < \xc3\xa9", "a" },
        { std::string ("<a>x</a>\0\xff<b/>", 14), "a(\"x\")" },
        { "<ns:a ns:b=\"1\" xmlns:ns=\"u\"/>", "ns:a[ns:b=1 xmlns:ns=u]" },
    };
    for (const auto& [text, expected] : cases)
    {
        auto doc = read (text);
        ASSERT_NE (doc, nullptr) << text;
        EXPECT_EQ (describe (*doc), expected) << text;
    }

    // Text ends at the first zero byte.
    EXPECT_EQ (read (std::string ("<a>\0</a>", 8)), nullptr);
}

TEST (UntrustedXml, OurDocumentsReadAsTheFrameworkReadThem)
{
    // Trees the product writes, with every kind of character in names and text.
    juce::String all;
    for (juce::juce_wchar c = 1; c < 0x3000; c += (c < 0x300 ? 1 : 97))
        all += juce::String::charToString (c);
    all += juce::String::charToString (0xfffe) + juce::String::charToString (0xffff) + juce::String::charToString (0x1f600);

    auto p = irslot::makeProcessor (48000.0, 256);
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (2, 4800);
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            ir->buffer.setSample (c, i, std::sin (0.01f * (float) (i * (c + 1))) * std::exp (-0.001f * (float) i));
    ir->sampleRate = 48000.0;
    ir->name = all;
    p->setIr (std::move (ir), {});
    {
        const juce::ScopedLock sl (p->presetLock);
        p->presetName = "line\nbreak\ttab \"quoted\" <b>&amp;";
        p->presetFolder = all;
    }
    juce::MemoryBlock state;
    p->getStateInformation (state);
    auto stateXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (stateXml, nullptr);

    juce::XmlElement texts ("TEXTS");
    texts.addTextElement ("  leading and trailing  ");
    texts.createNewChildElement ("E")->addTextElement (all);
    texts.createNewChildElement ("F")->setAttribute ("all", all);
    texts.addTextElement ("\r\n" + all);

    for (const auto* doc : { stateXml.get(), &texts })
        for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
        {
            const auto text = doc->toString (format);
            const auto ours = rkamp::parseUntrustedXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), 8 << 20);
            const auto theirs = juce::parseXML (text);
            ASSERT_NE (ours, nullptr);
            ASSERT_NE (theirs, nullptr);
            EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << describe (*ours).substr (0, 300);
        }
}

// A long document is read in pieces: wherever the cuts fall (inside a name, an attribute,
// an entity, a character of several bytes, a CDATA section or a comment), it reads the same.
// 1000 units of four nodes each (an element, its attribute, its text and CDATA) stay below
// the node bound.
TEST (UntrustedXml, LongDocumentsReadTheSameWhereverTheyAreCut)
{
    const std::string unit = "<e a=\"\xc3\xa9&amp;\xf0\x9f\x98\x80\">x&#233;\xf0\x9f\x98\x80<![CDATA[c]]><!-- c --></e>";
    for (size_t shift = 0; shift < unit.size(); ++shift)
    {
        const auto text = "<STATE>" + std::string (shift, ' ') + repeat (unit, 1000) + "</STATE>";
        const auto ours = read (text);
        const auto theirs = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (ours, nullptr) << shift;
        ASSERT_NE (theirs, nullptr);
        ASSERT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << shift;
    }
}

TEST (UntrustedXml, SingleLineTextOfAnyTreeReadsBack)
{
    // Ours: as the framework writes an element into a property.
    const std::string ours = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:CARD=Nope,DEV=7\" audioInputDeviceName=\"\">"
                             "<MIDIINPUT name=\"Keys\" identifier=\"k\"/><MIDIINPUT name=\"Pads\" identifier=\"p\"/></DEVICESETUP>";
    auto doc = read (ours);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (rkamp::singleLineXml (*doc).toStdString(), ours);

    // Found by fuzzing: the framework's single-line writer crashes on an element after text
    // that holds children or wraps its attributes.
    const std::string mixed[] = {
        "<a>t<b><c/></b></a>",
        "<STATE><PARAM id=\"gain\"/>2PARAM<IR scale=\"0\" v=\"1\" name=\"Room\" rate=\"48000\" channels=\"1\" length=\"2\">6.ABCD</IR></STATE>",
    };
    for (const auto& text : mixed)
    {
        doc = read (text);
        ASSERT_NE (doc, nullptr);
        const auto line = rkamp::singleLineXml (*doc);
        const auto back = read (line.toStdString());
        ASSERT_NE (back, nullptr) << line;
        EXPECT_TRUE (back->isEquivalentTo (doc.get(), false)) << line;
    }
}

TEST (UntrustedXml, DepthAttributeNamesAndNodesAreLimited)
{
    // 63 nested elements, the innermost holding 1000 empty ones: 64 levels.
    const auto ok = nested (rkamp::maxXmlDepth - 1, 1000);
    auto doc = read (ok);
    ASSERT_NE (doc, nullptr);
    const juce::XmlElement* e = doc.get();
    for (int i = 2; i < rkamp::maxXmlDepth; ++i)
        e = e->getFirstChildElement();
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getNumChildElements(), 1000);
    EXPECT_EQ (e->getChildElement (999)->getStringAttribute ("id"), "x");

    EXPECT_EQ (rkamp::maxXmlDepth, 64);
    EXPECT_EQ (read ("<top>" + nested (rkamp::maxXmlDepth - 1, 1) + "</top>"), nullptr); // 65 levels
    // Unclosed elements count too, and a depth far beyond is refused as quickly.
    EXPECT_EQ (read (juce::String::repeatedString ("<e>", rkamp::maxXmlDepth + 1).toStdString()), nullptr);
    EXPECT_EQ (read (juce::String::repeatedString ("<e>", 2000000).toStdString(), 8 << 20), nullptr);

    // At most 4096 nodes, text elements, CDATA sections and attributes counted: comments,
    // instructions, white space and long text are not nodes of their own.
    EXPECT_EQ (rkamp::maxXmlNodes, 4096);
    const std::pair<std::string, int> bounded[] = {
        { "<a>" + repeat ("<b/>", 4095) + "</a>", 4095 },
        { "<a>" + repeat ("t<b/>", 2047) + "t</a>", 4095 },
        { "<a>" + repeat ("<b/>", 2047) + repeat ("<![CDATA[ ]]>", 2048) + "</a>", 4095 },
        { "<a>" + repeat ("<b/> <!-- c --><?p?>\n", 4095) + "</a>", 4095 },
        { "<a>" + repeat ("<b>t</b>", 2047) + "<b/></a>", 2048 },
        { "<a>" + std::string (4 << 20, 't') + "</a>", 1 },
        { "<a>" + repeat ("<b c=\"\"/>", 2047) + "<b/></a>", 2048 },
        { "<a c=\"\" d=\"\">" + repeat ("<b/>", 4093) + "</a>", 4093 },
    };
    for (const auto& [text, children] : bounded)
    {
        doc = read (text, 8 << 20);
        ASSERT_NE (doc, nullptr) << text.substr (0, 60);
        EXPECT_EQ (doc->getNumChildElements(), children) << text.substr (0, 60);
    }

    // At most 256 attribute names in a document, however often each is used.
    EXPECT_EQ (rkamp::maxXmlAttributeNames, 256);
    std::string names;
    for (int i = 0; i < 256; ++i)
        names += "<b n" + std::to_string (i) + "=\"1\"/><b n0=\"2\" n1=\"3\"/>";
    doc = read ("<a>" + names + "</a>");
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getChildElement (511)->getStringAttribute ("n1"), "3");
    EXPECT_EQ (read ("<a>" + names + "<b m=\"\"/></a>"), nullptr);
    std::string many = "<a";
    for (int i = 0; i < 500000; ++i)
        many += " n" + std::to_string (i) + "=\"\"";
    EXPECT_EQ (read (many + "/>", 8 << 20), nullptr);

    // Element names of at most 1024 bytes, wherever they are cut; what only looks like a longer
    // one inside a comment, a CDATA section or an instruction is text.
    EXPECT_EQ (rkamp::maxXmlElementNameBytes, 1024);
    const std::string longest (1024, 'n'), tooLong (1025, 'n');
    const std::string named[] = { "<" + longest + "/>", "<a><" + longest + " b=\"1\"></" + longest + "></a>",
                                  "<a><!-- <" + tooLong + " --><![CDATA[<" + tooLong + "]]><?p <" + tooLong + "?></a>" };
    for (const auto& text : named)
        EXPECT_NE (read (std::string (65530, ' ') + text), nullptr) << text.substr (0, 40);
    for (const auto& text : { "<" + tooLong + "/>", "<a><b></" + tooLong + "></b></a>", "<a>" + std::string (65530, ' ') + "<" + tooLong + ">" })
        EXPECT_EQ (read (text), nullptr) << text.substr (0, 40);

    // The size limit stays.
    EXPECT_NE (read (ok, ok.size()), nullptr);
    EXPECT_EQ (read (ok, ok.size() - 1), nullptr);
}

TEST (UntrustedXml, LeadingWhiteSpaceAndByteOrderMarkAreAccepted)
{
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE micChoices=\"3\">"
                             "<PARAM id=\"gain\" value=\"3\"/></STATE>\n";
    const std::string bom = "\xef\xbb\xbf";
    const std::string texts[] = { "\n" + body, "\r\n\r\n" + body, "  \t\n" + body, bom + body, bom + "\n\n" + body,
                                  "<!-- saved by hand -->\n" + body };
    const auto dir = juce::File::createTempFile ("presets");
    ASSERT_TRUE (dir.createDirectory());
    auto p = irslot::makeProcessor (48000.0, 256);
    int n = 0;
    for (const auto& text : texts)
    {
        SCOPED_TRACE (juce::String (text).substring (0, 12).quoted().toStdString());
        auto doc = read (text);
        ASSERT_NE (doc, nullptr);
        EXPECT_EQ (doc->getChildByName ("PARAM")->getDoubleAttribute ("value"), 3.0);

        // A preset file written so loads.
        irslot::setParam (*p, "gain", 7.0f);
        const auto file = dir.getChildFile ("p" + juce::String (n++) + ".marlock");
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        EXPECT_TRUE (p->loadUserPreset (file));
        EXPECT_EQ (p->apvts.getRawParameterValue ("gain")->load(), 3.0f);
    }
    dir.deleteRecursively();
}

// Whatever a document holds (character references, one token as long as the document,
// attributes by the thousand), expat scans each of its bytes at most twice, and the reader's
// search for characters of its stand-ins' block looks at each at most twice. The reader's own
// work is compared per byte between two sizes of the same document on the same machine, which
// a loaded, slow or instrumented machine slows alike: eight times the text takes at most 24
// times the processor time (8 is linear, work that looks again at what it has made takes 64).
TEST (UntrustedXml, ReadingCostsInProportionToTheBytes)
{
    // What the reader allocates stays with the process between reads, rather than being handed
    // back to the system and faulted in afresh: on a virtual machine those faults cost more than
    // a reader that does little for each byte, and more for large blocks than for small ones.
    mallopt (M_MMAP_THRESHOLD, 64 << 20);
    mallopt (M_TRIM_THRESHOLD, 256 << 20);
    for (const auto& f : crafted::filledPatterns())
    {
        SCOPED_TRACE (f.name);
        const auto large = crafted::filled (f, 8 << 20), small = crafted::filled (f, 1 << 20);
        rkamp::XmlReadCost cost;
        const auto doc = rkamp::parseUntrustedXml (large.data(), large.size(), 8 << 20, &cost);
        EXPECT_EQ (doc != nullptr, f.loads);
        EXPECT_LE (cost.bytesScanned, 2 * large.size());
        EXPECT_LE (cost.parseCalls, 129);
        // Choosing the stand-ins' block, and copying the text around each reference.
        EXPECT_LE (cost.bytesSearched, 2 * large.size());

        const double tSmall = threadSecondsOf ([&] { read (small, 8 << 20); });
        const double tLarge = threadSecondsOf ([&] { read (large, 8 << 20); });
        // A document refused early costs next to nothing at either size: the few milliseconds
        // of slack keep noise out of the ratio.
        EXPECT_LT (tLarge, 24.0 * tSmall + 0.003) << tSmall << " s for an eighth";
    }

    // Character references to characters XML forbids come back as those characters.
    const auto doc = read ("<a b=\"&#1;x&#xFFFF;\">&#31;&#xfffe;</a>");
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getStringAttribute ("b"), juce::String::charToString (1) + "x" + juce::String::charToString (0xffff));
    EXPECT_EQ (doc->getAllSubText(), juce::String::charToString (31) + juce::String::charToString (0xfffe));
}

// What the framework's writer spells of any name: a reference to a surrogate or to a code
// point above U+10FFFF reads as U+FFFD; characters of the private-use block the reader's
// stand-ins come from read as themselves, beside references to control characters, plainly
// or as references, in attributes, text and CDATA sections, wherever a long document is cut.
TEST (UntrustedXml, EveryReferenceAnEarlierVersionWroteReads)
{
    const std::string r = "\xef\xbf\xbd", f0 = "\xf3\xb0\x80\x80", f1 = "\xf3\xb0\x80\x81", f3f = "\xf3\xb0\x80\xbf";
    const std::pair<std::string, std::string> cases[] = {
        { "<a b=\"&#55296;\"/>", "a[b=" + r + "]" },
        { "<a b=\"x&#xD800;&#xdbff;&#56320;&#57343;y\"/>", "a[b=x" + r + r + r + r + "y]" },
        { "<a b=\"&#1114112;&#x110000;&#2129920;&#x7FFFFFFF;&#99999999999999999999;\"/>", "a[b=" + r + r + r + r + r + "]" },
        { "<a b=\"&#1114111;&#55295;&#57344;\"/>", "a[b=\xf4\x8f\xbf\xbf\xed\x9f\xbf\xee\x80\x80]" },
        { "<a>&#55296;</a>", "a(\"" + r + "\")" },
        // the block alone, then beside references to control characters
        { "<a b=\"" + f1 + "&#983040;\"/>", "a[b=" + f1 + f0 + "]" },
        { "<a b=\"&#1;" + f0 + f1 + f3f + "&#2;\"/>", "a[b=\x01" + f0 + f1 + f3f + "\x02]" },
        { "<a b=\"&#1;&#983040;&#xF0001;&#983103;&#xf0040;\"/>", "a[b=\x01" + f0 + f1 + f3f + "\xf3\xb0\x81\x80]" },
        { "<a b=\"" + f0 + f0 + "&#xFFFF;\">" + f0 + "&#1;<![CDATA[" + f0 + f1 + "&#1;]]><!-- " + f0 + " --></a>",
          "a[b=" + f0 + f0 + "\xef\xbf\xbf](\"" + f0 + "\x01\" \"" + f0 + f1 + "&#1;\")" },
        { "<a b=\"&#55296;" + f0 + "\" c=\"&#1;\"/>", "a[b=" + r + f0 + " c=\x01]" },
    };
    for (const auto& [text, expected] : cases)
    {
        auto doc = read (text);
        ASSERT_NE (doc, nullptr) << text;
        EXPECT_EQ (describe (*doc), expected) << text;
    }

    // Long documents of such references and characters, cut anywhere, read the same.
    const std::string unit = "<e a=\"&#1;" + f0 + "&#55296;" + f1 + "&#983041;\">" + f3f + "&#1114112;&#31;</e>";
    const std::string expectedUnit = "e[a=\x01" + f0 + r + f1 + f1 + "](\"" + f3f + r + "\x1f\")";
    for (size_t shift = 0; shift < unit.size(); shift += 3)
    {
        const auto doc = read ("<STATE>" + std::string (shift, ' ') + repeat (unit, 1000) + "</STATE>");
        ASSERT_NE (doc, nullptr) << shift;
        ASSERT_EQ (doc->getNumChildElements(), 1000);
        for (auto* e : doc->getChildIterator())
            ASSERT_EQ (describe (*e), expectedUnit) << shift;
    }

    // Whatever a name holds, what the framework writes of it reads back as the name with
    // U+FFFD for what is no character: one for each byte the framework's string holds of it
    // (three for a surrogate, four above U+10FFFF).
    const std::pair<juce::juce_wchar, int> characters[] = {
        { 1, 0 }, { 0x1f, 0 }, { 0xd800, 3 }, { 0xdfff, 3 }, { 0x110000, 4 }, { 0x208000, 4 },
        { 0xf0000, 0 }, { 0xf0001, 0 }, { 0xf003f, 0 }, { 0xfffe, 0 }, { 0xffff, 0 },
        { 0xfdd0, 0 }, { 0x1fffe, 0 }, { 0x10ffff, 0 }, { 0x1f3b8, 0 },
    };
    juce::String all, kept;
    for (const auto& [c, replaced] : characters)
    {
        all += juce::String::charToString (c) + "-";
        kept += (replaced > 0 ? juce::String::repeatedString (juce::String::charToString (0xfffd), replaced)
                              : juce::String::charToString (c)) + "-";
    }
    juce::XmlElement e ("E");
    e.setAttribute ("name", all);
    e.addTextElement (all);
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = e.toString (format);
        const auto doc = rkamp::parseUntrustedXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), 1 << 20);
        ASSERT_NE (doc, nullptr) << text;
        EXPECT_EQ (doc->getStringAttribute ("name"), kept);
        EXPECT_EQ (doc->getAllSubText(), kept);
    }
}

TEST (UntrustedXml, NamesAreClippedToTheLengthOfAFileName)
{
    EXPECT_EQ (rkamp::maxNameBytes, 255);
    const auto e = juce::String::fromUTF8 ("\xc3\xa9");
    const std::pair<juce::String, juce::String> cases[] = {
        { "Hall", "Hall" },
        { juce::String::repeatedString ("x", 255), juce::String::repeatedString ("x", 255) },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 255) },
        // two-byte characters: 127 whole ones, never half of one
        { juce::String::repeatedString (e, 200), juce::String::repeatedString (e, 127) },
        { "x" + juce::String::repeatedString (e, 200), "x" + juce::String::repeatedString (e, 127) },
    };
    for (const auto& [name, clipped] : cases)
        EXPECT_EQ (rkamp::clippedName (name), clipped);
}
