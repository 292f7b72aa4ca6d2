// Migrations that bring state and preset documents of older versions up to date.
// Each one looks only at direct "PARAM" children and their "id".
#include "processor/PluginProcessor.h"
#include "rkamp/xml/XmlChildren.h"
#include <cmath>

namespace
{
    // Of several direct "PARAM" children with the same id, the last one is returned, since a later
    // one overrides an earlier one when the tree reads them; null when there is none.
    juce::XmlElement* lastParam (juce::XmlElement& doc, const juce::String& id)
    {
        juce::XmlElement* found = nullptr;
        for (auto* e : doc.getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == id)
                found = e;
        return found;
    }

    bool hasParam (juce::XmlElement& doc, const juce::String& id)
    {
        return lastParam (doc, id) != nullptr;
    }

    // The new child goes at the end of the document, so it comes after, and overrides, any earlier
    // element with the same id.
    void appendParam (juce::XmlElement& doc, const juce::String& id, double value)
    {
        auto* p = doc.createNewChildElement ("PARAM");
        p->setAttribute ("id", id);
        p->setAttribute ("value", value);
    }

    // A parameter that an older document lacks gets the given value; one that is present keeps its
    // value.
    void appendIfAbsent (juce::XmlElement& doc, const juce::String& id, double value)
    {
        if (! hasParam (doc, id))
            appendParam (doc, id, value);
    }

    // Nearest integer, a half going to the even neighbour.
    double roundEven (double v)
    {
        return std::nearbyint (v);
    }
}

// Searches speeds 0 to 10 in steps of 0.01 for the one whose rate and depth come closest to the
// old pair. The old rate is clamped to 0..10 and mapped exponentially, so rate 5 gives 0.1 *
// sqrt(60), about 0.775. The old depth maps linearly onto 0..3. The error is the squared log ratio
// of the rates plus the squared depth difference, each scaled.
float MarlockProcessor::nearestChorusSpeed (float rate, float depth)
{
    const double rt = rate, dp = depth;
    const double p = rt < 0.0 ? 0.0 : (rt > 10.0 ? 1.0 : rt / 10.0);
    const double r0 = std::pow (60.0, p) * 0.1;
    const double d0 = dp < 0.0 ? 0.0 : (dp > 10.0 ? 3.0 : dp * 3.0 / 10.0);

    double bestError = 1e30, bestSpeed = 3.0;
    for (int j = 0; j <= 1000; ++j)
    {
        const double s = j * 0.01;
        const double w = juce::jlimit (0.0, 1.0, 0.1 * s);
        const double r = std::pow (33.333333333333336, w) * 0.15;
        const double e1 = std::log (r / r0) / 3.506557897319982;
        const double d = std::pow (0.19999999999999998, w) * 3.0;
        const double e2 = (d - d0) / 3.0;
        const double err = e1 * e1 + e2 * e2;
        // The strict comparison keeps the lowest speed when two speeds tie.
        if (err < bestError)
        {
            bestError = err;
            bestSpeed = s;
        }
    }
    return (float) bestSpeed;
}

// Runs only when neither form of the chorus is there yet. A document that already has
// "chorusSpeed" is left as it is. A missing old parameter counts as rate 3 or depth 5.
void MarlockProcessor::mapOldChorus (juce::XmlElement& doc)
{
    juce::XmlElement* rateEl = nullptr;
    juce::XmlElement* depthEl = nullptr;
    for (auto* e : doc.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = e->getStringAttribute ("id");
        if (id == "chorusSpeed")
            return;
        if (id == "chorusRate")
            rateEl = e;
        else if (id == "chorusDepth")
            depthEl = e;
    }
    if (rateEl == nullptr && depthEl == nullptr)
        return;

    const auto rate = (float) (rateEl != nullptr ? rateEl->getDoubleAttribute ("value", 3.0) : 3.0);
    const auto depth = (float) (depthEl != nullptr ? depthEl->getDoubleAttribute ("value", 5.0) : 5.0);
    appendParam (doc, "chorusSpeed", nearestChorusSpeed (rate, depth));
}

void MarlockProcessor::mapOldMic (juce::XmlElement& doc)
{
    juce::XmlElement* mic = nullptr;
    juce::XmlElement* position = nullptr;
    bool hasMicType = false;
    for (auto* e : doc.getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = e->getStringAttribute ("id");
        if (id == "mic")
            mic = e;
        else if (id == "micPosition")
            position = e;
        else if (id == "micType")
            hasMicType = true;
    }

    // Two microphones once: Dynamic and Ribbon. Ribbon is now the third choice.
    if (hasMicType && ! doc.hasAttribute ("micChoices"))
        for (auto* e : doc.getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == "micType" && roundEven (e->getDoubleAttribute ("value", 0.0)) == 1.0)
                e->setAttribute ("value", 2.0);

    // Setting this marks the document as migrated, so the renumbering of micType above does not
    // run a second time when the state is saved and loaded again.
    doc.setAttribute ("micChoices", 3);

    if (mic == nullptr)
        return;
    // When both forms are present, the newer "micType" wins and the old element is dropped.
    if (hasMicType)
    {
        doc.removeChildElement (mic, true);
        return;
    }

    // Old value 0 gives micType 0, and 2 or more gives micType 2. Old value 1 gives micType 0 with
    // its position moved into the upper half: 0 becomes 0.5 and 1 stays 1. Without a stored
    // position, it gets 0.5.
    const auto u = roundEven (mic->getDoubleAttribute ("value", 0.0));
    appendParam (doc, "micType", u <= 1.0 ? 0.0 : 2.0);
    if (u == 1.0)
    {
        if (position != nullptr)
            position->setAttribute ("value", position->getDoubleAttribute ("value", 0.0) * 0.5 + 0.5);
        else
            appendParam (doc, "micPosition", 0.5);
    }
    doc.removeChildElement (mic, true);
}

void MarlockProcessor::mapOldSpeaker (juce::XmlElement& doc)
{
    for (auto* id : { "micPosition", "micDistance", "speaker" })
        appendIfAbsent (doc, id, 0.0);
}

void MarlockProcessor::dropOldCompLevel (juce::XmlElement& doc)
{
    // Every "compLevel" element is removed, not only the last one.
    rkamp::removeChildElementsIf (doc, [] (const juce::XmlElement& e)
                                  { return e.hasTagName ("PARAM") && e.getStringAttribute ("id") == "compLevel"; });
}

void MarlockProcessor::mapOldCompRelease (juce::XmlElement& doc)
{
    appendIfAbsent (doc, "compRelease", 5.0);
}

void MarlockProcessor::mapOldRack (juce::XmlElement& doc)
{
    appendIfAbsent (doc, "rackOn", 1.0);
    appendIfAbsent (doc, "rackInput", 0.0);
    appendIfAbsent (doc, "rackOutput", 0.0);
}

void MarlockProcessor::mapOldPedalOrder (juce::XmlElement& doc)
{
    appendIfAbsent (doc, "pedalOrder", 0.0);
}

void MarlockProcessor::mapOldPower (juce::XmlElement& doc)
{
    appendIfAbsent (doc, "ampPower", 1.0);
}
