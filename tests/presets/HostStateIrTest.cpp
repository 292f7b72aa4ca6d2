// The user impulse response inside the host state.
#include "TestSupport.h"
#include "rkamp/irio/Irio.h"
#include "LongResponse.h"

using namespace presettest;

namespace
{
    std::unique_ptr<rkamp::IrData> makeIr (const juce::String& name, int channels)
    {
        auto ir = std::make_unique<rkamp::IrData>();
        // Each channel decays by e^-0.02 per sample, alternates full and half sign-flipped
        // samples, and is divided by its channel number plus one so the channels differ, e.g.
        // channel 1 sample 0 is 0.35 and sample 1 is about 0.7 * 0.9802 * -0.5 / 2 = -0.1715.
        ir->buffer.setSize (channels, 480);
        ir->buffer.clear();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 480; ++i)
                ir->buffer.setSample (c, i, 0.7f * std::exp (-0.02f * (float) i) * (i % 2 == 0 ? 1.0f : -0.5f) / (float) (c + 1));
        ir->sampleRate = 48000.0;
        ir->name = name;
        // Gain and law are set away from zero so the restore below can show that the gain travels
        // with the samples.
        ir->gainDb = -3.0;
        ir->lawDb = 1.5;
        return ir;
    }

    juce::MemoryBlock save (MarlockProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    void restore (MarlockProcessor& p, const juce::MemoryBlock& b)
    {
        p.setStateInformation (b.getData(), (int) b.getSize());
    }
}

TEST (HostStateIr, TravelsWithItsSamples)
{
    MarlockProcessor a;
    a.setIr (makeIr ("Room 2x12", 2), {});
    set (a, "cab", 5.0f);
    const auto blob = save (a);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml->getChildByName ("IR"), nullptr);
    // A plain state has 39 parameter children, as HostState.SavedDocument checks, so 40 means
    // exactly one IR element was added.
    EXPECT_EQ (xml->getNumChildElements(), 40);
    EXPECT_EQ (xml->getChildByName ("IR")->getStringAttribute ("name"), "Room 2x12");

    MarlockProcessor b;
    ChangeCounter changes (b);
    restore (b, blob);
    // Restoring the IR must be reported to listeners at least once, which ChangeCounter collects.
    EXPECT_GE (changes.take(), 1);
    const auto info = b.getIrInfo();
    EXPECT_EQ (info.name, "Room 2x12");
    EXPECT_EQ (info.error, "");
    EXPECT_EQ (info.speakers, 2);
    EXPECT_EQ (info.gainDb, -3.0);
    EXPECT_EQ (value (b, "cab"), 5.0f);
    // Byte-identical bytes on a second save show that the samples, name and gain all came back
    // unchanged.
    EXPECT_EQ (save (b), blob);
}

TEST (HostStateIr, DamagedIrRestoresAsNoIrWithAnError)
{
    MarlockProcessor a;
    a.setIr (makeIr ("Good", 1), {});
    set (a, "treble", 8.0f);
    // Setting the IR's "sum" attribute to "0" damages the stored response while leaving the rest
    // of the document readable.
    auto xml = juce::AudioProcessor::getXmlFromBinary (save (a).getData(), (int) save (a).getSize());
    xml->getChildByName ("IR")->setAttribute ("sum", "0");
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    MarlockProcessor b;
    // An IR loaded before the restore must not survive a damaged one: the result is no IR, with
    // the error text set.
    b.setIr (makeIr ("Loaded before", 1), {});
    restore (b, damaged);
    const auto info = b.getIrInfo();
    EXPECT_EQ (info.name, "");
    EXPECT_EQ (info.error, "IR ERROR");
    EXPECT_EQ (value (b, "treble"), 8.0f) << "everything else is restored";
    const auto again = juce::AudioProcessor::getXmlFromBinary (save (b).getData(), (int) save (b).getSize());
    EXPECT_EQ (again->getChildByName ("IR"), nullptr);
    // The damaged IR is not saved again, so the count falls back to the 39 parameter children.
    EXPECT_EQ (again->getNumChildElements(), 39);
}

TEST (HostStateIr, StateWithoutIrRemovesTheLoadedOne)
{
    MarlockProcessor plain;
    const auto blob = save (plain);

    MarlockProcessor b;
    // Both the loaded response and its old error text are cleared by a state that holds no IR.
    b.setIr (makeIr ("Going", 1), "old error");
    restore (b, blob);
    EXPECT_EQ (b.getIrInfo().name, "");
    EXPECT_EQ (b.getIrInfo().error, "");
    EXPECT_EQ (save (b), blob);
}

TEST (HostStateIr, LongestResponsesComeBackSampleForSample)
{
    // One second, stereo, at 192 kHz and at the highest rate kept.
    for (int rate : { 192000, 384000 })
    {
        SCOPED_TRACE (rate);
        auto ir = testing_support::noiseResponse (rate, rate, (float) rate / 4.0f);
        juce::AudioBuffer<float> original (ir->buffer);

        MarlockProcessor a;
        a.setIr (std::move (ir), {});
        const auto blob = save (a);

        MarlockProcessor b;
        // restoreState is called directly here because it returns whether the restore succeeded,
        // which setStateInformation does not.
        ASSERT_TRUE (b.restoreState (blob.getData(), (int) blob.getSize()));
        {
            // currentIr is read only under presetLock.
            const juce::ScopedLock sl (b.presetLock);
            ASSERT_NE (b.currentIr, nullptr);
            const auto& back = b.currentIr->buffer;
            ASSERT_EQ (back.getNumChannels(), 2);
            ASSERT_EQ (back.getNumSamples(), rate);
            EXPECT_EQ (b.currentIr->sampleRate, rate);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < rate; ++i)
                {
                    // The stored samples are expected to come back rounded to the nearest step of
                    // 1/8388608, e.g. 0.3 becomes lround(2516582.4) = 2516582 steps, so the
                    // expected value is the original quantised the same way.
                    const auto step = (float) (std::lround ((double) original.getSample (c, i) * 8388608.0) / 8388608.0);
                    ASSERT_EQ (back.getSample (c, i), step) << "channel " << c << ", sample " << i;
                }
        }
        // Saving the restored processor again gives the same bytes, even at the largest rate.
        EXPECT_EQ (save (b), blob);
    }
}
