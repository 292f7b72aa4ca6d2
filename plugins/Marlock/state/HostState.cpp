// The host state: the parameter tree as XML with the loaded preset's identity and
// the user impulse response, wrapped in the framework's XML-to-binary format.
#include "processor/PluginProcessor.h"
#include "StoredValues.h"
#include "rkamp/irio/Irio.h"
#include "rkamp/names/Names.h"
#include "rkamp/xml/UntrustedXml.h"
#include "rkamp/xml/XmlChildren.h"
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace
{
    constexpr juce::uint32 xmlBlobMagic = 0x21324356; // the framework's XML-to-binary tag

    // A full impulse response (one second, two channels, at the highest rate) in
    // Base64 is about 3 MB; anything far beyond that is not one of our states.
    constexpr int maxStateBytes = 8 * 1024 * 1024;

    // The framework's getXmlFromBinary, read with the product's own reader.
    std::unique_ptr<juce::XmlElement> unwrapState (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlobMagic)
            return {};
        const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (stringLength <= 0)
            return {};
        const auto bytes = juce::jmin (sizeInBytes - 8, stringLength);
        return rkamp::parseUntrustedXml (static_cast<const char*> (data) + 8, (size_t) bytes, (size_t) maxStateBytes);
    }

    // What reaches the parameter tree is what it reads, as it reads it, so that a state saved
    // again holds nothing it did not use and no text that the writer's escapes could make
    // longer. The tree reads every "PARAM" child in turn, so of each parameter's id the last
    // one counts; it keeps its id and its value as the number the tree takes from it. A value
    // the tree would read as infinite or NaN never reaches a parameter: the element goes
    // first, and the parameter takes its default or an earlier value. Of the root's attributes
    // the editor's view stays, as the editor reads it, and "micChoices"; the preset identity
    // has been read already and is written again from the processor. No other attribute
    // reaches the tree, so neither does one it would decode as binary ("base64:<name>"), with
    // a decoder that sizes its buffer from the text.
    void keepWhatTheTreeReads (juce::XmlElement& doc, const juce::AudioProcessorValueTreeState& apvts)
    {
        // Each value is read once: it may be a long text.
        std::map<const juce::XmlElement*, float> values;
        rkamp::removeChildElementsIf (doc, [&values] (juce::XmlElement& e)
        {
            if (! e.hasTagName ("PARAM"))
                return true;
            if (! e.hasAttribute ("value"))
                return false;
            const auto value = (float) e.getStringAttribute ("value").getDoubleValue();
            if (! std::isfinite (value))
                return true;
            values[&e] = value;
            return false;
        });
        std::map<juce::String, const juce::XmlElement*> last;
        for (auto* e : doc.getChildIterator())
            if (const auto id = e->getStringAttribute ("id"); apvts.getParameter (id) != nullptr)
                last[id] = e;
        rkamp::removeChildElementsIf (doc, [&last, &values] (juce::XmlElement& e)
        {
            const auto id = e.getStringAttribute ("id");
            const auto found = last.find (id);
            if (found == last.end() || found->second != &e)
                return true;
            const auto value = values.find (&e);
            e.removeAllAttributes();
            e.deleteAllChildElements();
            e.setAttribute ("id", id);
            if (value != values.end())
                e.setAttribute ("value", (double) value->second);
            return false;
        });

        // An element holds at most a few hundred attributes (the reader's bound on names).
        std::vector<std::pair<juce::String, juce::String>> kept;
        for (int i = 0; i < doc.getNumAttributes(); ++i)
        {
            const auto name = doc.getAttributeName (i);
            const juce::var text (doc.getAttributeValue (i));
            if (name == "micChoices")
                kept.emplace_back (name, "3");
            else if (name == "editorPage")
            {
                if (const auto page = mk::storedInt (text))
                    kept.emplace_back (name, juce::String (*page));
            }
            else if (name == "editorAmpDown" || name == "editorBrowserWide")
            {
                if (const auto on = mk::storedBool (text))
                    kept.emplace_back (name, *on ? "1" : "0");
            }
        }
        doc.removeAllAttributes();
        for (const auto& [name, value] : kept)
            doc.setAttribute (name, value);
    }
}

void MarlockProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;

    xml->setAttribute ("micChoices", 3);
    xml->removeAttribute ("presetName");
    xml->removeAttribute ("presetFolder");
    xml->removeAttribute ("presetFactory");
    {
        const juce::ScopedLock sl (presetLock);
        if (presetName.isNotEmpty())
        {
            xml->setAttribute ("presetName", presetName);
            if (presetFolder.isNotEmpty())
                xml->setAttribute ("presetFolder", presetFolder);
            if (presetFactory)
                xml->setAttribute ("presetFactory", 1);
        }
    }
    writeIrState (*xml);
    copyXmlToBinary (*xml, destData);
}

void MarlockProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    tunerOpen = false;
    restoreState (data, sizeInBytes);
}

bool MarlockProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto doc = unwrapState (data, sizeInBytes);
    if (doc == nullptr || ! doc->hasTagName (apvts.state.getType().toString()))
        return false;
    tunerOpen = false;

    mapOldChorus (*doc);
    mapOldMic (*doc);
    mapOldSpeaker (*doc);
    dropOldCompLevel (*doc);
    mapOldCompRelease (*doc);
    mapOldRack (*doc);
    mapOldPedalOrder (*doc);
    mapOldPower (*doc);

    const bool factory = doc->getBoolAttribute ("presetFactory", false);
    const auto folder = rkamp::clippedName (doc->getStringAttribute ("presetFolder"));
    const auto name = rkamp::clippedName (doc->getStringAttribute ("presetName"));
    {
        const juce::ScopedLock sl (presetLock);
        presetName = name;
        presetFolder = folder;
        presetFactory = factory && name.isNotEmpty();
        presetFile = juce::File();
    }

    restoreIrState (*doc);

    keepWhatTheTreeReads (*doc, apvts);

    apvts.replaceState (juce::ValueTree::fromXml (*doc));
    ++stateGeneration;
    return true;
}

// The "IR" child carries the user impulse response with its samples.
void MarlockProcessor::writeIrState (juce::XmlElement& state)
{
    const juce::ScopedLock sl (presetLock);
    if (currentIr != nullptr)
        rkamp::irio::toXml (*currentIr, state);
}

void MarlockProcessor::restoreIrState (juce::XmlElement& state)
{
    std::unique_ptr<rkamp::IrData> ir;
    juce::String error;
    if (auto* element = state.getChildByName ("IR"))
    {
        auto restored = std::make_unique<rkamp::IrData>();
        if (rkamp::irio::fromXml (*element, *restored).wasOk())
            ir = std::move (restored);
        else
            error = "IR ERROR";
    }
    rkamp::removeChildElementsIf (state, [] (const juce::XmlElement& e) { return e.hasTagName ("IR"); });
    setIr (std::move (ir), error);
}
