// A whole session state (preset identity, editor page, parameters, user impulse
// response) goes into the built CLAP plug-in and comes back byte for byte.
#include "ClapTestHost.h"
#include "PluginProcessor.h"
#include "LongResponse.h"
#include <gtest/gtest.h>

namespace
{
std::vector<uint8_t> bytes (const juce::MemoryBlock& b)
{
    auto* p = static_cast<const uint8_t*> (b.getData());
    return { p, p + b.getSize() };
}

std::unique_ptr<rkamp::IrData> smallIr()
{
    auto ir = std::make_unique<rkamp::IrData>();
    ir->buffer.setSize (1, 256);
    for (int i = 0; i < 256; ++i)
        ir->buffer.setSample (0, i, 0.9f * std::exp (-0.03f * (float) i) * (i % 3 == 0 ? 1.0f : -0.4f));
    ir->sampleRate = 44100.0;
    ir->name = "Closet 1x12";
    ir->gainDb = 2.5;
    ir->lawDb = -1.0;
    return ir;
}
} // namespace

TEST (ClapState, SessionStateComesBackByteForByte)
{
    testhost::Library lib (testhost::marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    testhost::Host host;

    MarlockProcessor source;
    ASSERT_TRUE (source.loadFactoryPreset ("rude", "talks over you"));
    source.apvts.getParameter ("cab")->setValueNotifyingHost (1.0f); // IR
    source.apvts.state.setProperty ("editorPage", 1, nullptr);
    source.setIr (smallIr(), {});
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    const auto original = bytes (blob);

    testhost::Instance a (lib, host);
    ASSERT_TRUE (a.ok());
    ASSERT_NE (a.state, nullptr);
    ASSERT_TRUE (a.load (original, 5));
    std::vector<uint8_t> first;
    ASSERT_TRUE (a.save (first, 11));
    EXPECT_EQ (first, original);

    testhost::Instance b (lib, host);
    ASSERT_TRUE (b.ok());
    ASSERT_TRUE (b.load (first));
    std::vector<uint8_t> second;
    ASSERT_TRUE (b.save (second));
    EXPECT_EQ (second, original);

    MarlockProcessor check;
    check.setStateInformation (second.data(), (int) second.size());
    EXPECT_EQ (check.getIrInfo().name, "Closet 1x12");
    const juce::ScopedLock sl (check.presetLock);
    EXPECT_EQ (check.presetName, "TALKS OVER YOU");
    EXPECT_EQ (check.presetFolder, "RUDE");
    EXPECT_TRUE (check.presetFactory);
}

TEST (ClapState, LongestResponseComesBackByteForByte)
{
    testhost::Library lib (testhost::marlockClapPath());
    ASSERT_TRUE (lib.ok()) << lib.error();
    testhost::Host host;

    // One second, stereo, at the highest rate kept: about 3 MB of state.
    MarlockProcessor source;
    source.setIr (testing_support::noiseResponse (384000, 3, 40000.0f), {});
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    const auto original = bytes (blob);
    ASSERT_GT (original.size(), 3000000u);

    testhost::Instance a (lib, host);
    ASSERT_TRUE (a.ok());
    ASSERT_TRUE (a.load (original, 4096));
    std::vector<uint8_t> back;
    ASSERT_TRUE (a.save (back));
    EXPECT_EQ (back, original);

    // Loaded again over itself, and after a refused state, it is still the same.
    ASSERT_TRUE (a.load (original));
    auto damaged = original;
    damaged[damaged.size() / 2] = '<';
    EXPECT_FALSE (a.load (damaged)) << "not a well-formed state";
    ASSERT_TRUE (a.save (back));
    EXPECT_EQ (back, original);
}
