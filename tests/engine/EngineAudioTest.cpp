// Black-box tests of the engine's audio: render signals, measure levels, spectra and timing.
#include "EngineTestUtil.h"

#include <gtest/gtest.h>
#include <limits>

using namespace enginetest;

namespace
{
Settings direct()
{
    Settings s;
    s.cab = 0;   // no cabinet colouring: measures the amplifier itself
    return s;
}

double thd (const std::vector<float>& y, double f, double rate, size_t from, size_t to)
{
    double h = 0.0;
    for (int k = 2; k <= 7; ++k)
        h += std::pow (amplitude (y, k * f, rate, from, to), 2.0);
    return std::sqrt (h) / amplitude (y, f, rate, from, to);
}
} // namespace

TEST (EngineAudio, SilenceInGivesExactZerosOut)
{
    Settings loud = direct();
    loud.gain = 10.0;
    loud.master = 10.0;
    loud.presence = 10.0;
    for (const Settings& s : { Settings {}, direct(), loud })
    {
        auto e = makeEngine (48000.0, s);
        const auto y = render (*e, std::vector<float> (48000, 0.0f), 64, 2);
        for (float v : y)
            ASSERT_EQ (v, 0.0f);
    }
}

TEST (EngineAudio, SignalDecaysToExactZeroAfterItStops)
{
    auto e = makeEngine (16000.0, direct());
    render (*e, sine (220.0, 0.5, 16000.0, 16000));
    const auto tail = render (*e, std::vector<float> (16000 * 20, 0.0f));
    // Denormal-range states are flushed, so the tail ends in true zeros.
    for (size_t i = tail.size() - 1600; i < tail.size(); ++i)
        ASSERT_EQ (tail[i], 0.0f) << i;
}

TEST (EngineAudio, OutputLevelFollowsThePowerStageCeilingAndTheOutputGain)
{
    // The level is derived from the documented gains, not measured from the code. The
    // push-pull curve spans -1..1 and sag scales its output by 1 - 0.12 E (0.88 at full
    // envelope); after it only linear stages near unity at 440 Hz and the output gain
    // 10^((output - 9) / 20). Fully driven, the output is a square wave whose fundamental
    // is 4 / pi of its height: 4 / pi x 10^(-9 / 20) x 0.88 .. 1.
    const double rate = 48000.0, ceiling = 4.0 / M_PI * std::pow (10.0, -9.0 / 20.0);
    Settings full = direct();
    full.gain = full.master = full.driveVolume = 10.0;
    auto e = makeEngine (rate, full);
    auto y = render (*e, sine (440.0, 0.5, rate, 48000));
    const double driven = amplitude (y, 440.0, rate, 24000, 48000);
    EXPECT_GT (driven, 0.88 * ceiling * 0.97);
    EXPECT_LT (driven, ceiling * 1.01);

    // 440 Hz at -20 dBFS through the drive channel at defaults lies below that ceiling,
    // audibly driven (the output knob's own plain gain is checked below).
    e = makeEngine (rate, direct());
    y = render (*e, sine (440.0, 0.1, rate, 48000));
    const double atDefaults = amplitude (y, 440.0, rate, 24000, 48000);
    EXPECT_LT (atDefaults, ceiling);
    EXPECT_GT (atDefaults, 0.1 * ceiling);
}

TEST (EngineAudio, HarmonicsGrowWithGain)
{
    const double rate = 48000.0;
    double previous = 0.0;
    for (double gain : { 2.5, 5.0, 7.5, 10.0 })
    {
        Settings s = direct();
        s.gain = gain;
        auto e = makeEngine (rate, s);
        const auto y = render (*e, sine (440.0, 0.1, rate, 48000));
        const double d = thd (y, 440.0, rate, 24000, 48000);
        EXPECT_GT (d, previous * 1.2) << "gain " << gain;
        previous = d;
    }
    EXPECT_GT (previous, 0.3);   // fully driven: strongly distorted

    // The clean channel stays nearly clean whatever the gain knob says.
    Settings clean = direct();
    clean.drive = 0;
    clean.gain = 10.0;
    auto e = makeEngine (rate, clean);
    const auto y = render (*e, sine (440.0, 0.1, rate, 48000));
    EXPECT_LT (thd (y, 440.0, rate, 24000, 48000), 0.02);
}

TEST (EngineAudio, DriveSwitchBlendsTheChannelsLinearlyOverTenMilliseconds)
{
    // With a low master the power stage is near linear, so the output is
    // clean + b (drive - clean) with b the blend; estimate b per millisecond.
    const double rate = 48000.0;
    Settings s = direct();
    s.master = 1.0;
    s.gain = 3.0;
    const auto in = sine (1000.0, 0.2, rate, 24000);
    auto run = [&] (int fromDrive, int toDrive)
    {
        Settings a = s;
        a.drive = fromDrive;
        auto e = makeEngine (rate, a);
        std::vector<float> first (in.begin(), in.begin() + 9600), second (in.begin() + 9600, in.end());
        auto y = render (*e, first);
        a.drive = toDrive;
        e->target = a;
        const auto z = render (*e, second);
        y.insert (y.end(), z.begin(), z.end());
        return y;
    };
    const auto drive = run (1, 1), clean = run (0, 0), switched = run (1, 0);
    auto blendAt = [&] (size_t from)
    {
        double num = 0.0, den = 0.0;
        for (size_t i = from; i < from + 48; ++i)
        {
            const double d = (double) clean[i] - drive[i];
            num += ((double) switched[i] - drive[i]) * d;
            den += d * d;
        }
        return num / den;
    };
    EXPECT_NEAR (blendAt (9600 - 96), 0.0, 1e-6);
    for (int ms = 0; ms < 14; ++ms)
    {
        const double expected = std::min (1.0, (ms + 0.5) / 10.0);
        EXPECT_NEAR (blendAt (9600 + (size_t) ms * 48), expected, 0.04) << ms << " ms";
    }
}

TEST (EngineAudio, ControlsGlidePerChunkAndSnap)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const double k = 1.0 - std::exp (-64.0 / (0.02 * rate));
        Settings s;
        s.treble = 0.0;
        auto e = makeEngine (rate, s);
        s.treble = 10.0;
        e->target = s;
        std::vector<float> buf (64, 0.0f);
        float* ch[] = { buf.data() };
        double expected = 0.0;
        int chunks = 0;
        while (e->getCurrent().treble != 10.0)
        {
            // The step is per chunk whatever the chunk's length.
            e->processChunk (ch, 1, 1, 0, chunks % 2 == 0 ? 64 : 1);
            expected = std::abs (10.0 - expected) < 1e-5 ? 10.0 : expected + (10.0 - expected) * k;
            ASSERT_DOUBLE_EQ (e->getCurrent().treble, expected) << chunks;
            ++chunks;
            ASSERT_LT (chunks, 10000);
        }
        // It snapped in the first chunk that started less than 1e-5 away.
        EXPECT_EQ (expected, 10.0);
        EXPECT_NEAR (chunks, std::ceil (std::log (1e-5 / 10.0) / std::log (1.0 - k)) + 1.0, 1.0);
    }
}

TEST (EngineAudio, ToneStackRespondsInItsOwnBands)
{
    // Clean channel, low level, direct out: the tone controls shape the spectrum.
    const double rate = 48000.0;
    const double freqs[] = { 80.0, 600.0, 5000.0 };
    auto response = [&] (double bass, double mid, double treble)
    {
        Settings s = direct();
        s.drive = 0;
        s.bass = bass;
        s.mid = mid;
        s.treble = treble;
        std::array<double, 3> out {};
        for (int k = 0; k < 3; ++k)
        {
            auto e = makeEngine (rate, s);
            const auto y = render (*e, sine (freqs[k], 0.02, rate, 24000));
            out[(size_t) k] = db (amplitude (y, freqs[k], rate, 12000, 24000));
        }
        return out;
    };
    const auto mid5 = response (5, 5, 5);
    const auto bassUp = response (10, 5, 5), bassDown = response (0, 5, 5);
    const auto midUp = response (5, 10, 5), midDown = response (5, 0, 5);
    const auto trebleUp = response (5, 5, 10), trebleDown = response (5, 5, 0);

    const double bassSwing = bassUp[0] - bassDown[0];
    const double midSwing = midUp[1] - midDown[1];
    const double trebleSwing = trebleUp[2] - trebleDown[2];
    EXPECT_GT (bassSwing, 6.0);
    EXPECT_GT (midSwing, 6.0);
    EXPECT_GT (trebleSwing, 6.0);
    // Each control acts most on its own band.
    EXPECT_GT (bassSwing, std::abs (bassUp[2] - bassDown[2]));
    EXPECT_GT (trebleSwing, std::abs (trebleUp[0] - trebleDown[0]));
    EXPECT_GT (midSwing, std::abs (midUp[2] - midDown[2]));
    for (double v : mid5)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (EngineAudio, EveryRateAndChunkSizeRendersFiniteOutput)
{
    Settings hot;
    hot.gain = 10.0;
    hot.master = 10.0;
    hot.presence = 10.0;
    hot.bass = 10.0;
    hot.treble = 10.0;
    hot.mid = 10.0;
    hot.input = 24.0;
    hot.output = 12.0;
    hot.compOn = hot.chorusOn = hot.fuzzOn = hot.reverbOn = hot.delayOn = true;
    Settings quiet;
    quiet.cleanVolume = 0.0;
    quiet.drive = 0;
    quiet.treble = 0.0;
    quiet.cab = 4;
    const double rates[] = { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 64000, 88200, 96000, 176400, 192000, 352800, 384000 };
    for (double rate : rates)
        for (const Settings& s : { Settings {}, hot, quiet })
        {
            SCOPED_TRACE (rate);
            auto e = makeEngine (rate, s);
            const int total = 64 * 65 / 2 * 2;
            auto in = sine (330.0, 1.0, rate, total);
            for (size_t i = 0; i < in.size(); i += 50)
                in[i] = (i / 50) % 2 ? 1.0f : -1.0f;
            std::vector<float> l (in), r (in);
            float* ch[] = { l.data(), r.data() };
            int pos = 0;
            for (int rep = 0; rep < 2; ++rep)
                for (int n = 1; n <= 64; ++n)
                {
                    e->processChunk (ch, 2, 2, pos, n);
                    pos += n;
                }
            for (int i = 0; i < total; ++i)
            {
                ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::abs (l[(size_t) i]) < 100.0f) << i;
                ASSERT_TRUE (std::isfinite (r[(size_t) i]) && std::abs (r[(size_t) i]) < 100.0f) << i;
            }
        }
}

TEST (EngineAudio, OutputRoutingFollowsTheChannelCounts)
{
    const auto in = sine (200.0, 0.3, 48000.0, 4800);
    // Mono chain: both outputs get the same samples.
    {
        auto e = makeEngine (48000.0);
        std::vector<float> right;
        const auto left = render (*e, in, 64, 2, &right);
        EXPECT_EQ (left, right);
    }
    // Two inputs are averaged, a non-finite sample counting as 0 and still divided by two.
    {
        auto a = makeEngine (48000.0), b = makeEngine (48000.0);
        std::vector<float> l1 (in), r1 (in), l2 (in), r2 (in);
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        for (size_t i = 0; i < in.size(); i += 7)
        {
            r1[i] = bad[(i / 7) % 3];
            r2[i] = 0.0f;
        }
        float* c1[] = { l1.data(), r1.data() };
        float* c2[] = { l2.data(), r2.data() };
        for (int pos = 0; pos < (int) in.size(); pos += 64)
        {
            a->processChunk (c1, 2, 2, pos, 64);
            b->processChunk (c2, 2, 2, pos, 64);
        }
        EXPECT_EQ (l1, l2);
        EXPECT_EQ (r1, r2);
    }
    // Cabinet-only render with two inputs and one output leaves channel 1 untouched.
    {
        auto e = makeEngine (48000.0);
        e->renderMode = 5;
        std::vector<float> l (in), r (in);
        float* ch[] = { l.data(), r.data() };
        e->processChunk (ch, 2, 1, 0, 64);
        EXPECT_TRUE (std::equal (r.begin(), r.end(), in.begin()));
    }
}

TEST (EngineAudio, PedalOrderChangeWithPedalsOffIsSeamless)
{
    // With every pedal off each lane passes the upsampled input, so the lane
    // crossfade must not change a single sample.
    const auto in = sine (110.0, 0.4, 48000.0, 48000);
    auto a = makeEngine (48000.0), b = makeEngine (48000.0);
    std::vector<float> ya (in), yb (in);
    float* ca[] = { ya.data() };
    float* cb[] = { yb.data() };
    for (int pos = 0, k = 0; pos < (int) in.size(); pos += 64, ++k)
    {
        if (k == 10 || k == 12 || k == 200)
            b->target.pedalOrder = (k * 7) % 6;
        a->processChunk (ca, 1, 1, pos, 64);
        b->processChunk (cb, 1, 1, pos, 64);
    }
    EXPECT_EQ (ya, yb);
}

TEST (EngineAudio, StereoChainMatchesMonoChainWhenTheRackAddsNothing)
{
    // A running rack with both mixes at 0 adds exactly nothing: its two channels
    // must then equal the mono chain sample for sample.
    const auto in = sine (150.0, 0.5, 48000.0, 9600);
    auto mono = makeEngine (48000.0);
    Settings s;
    s.reverbOn = true;
    s.delayOn = true;
    s.reverbMix = 0.0;
    s.delayMix = 0.0;
    auto stereo = makeEngine (48000.0, s);
    std::vector<float> right;
    const auto expected = render (*mono, in);
    const auto left = render (*stereo, in, 64, 2, &right);
    EXPECT_EQ (left, expected);
    EXPECT_EQ (right, expected);
}

TEST (EngineAudio, OutputLevelIsAPlainGainAfterTheAmp)
{
    const auto in = sine (330.0, 0.3, 48000.0, 4800);
    Settings loud = direct(), quiet = direct();
    loud.output = 9.0;   // the built-in -9 dB cancels: unity
    quiet.output = -27.0;
    auto a = makeEngine (48000.0, loud), b = makeEngine (48000.0, quiet);
    const auto ya = render (*a, in), yb = render (*b, in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (yb[i], ya[i] * std::pow (10.0, -36.0 / 20.0), 1e-6 * (1.0 + std::abs (ya[i])));
}

TEST (EngineAudio, LongPiecesRunAsConsecutiveChunks)
{
    const auto in = sine (330.0, 0.3, 48000.0, 1000);
    auto a = makeEngine (48000.0), b = makeEngine (48000.0);
    const auto chunked = render (*a, in, 64);
    std::vector<float> whole (in);
    float* ch[] = { whole.data() };
    b->processChunk (ch, 1, 1, 0, (int) whole.size());
    EXPECT_EQ (whole, chunked);
}

TEST (EngineAudio, HowTheHostCutsTheBlocksLeavesEverySampleAsItIs)
{
    // The amplifier, cabinet and compressor loops run their stages some samples apart, with
    // their own filling and draining; any chunk length, 1 to 64, must give the same sound.
    Settings condenser;
    condenser.micType = 1;
    Settings dynamicOffAxis;
    dynamicOffAxis.micPosition = 0.3;
    Settings ribbonOffAxis;
    ribbonOffAxis.micType = 2;
    ribbonOffAxis.micPosition = 0.7;
    ribbonOffAxis.micDistance = 0.5;
    Settings torn;
    torn.cab = 4;
    Settings rack;
    rack.reverbOn = rack.delayOn = true;
    const struct
    {
        const char* name;
        Settings settings;
    } cases[] = { { "defaults", {} },
                  { "direct", direct() },
                  { "dynamic off axis", dynamicOffAxis },
                  { "condenser", condenser },
                  { "ribbon off axis", ribbonOffAxis },
                  { "torn", torn },
                  { "rack", rack } };

    const double rate = 48000.0;
    std::vector<float> in (24000, 0.0f);
    for (size_t i = 0; i < in.size() / 2; ++i)
    {
        const double t = (double) i / rate;
        in[i] = (float) (0.7 * std::exp (-4.0 * t) * (std::cos (2 * M_PI * 98.0 * t) + 0.3 * std::cos (2 * M_PI * 1318.0 * t)));
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto a = makeEngine (rate, c.settings), b = makeEngine (rate, c.settings);
        std::vector<float> right;
        const auto whole = render (*a, in, 64, 2, &right);

        std::vector<float> l (in), r (in.size(), 0.0f);
        float* ch[] = { l.data(), r.data() };
        const int lengths[] = { 1, 2, 3, 5, 9, 10, 11, 12, 17, 31, 63, 64 };
        for (size_t pos = 0, k = 0; pos < in.size(); ++k)
        {
            const int n = (int) std::min<size_t> ((size_t) lengths[k % std::size (lengths)], in.size() - pos);
            b->processChunk (ch, 1, 2, (int) pos, n);
            pos += (size_t) n;
        }
        // The power stage works its sag out afresh from its envelope at each chunk's start, which
        // may move the last bits of a sample; a stage out of step would be off by far more.
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_NEAR (l[i], whole[i], 1e-5f) << i;
            ASSERT_NEAR (r[i], right[i], 1e-5f) << i;
        }
    }
}

TEST (EngineAudio, PresenceLiftsTheHighsAndLeavesTheLows)
{
    // Presence narrows the power amp's negative feedback to the lows.
    const double rate = 48000.0;
    auto level = [&] (double presence, double freq)
    {
        Settings s = direct();
        s.drive = 0;
        s.presence = presence;
        auto e = makeEngine (rate, s);
        const auto y = render (*e, sine (freq, 0.05, rate, 24000));
        return db (amplitude (y, freq, rate, 12000, 24000));
    };
    EXPECT_NEAR (level (10.0, 150.0), level (0.0, 150.0), 1.0);
    EXPECT_GT (level (10.0, 6000.0) - level (0.0, 6000.0), 3.0);
}

TEST (EngineAudio, MasterRaisesTheLevelUntilThePowerStageSaturates)
{
    const double rate = 48000.0;
    double previous = -1e9;
    for (double master : { 1.0, 3.0, 5.0, 7.0 })
    {
        Settings s = direct();
        s.master = master;
        auto e = makeEngine (rate, s);
        const auto y = render (*e, sine (440.0, 0.1, rate, 24000));
        const double level = db (rms (y, 12000, 24000));
        EXPECT_GT (level, previous) << master;
        previous = level;
    }
    // The push-pull curve is normalised to 1 and the fixed output trim is -9 dB:
    // a fully driven amp stays below 0 dBFS at output 0 dB.
    Settings full = direct();
    full.master = 10.0;
    full.gain = 10.0;
    auto e = makeEngine (rate, full);
    const auto y = render (*e, sine (440.0, 1.0, rate, 24000));
    float peak = 0.0f;
    for (size_t i = 12000; i < y.size(); ++i)
        peak = std::max (peak, std::abs (y[i]));
    EXPECT_LT (peak, 1.0f);
    EXPECT_GT (peak, 0.1f);
}

TEST (EngineAudio, HardDrivenHighNoteKeepsAliasesFarDown)
{
    // Harmonics of 4135 Hz above the host Nyquist must not fold back into the band:
    // the 4x stages with anti-derivative anti-aliasing keep them far below the fundamental.
    const double rate = 48000.0, f0 = 4135.0;
    Settings s = direct();
    s.gain = 10.0;
    s.master = 6.0;
    auto e = makeEngine (rate, s);
    const auto y = render (*e, sine (f0, 0.5, rate, 48000));
    const size_t m = 32768, off = y.size() - m;
    auto windowed = [&] (double f)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < m; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) m);
            re += w * y[off + i] * std::cos (2.0 * M_PI * f * (double) i / rate);
            im += w * y[off + i] * std::sin (2.0 * M_PI * f * (double) i / rate);
        }
        return 4.0 * std::sqrt (re * re + im * im) / (double) m;
    };
    const double fundamental = windowed (f0);
    EXPECT_GT (windowed (3.0 * f0), fundamental * 0.05);   // really distorted
    for (int h = 7; h <= 20; ++h)
    {
        double folded = std::fmod (h * f0, rate);
        if (folded > rate / 2)
            folded = rate - folded;
        if (folded > 20000.0)
            continue;
        EXPECT_LT (db (windowed (folded) / fundamental), -100.0) << "harmonic " << h << " folded to " << folded;
    }
}

TEST (EngineAudio, PrepareClearsEveryStateSoSilenceIsExact)
{
    Settings all;
    all.compOn = all.chorusOn = all.fuzzOn = all.reverbOn = all.delayOn = true;
    all.gain = 10.0;
    auto e = makeEngine (48000.0, all);
    render (*e, sine (220.0, 0.8, 48000.0, 24000), 64, 2);
    for (double rate : { 96000.0, 44100.0 })
    {
        e->prepare (rate);
        e->snapTo (all);
        std::vector<float> right;
        const auto left = render (*e, std::vector<float> (4096, 0.0f), 64, 2, &right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], 0.0f) << rate << " " << i;
            ASSERT_EQ (right[i], 0.0f) << rate << " " << i;
        }
    }
}
