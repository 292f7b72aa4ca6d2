// The preset document: writing the current parameters and applying a document.
#include "processor/PluginProcessor.h"
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <map>

namespace
{
    // strtod in the "C" locale whatever the process locale is (hosts may set a
    // comma-decimal one). True only when the whole text is one finite number.
    bool parseFiniteNumber (const juce::String& text, double& out)
    {
        // Made once on the first call and kept; if newlocale fails, every parse returns false.
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
        const auto utf8 = text.toStdString();
        if (utf8.empty() || cLocale == (locale_t) 0)
            return false;
        char* end = nullptr;
        const double v = strtod_l (utf8.c_str(), &end, cLocale);
        // end must reach the last byte: '0.5' parses, '0.5dB' and '1,5' fail, and inf and nan fail
        // isfinite.
        if (end != utf8.c_str() + utf8.size() || ! std::isfinite (v))
            return false;
        out = v;
        return true;
    }
}

// Excluded ids are neither saved nor applied, so loading a preset leaves them as they are.
bool MarlockProcessor::isPresetExcluded (const juce::String& parameterId)
{
    return parameterId == "ampPower" || parameterId == "tuneSilence" || parameterId == "tuneRef";
}

std::unique_ptr<juce::XmlElement> MarlockProcessor::presetToXml() const
{
    auto doc = std::make_unique<juce::XmlElement> (apvts.state.getType());
    doc->setAttribute ("micChoices", 3);
    doc->setAttribute ("presetVersion", 1);
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || isPresetExcluded (ranged->getParameterID()))
            continue;
        auto* e = doc->createNewChildElement ("PARAM");
        e->setAttribute ("id", ranged->getParameterID());
        // Stored in the parameter's own units; applyPresetXml converts the value back with
        // convertTo0to1.
        e->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getValue()));
    }
    return doc;
}

bool MarlockProcessor::isPresetDocument (const juce::XmlElement& document) const
{
    if (! document.hasTagName (apvts.state.getType().toString()))
        return false;

    // One recognised PARAM is enough: either a current non-excluded parameter or one of the ids
    // mic, chorusRate and chorusDepth.
    for (auto* e : document.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = e->getStringAttribute ("id");
        if (id == "mic" || id == "chorusRate" || id == "chorusDepth"
            || (! isPresetExcluded (id) && apvts.getParameter (id) != nullptr))
            return true;
    }
    return false;
}

bool MarlockProcessor::applyPresetXml (const juce::XmlElement& document)
{
    if (! isPresetDocument (document))
        return false;

    // The mapping steps rewrite a copy, so the caller's document is left unchanged.
    juce::XmlElement copy (document);
    mapOldChorus (copy);
    mapOldMic (copy);
    mapOldSpeaker (copy);
    dropOldCompLevel (copy);
    mapOldCompRelease (copy);
    mapOldRack (copy);
    mapOldPedalOrder (copy);

    std::map<juce::String, double> values;
    for (auto* e : copy.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = e->getStringAttribute ("id");
        double v = 0.0;
        // A blank id, or a value that is not one finite number, is ignored; a repeated id keeps
        // its last value.
        if (id.isNotEmpty() && parseFiniteNumber (e->getStringAttribute ("value").trim(), v))
            values[id] = v;
    }

    runPresetChange ([this, &values]
    {
        for (auto* p : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr || isPresetExcluded (ranged->getParameterID()))
                continue;
            // A parameter absent from the document returns to its default, so a preset replaces
            // the whole state.
            float normalised = ranged->getDefaultValue();
            const auto it = values.find (ranged->getParameterID());
            if (it != values.end())
                normalised = juce::jlimit (0.0f, 1.0f, ranged->convertTo0to1 ((float) it->second));
            // Each set is wrapped in its own gesture, so hosts record it as one edit.
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (normalised);
            ranged->endChangeGesture();
        }
    });
    // A preset changes every value at once: hosts that can are asked to read them all again.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
    return true;
}
