// The tuner's reading of synthetic tones played through the processor's tuner feed.
#include "TunerRig.h"
#include "JuceTestEnvironment.h"

#include <gtest/gtest.h>

using namespace testing_support;

static auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

namespace
{
constexpr const char* noNote = "No note. Play a string.";

// A sum of harmonics of f0 with the given amplitudes.
Signal harmonics (double f0, std::vector<double> amplitudes)
{
    return [=] (double t)
    {
        double s = 0.0;
        for (size_t k = 0; k < amplitudes.size(); ++k)
            s += amplitudes[k] * std::sin (2.0 * M_PI * f0 * (double) (k + 1) * t);
        return (float) s;
    };
}

// Amplitude of a sine whose level is the given dB (mean square, as the tuner measures).
double sineAmplitudeForDb (double db)
{
    return std::sqrt (2.0) * std::pow (10.0, db / 20.0);
}

// Ticks until the analysis has run `readings` more times; returns the ticks taken.
int tickReadings (TunerRig& rig, const Signal& signal, int readings)
{
    int ticks = 0;
    for (int done = 0; done < readings && ticks < 400; ++ticks)
    {
        const auto before = rig.analyser->lastCount;
        rig.tick (signal);
        done += rig.analyser->lastCount != before ? 1 : 0;
    }
    return ticks;
}
} // namespace

TEST (TunerAnalysis, SizesFollowTheRingRate)
{
    struct Case
    {
        double fs;
        int maxLag, samples, hop;
    };
    for (const auto& c : { Case { 12000.0, 1064, 3709, 240 }, Case { 11025.0, 978, 3623, 220 },
                           Case { 12600.0, 1118, 3763, 252 }, Case { 16000.0, 1127, 3772, 320 } })
    {
        SCOPED_TRACE (c.fs);
        EXPECT_EQ (rkamp::TunerAnalyser::maxLagFor (c.fs), c.maxLag);
        EXPECT_EQ (rkamp::TunerAnalyser::samplesFor (c.fs), c.samples);
        EXPECT_EQ (rkamp::TunerAnalyser::hopFor (c.fs), c.hop);
    }
}

TEST (TunerAnalysis, ReadsNotesAndCentsAgainstTheReference)
{
    struct Case
    {
        double hz;
        int reference, note;
        const char* text;
    };
    const Case cases[] = {
        { 440.0, 440, 69, "A, in tune" },
        { 277.18, 440, 61, "C sharp, in tune" },
        { 432.0, 440, 69, "A, 32 cents flat" },
        { 432.0, 432, 69, "A, in tune" },
        { 452.0, 440, 69, "A, 47 cents sharp" },
        { 82.41, 440, 40, "E, in tune" },
        { 196.0, 440, 55, "G, in tune" },
        { 311.13, 440, 63, "D sharp, in tune" },
    };
    for (double rate : { 48000.0, 44100.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz host, tone " + juce::String (c.hz) + " Hz, A = " + juce::String (c.reference));
            TunerRig rig (rate);
            rig.reading.reference = c.reference;
            rig.open();
            rig.run (sine (c.hz), 44); // past the first second, when a changed text may be spoken
            const auto& r = rig.reading;
            ASSERT_TRUE (r.shown);
            EXPECT_EQ (r.note, c.note);
            EXPECT_NEAR (r.frequency, c.hz, 0.0001 * c.hz);
            EXPECT_NEAR (r.cents, centsFromNearest (c.hz, c.reference), 0.2);
            EXPECT_EQ (r.needle, r.cents); // settled on the reading
            EXPECT_EQ (r.spoken, c.text);
            EXPECT_NEAR (r.levelDb, 20.0 * std::log10 (0.3 / std::sqrt (2.0)), 0.2);
        }
}

TEST (TunerAnalysis, ReferenceMovesOver430To450)
{
    // One analysed 440 Hz tone judged against every reference.
    TunerRig rig;
    rig.open();
    rig.run (sine (440.0), 30);
    ASSERT_TRUE (rig.analyser->shown);
    for (int reference = 430; reference <= 450; ++reference)
    {
        SCOPED_TRACE (reference);
        rig.reading.reference = reference;
        rig.now += 1000.0;
        rig.reading.update (*rig.analyser, rig.now);
        EXPECT_EQ (rig.reading.note, 69);
        EXPECT_NEAR (rig.reading.cents, 1200.0 * std::log2 (440.0 / reference), 0.5);
        if (reference == 430)
            EXPECT_EQ (rig.reading.spoken, "A, 40 cents sharp");
        if (reference == 450)
            EXPECT_EQ (rig.reading.spoken, "A, 39 cents flat");
    }

    // Tones at either end read in tune against their own reference.
    for (int reference : { 430, 450 })
    {
        TunerRig own;
        own.reading.reference = reference;
        own.open();
        own.run (sine (reference), 44);
        EXPECT_EQ (own.reading.spoken, "A, in tune") << reference;
        EXPECT_NEAR (own.reading.cents, 0.0, 0.5) << reference;
    }
}

TEST (TunerAnalysis, AcceptsPitchesFrom12To1400Hz)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        for (double hz : { 12.5, 16.35, 20.6, 30.87, 41.2, 61.74, 110.0, 164.81, 329.63, 659.26, 987.77, 1318.51, 1396.91 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz host, tone " + juce::String (hz) + " Hz");
            TunerRig rig (rate);
            rig.open();
            rig.run (sine (hz), 30);
            ASSERT_TRUE (rig.reading.shown);
            EXPECT_EQ (rig.reading.note, (int) std::lround (12.0 * std::log2 (hz / 440.0) + 69.0));
            EXPECT_NEAR (rig.reading.cents, centsFromNearest (hz, 440.0), 0.5);
        }
        // Outside the range nothing is ever shown: below 12 Hz (the longest lag is too short)
        // and above 1400 Hz (found, then refused).
        for (double hz : { 11.0, 1480.0, 1540.0 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz host, tone " + juce::String (hz) + " Hz");
            TunerRig rig (rate);
            rig.open();
            for (int i = 0; i < 30; ++i)
            {
                rig.tick (sine (hz));
                ASSERT_FALSE (rig.analyser->shown);
            }
            EXPECT_TRUE (rig.analyser->gateOpen);
        }
    }
}

TEST (TunerAnalysis, PluckedStringHoldsItsNoteThroughTheDecay)
{
    // An A2 string: six partials, slightly stretched, the higher ones dying faster, and a
    // short noisy attack. Loud at first, below the gate after about five seconds.
    juce::Random attack (11);
    const Signal pluck = [&attack] (double t)
    {
        double s = t < 0.01 ? 0.3 * (attack.nextDouble() - 0.5) * (1.0 - t / 0.01) : 0.0;
        for (int k = 1; k <= 6; ++k)
            s += (0.45 / k) * std::exp (-t * (0.6 + 0.6 * k))
                 * std::sin (2.0 * M_PI * 110.0 * k * std::sqrt (1.0 + 1.0e-4 * k * k) * t);
        return (float) s;
    };
    TunerRig rig;
    rig.open();
    int shownTicks = 0, firstShown = -1;
    for (int i = 0; i < 280; ++i) // seven seconds
    {
        rig.tick (pluck);
        const auto& r = rig.reading;
        if (r.shown)
        {
            ++shownTicks;
            firstShown = firstShown < 0 ? i : firstShown;
            ASSERT_EQ (r.note, 45) << "tick " << i; // never another note or octave
            ASSERT_NEAR (r.cents, centsFromNearest (110.0 * std::sqrt (1.0001), 440.0), 3.0) << "tick " << i;
        }
        // While the string is clearly above the gate the note never drops out.
        if (firstShown >= 0 && r.levelDb > -50.0f)
            ASSERT_TRUE (r.shown) << "tick " << i;
    }
    EXPECT_LE (firstShown, 20); // shown within half a second of the pluck
    EXPECT_GT (shownTicks, 160); // four seconds
    EXPECT_FALSE (rig.reading.shown); // gone once the string died away
    EXPECT_LT (rig.reading.levelDb, -61.0f);
    EXPECT_EQ (rig.reading.spoken, noNote);
}

TEST (TunerAnalysis, StrongSecondHarmonicReadsTheFundamental)
{
    // The second harmonic 8 dB above the fundamental: no octave error.
    struct Case
    {
        double hz;
        int note;
    };
    for (const auto& c : { Case { 82.41, 40 }, Case { 110.0, 45 }, Case { 196.0, 55 }, Case { 329.63, 64 } })
    {
        SCOPED_TRACE (c.hz);
        TunerRig rig;
        rig.open();
        for (int i = 0; i < 44; ++i)
        {
            rig.tick (harmonics (c.hz, { 0.16, 0.4, 0.08 }));
            if (rig.reading.shown)
                ASSERT_EQ (rig.reading.note, c.note) << "tick " << i;
        }
        EXPECT_TRUE (rig.reading.shown);
        EXPECT_NEAR (rig.reading.frequency, c.hz, 0.001 * c.hz);
    }
}

TEST (TunerAnalysis, NoiseAndSilenceShowNoNote)
{
    juce::Random rng (5);
    const Signal noise = [&rng] (double) { return 0.6f * (rng.nextFloat() - 0.5f); };
    TunerRig rig;
    rig.open();
    for (int i = 0; i < 80; ++i)
    {
        rig.tick (noise);
        ASSERT_FALSE (rig.analyser->shown) << "tick " << i;
    }
    EXPECT_TRUE (rig.analyser->gateOpen); // refused by the detector, not by the gate
    EXPECT_EQ (rig.reading.spoken, noNote);
    EXPECT_EQ (rig.reading.needle, 0.0f);

    TunerRig quiet;
    quiet.open();
    quiet.run (silence(), 80);
    EXPECT_FALSE (quiet.reading.shown);
    EXPECT_FALSE (quiet.analyser->gateOpen);
    EXPECT_NEAR (quiet.reading.levelDb, -120.0f, 0.01f);
    EXPECT_EQ (quiet.reading.spoken, noNote);
    ASSERT_EQ (quiet.spokenLog.size(), 1u); // spoken once, when the tuner opened
}

TEST (TunerAnalysis, LevelGateOpensAtMinus55AndClosesBelowMinus61)
{
    // A quiet string never opens the gate.
    for (double db : { -56.0, -58.0 })
    {
        TunerRig rig;
        rig.open();
        rig.run (sine (440.0, sineAmplitudeForDb (db)), 30);
        EXPECT_NEAR (rig.reading.levelDb, db, 0.2) << db;
        EXPECT_FALSE (rig.analyser->gateOpen) << db;
        EXPECT_FALSE (rig.reading.shown) << db;
    }
    // A little louder opens it; once open it holds down to -61 dB.
    TunerRig rig;
    rig.open();
    rig.run (sine (440.0, sineAmplitudeForDb (-54.0)), 30);
    EXPECT_TRUE (rig.analyser->gateOpen);
    EXPECT_TRUE (rig.reading.shown);
    EXPECT_EQ (rig.reading.note, 69);
    rig.run (sine (440.0, sineAmplitudeForDb (-60.0)), 30);
    EXPECT_NEAR (rig.reading.levelDb, -60.0f, 0.2f);
    EXPECT_TRUE (rig.analyser->gateOpen);
    EXPECT_TRUE (rig.reading.shown);
    rig.run (sine (440.0, sineAmplitudeForDb (-62.0)), 30);
    EXPECT_FALSE (rig.analyser->gateOpen);
    EXPECT_FALSE (rig.reading.shown);
}

TEST (TunerAnalysis, NoteGoesOffAfterTheGap)
{
    // The note stays on for 0.52 x fs - 1621 ring samples after its last confirmation.
    TunerRig rig;
    rig.open();
    rig.run (sine (432.0), 30);
    ASSERT_TRUE (rig.reading.shown);
    const double gap = 0.52 * rig.processor->tunerRate - 1621.0;
    std::uint64_t previous = rig.analyser->lastCount;
    for (int i = 0; i < 60 && rig.reading.shown; ++i)
    {
        previous = rig.analyser->lastCount;
        rig.tick (silence());
    }
    ASSERT_FALSE (rig.reading.shown);
    EXPECT_GT ((double) (rig.analyser->lastCount - rig.analyser->goodCount), gap);
    EXPECT_LE ((double) (previous - rig.analyser->goodCount), gap);
    EXPECT_FALSE (rig.analyser->locked);
    EXPECT_EQ (rig.reading.note, 69); // the last note is kept, not drawn

    // The needle falls back to 0 in steps of 0.4 of the way.
    const float from = rig.reading.needle;
    rig.tick (silence());
    EXPECT_NEAR (rig.reading.needle, 0.6f * from, 1e-5f);
}

TEST (TunerAnalysis, SteadiesOverFiveReadingsOrTwoAfterALateStep)
{
    // At 48 kHz the ring moves 300 samples a step, more than the 240-sample hop:
    // one reading per step, each weighing 1; the note shows at the fifth.
    TunerRig rig;
    rig.processor->tunerOpen = true;
    rig.run (sine (440.0), 20); // the ring holds the tone before the tuner opens
    rig.open();
    const auto opened = rig.processor->tunerWritten.load();
    int ticks = tickReadings (rig, sine (440.0), 1);
    EXPECT_GE (rig.analyser->lastCount, opened + 3709); // waited for a whole analysis after opening
    EXPECT_EQ (ticks, 13);                              // 3709 samples at 300 a step
    for (int reading = 2; reading <= 5; ++reading)
    {
        EXPECT_FALSE (rig.analyser->shown) << reading;
        tickReadings (rig, sine (440.0), 1);
    }
    EXPECT_TRUE (rig.analyser->shown);

    // A changed note takes over from its second reading.
    tickReadings (rig, sine (277.18), 12); // the window fills with the new tone
    EXPECT_EQ (rig.analyser->note, 61);

    // A late step (the message thread stalled for four periods) weighs the hops it missed:
    // a fresh note shows from its second reading.
    TunerRig late;
    late.open();
    tickReadings (late, sine (440.0), 1);
    EXPECT_EQ (late.analyser->weight, 1);
    late.play (sine (440.0), 4);
    late.tick (sine (440.0)); // 1500 samples since the last reading: 6 hops
    EXPECT_EQ (late.analyser->hits, 2);
    EXPECT_EQ (late.analyser->weight, 7);
    EXPECT_TRUE (late.analyser->shown);
}

TEST (TunerAnalysis, SpeaksAChangedTextAtMostOnceASecond)
{
    TunerRig rig;
    const double opened = rig.now;
    rig.open();
    ASSERT_EQ (rig.spokenLog.size(), 1u);
    EXPECT_EQ (rig.spokenLog[0].text, noNote); // at once on opening

    rig.run (sine (440.0), 30);         // shown after about 0.45 s ...
    EXPECT_TRUE (rig.reading.shown);
    EXPECT_EQ (rig.reading.spoken, noNote); // ... but not spoken yet
    rig.run (sine (440.0), 10);
    rig.run (sine (277.18), 40);
    rig.run (silence(), 80);

    const std::vector<std::string> texts { noNote, "A, in tune", "C sharp, in tune", noNote };
    ASSERT_EQ (rig.spokenLog.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ (rig.spokenLog[i].text, texts[i]);
    EXPECT_EQ (rig.spokenLog[1].atMs, opened + 1000.0); // held back until the second passed
    for (size_t i = 1; i < rig.spokenLog.size(); ++i)
        EXPECT_GE (rig.spokenLog[i].atMs - rig.spokenLog[i - 1].atMs, 1000.0);
}

TEST (TunerAnalysis, TextNamesSharpsAndRoundsCentsHalfToEven)
{
    struct Case
    {
        int note;
        float cents;
        const char* text;
    };
    for (const auto& c : { Case { 69, 2.5f, "A, in tune" }, Case { 69, -3.0f, "A, in tune" },
                           Case { 69, 3.5f, "A, 4 cents sharp" }, Case { 69, -3.5f, "A, 4 cents flat" },
                           Case { 61, -12.0f, "C sharp, 12 cents flat" }, Case { 70, 50.0f, "A sharp, 50 cents sharp" },
                           Case { 60, 0.0f, "C, in tune" }, Case { 66, 0.0f, "F sharp, in tune" },
                           Case { 59, 0.0f, "B, in tune" }, Case { -1, 0.0f, "B, in tune" },
                           Case { -8, 0.0f, "E, in tune" } })
        EXPECT_EQ (rkamp::TunerReading::describe (c.note, c.cents), c.text) << c.note << " " << c.cents;
}
