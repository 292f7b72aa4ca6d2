// The engine's kernels are compiled for plain x86-64 and for wider instruction sets; whichever
// the processor runs, the output must be the very same samples.
#include "EngineTestUtil.h"
#include "rkamp/Isa.h"

#include <gtest/gtest.h>

namespace
{
using namespace enginetest;
using rkamp::isa::Level;

struct IsaCase
{
    const char* name;
    double rate;
    Settings first, then;   // settings for the first half, target for the second
};

std::vector<IsaCase> cases()
{
    Settings allOn;
    allOn.compOn = allOn.chorusOn = allOn.fuzzOn = allOn.reverbOn = allOn.delayOn = true;
    Settings allOnLater = allOn;
    allOnLater.pedalOrder = 4;   // every pedal at the four-times rate, through a lane crossfade
    allOnLater.compSustain = 8.0;
    allOnLater.loopOrder = 1;
    Settings torn;
    torn.cab = 4;
    torn.micType = 1;
    Settings tornLater = torn;
    tornLater.micPosition = 0.8;
    tornLater.micDistance = 0.6;
    Settings clean;
    clean.drive = 0;
    clean.cab = 3;
    clean.speaker = 1;
    Settings cleanLater = clean;
    cleanLater.drive = 1;
    cleanLater.speaker = 2;
    cleanLater.treble = 9.0;
    cleanLater.presence = 8.0;
    return { { "defaults", 48000.0, {}, {} },
             { "all effects, new pedal order", 48000.0, allOn, allOnLater },
             { "torn cabinet, microphone moving", 48000.0, torn, tornLater },
             { "clean to drive, speaker change", 96000.0, clean, cleanLater },
             { "all effects at 44.1 kHz", 44100.0, allOn, allOn } };
}

// Half a second of a loud plucked chord, then silence; rendered in chunks of 64, stereo.
std::vector<float> renderCase (const IsaCase& c, std::vector<float>& right)
{
    const int count = (int) (0.6 * c.rate);
    std::vector<float> in ((size_t) count, 0.0f);
    for (int i = 0; i < count / 2; ++i)
    {
        const double t = i / c.rate;
        in[(size_t) i] = (float) (0.7 * std::exp (-4.0 * t)
                                  * (std::sin (2 * M_PI * 98.0 * t) + 0.5 * std::sin (2 * M_PI * 247.0 * t)
                                     + 0.3 * std::sin (2 * M_PI * 1318.0 * t)));
    }
    auto e = makeEngine (c.rate, c.first);
    std::vector<float> l (in), r (in.size(), 0.0f);
    float* ch[] = { l.data(), r.data() };
    for (int pos = 0; pos < count; pos += 64)
    {
        if (pos >= count / 3)
            e->target = c.then;
        e->processChunk (ch, 1, 2, pos, std::min (64, count - pos));
    }
    right = r;
    return l;
}
} // namespace

TEST (EngineIsa, EveryInstructionSetRendersTheSameSamples)
{
    const Level previous = rkamp::isa::active();
    if (rkamp::isa::supported() == Level::baseline)
        GTEST_SKIP() << "this processor runs only the plain x86-64 kernels";
    for (const IsaCase& c : cases())
    {
        SCOPED_TRACE (c.name);
        rkamp::isa::force (Level::baseline);
        std::vector<float> baseRight;
        const auto baseLeft = renderCase (c, baseRight);
        for (Level level : { Level::avx2, Level::avx512 })
        {
            if (rkamp::isa::force (level) != level)
                continue;
            SCOPED_TRACE (rkamp::isa::name (level));
            std::vector<float> right;
            const auto left = renderCase (c, right);
            EXPECT_EQ (left, baseLeft);
            EXPECT_EQ (right, baseRight);
        }
    }
    rkamp::isa::force (previous);
}

TEST (EngineIsa, ALevelAboveWhatTheProcessorHasIsClamped)
{
    // MARLOCK_ISA picks a level for a run (the test suite runs once more with "baseline");
    // asking for more than the processor has gives what it has.
    const Level previous = rkamp::isa::active();
    EXPECT_LE ((int) previous, (int) rkamp::isa::supported());
    EXPECT_EQ (rkamp::isa::force (Level::avx512), rkamp::isa::supported());
    EXPECT_EQ (rkamp::isa::force (Level::baseline), Level::baseline);
    EXPECT_EQ (rkamp::isa::active(), Level::baseline);
    rkamp::isa::force (previous);
}
