// The host state: the parameter tree as XML with the loaded preset's identity and
// the user impulse response, wrapped in the framework's XML-to-binary format.
#include "PluginProcessor.h"
#include "StateText.h"
#include "rkamp/irio/Irio.h"
#include "rkamp/xml/UntrustedXml.h"
#include "rkamp/xml/XmlChildren.h"
#include <cmath>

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

    // What reaches the parameter tree: the "PARAM" children it reads, as the product writes
    // them, without anything inside them. Other elements and text it never reads, and each
    // name would stay in the framework's pool of identifiers. A value the tree would read as
    // infinite or NaN never reaches a parameter either: the element goes, and the parameter
    // takes its default.
    void keepWhatTheTreeReads (juce::XmlElement& doc)
    {
        rkamp::removeChildElementsIf (doc, [] (juce::XmlElement& e)
        {
            if (! e.hasTagName ("PARAM"))
                return true;
            e.deleteAllChildElements();
            return e.hasAttribute ("value") && ! std::isfinite ((float) e.getStringAttribute ("value").getDoubleValue());
        });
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
    const auto folder = doc->getStringAttribute ("presetFolder");
    const auto name = doc->getStringAttribute ("presetName");
    {
        const juce::ScopedLock sl (presetLock);
        presetName = name;
        presetFolder = folder;
        presetFactory = factory && name.isNotEmpty();
    }

    restoreIrState (*doc);

    keepWhatTheTreeReads (*doc);

    rkamp::removeBinaryAttributes (*doc);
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
