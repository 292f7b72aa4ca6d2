// Pedal lanes: the pedals before the fuzz at the host rate, the fuzz and the pedals after it at 4x.
#include "engine/Engine.h"

#include <algorithm>

namespace mk
{
namespace
{
// Pedal ids as they appear in the rows of pedalOrders; runFourTimes reads three entries per row,
// and each row lists the pedals in the order they process the signal.
enum
{
    compressor = 0,
    chorus = 1,
    fuzz = 2
};

// Moves a pedal mix one step toward its switch.
inline double stepMix (double m, bool on, double step) noexcept
{
    // The result is clamped to [0, 1]. With a step of 0.05, a mix of 0.98 that is on goes to 1.0,
    // and a mix of 0.03 that is off goes to 0.0. A fade therefore lands exactly on its ends, which
    // lets the == 0.0 tests elsewhere fire.
    if (on)
        return m + step < 1.0 ? m + step : 1.0;
    return m - step > 0.0 ? m - step : 0.0;
}
} // namespace

void Engine::preparePedals (Lane& lane)
{
    fuzzCore.prepare (sampleRate, fuzzParams);
    LanePedals& p = lane.pedals;
    p.comp.prepare (sampleRate);
    p.hostChorus.prepare (sampleRate);
    // This chorus runs on the 4x samples after the fuzz, so it is prepared at rate4, while
    // hostChorus is prepared at the host rate.
    p.fourChorus.prepare (rate4);
    // Each lane's fuzz recursion starts from empty state.
    p.fuzz = {};
}

void Engine::derivePedals (Lane& lane) noexcept
{
    fuzzCore.setGains (fuzzGain, fuzzLevel);
    LanePedals& p = lane.pedals;
    p.comp.setSustain (current.compSustain);
    p.comp.setRelease (current.compRelease);
    p.hostChorus.setSpeed (current.chorusSpeed);
    p.fourChorus.setSpeed (current.chorusSpeed);
}

void Engine::runHostPedals (Lane& lane, int n) noexcept
{
    LanePedals& p = lane.pedals;
    float* x = lane.host;
    // Only the pedals ahead of the fuzz run here at the host rate; the fuzz and everything after
    // it run at 4x in runFourTimes.
    for (int pedal : pedalOrders[lane.order])
    {
        if (pedal == fuzz)
            break;
        if (pedal == compressor)
        {
            const bool on = current.compOn;
            // These are fixed 64-sample buffers, so n must not exceed 64.
            double in[64], gain[64];
            std::copy (x, x + n, in);
            // Processing runs while the switch is on or while the mix is still fading out after it
            // was switched off.
            if (lane.compMix > 0.0 || on)
            {
                p.comp.gainsFor (in, gain, n);
                for (int i = 0; i < n; ++i)
                {
                    // The mix steps once per sample, so a switch fades in or out over about
                    // 1/pedalStep samples. The output blends the dry sample v with the gained
                    // sample gain*v.
                    lane.compMix = stepMix (lane.compMix, on, pedalStep);
                    const double v = in[i];
                    x[i] = (float) (v + (gain[i] * v - v) * lane.compMix);
                }
            }
            else if (mayDeferComp)
            {
                // When the pedal is off and fully faded, its input is stashed in idleCompIn and
                // idleComp is pointed at this compressor, instead of being run here.
                std::copy (in, in + n, idleCompIn);
                idleComp = &p.comp;
            }
            else
            {
                // When deferral is not allowed, the compressor still runs on the input with no
                // gain buffer, so its state keeps following the signal while it is bypassed.
                p.comp.gainsFor (in, nullptr, n);
            }
        }
        else
        {
            const bool on = current.chorusOn;
            if (lane.chorusMix > 0.0 || on)
            {
                double delays[64];
                p.hostChorus.sweep (delays, n);
                for (int i = 0; i < n; ++i)
                {
                    lane.chorusMix = stepMix (lane.chorusMix, on, pedalStep);
                    x[i] = (float) p.hostChorus.processAt (x[i], delays[i], lane.chorusMix);
                }
            }
            else
            {
                // When the chorus is off and faded, its delay line is still fed, so switching it
                // on finds recent audio in the line.
                for (int i = 0; i < n; ++i)
                    p.hostChorus.feed (x[i]);
            }
        }
    }
}

void Engine::runFourTimes (Lane& lane, int n) noexcept
{
    LanePedals& p = lane.pedals;
    const int* order = pedalOrders[lane.order];
    int later[2];
    int numLater = 0;
    // This collects the pedals that follow the fuzz. For example, order {0, 2, 1} gives later =
    // {1}, and order {2, 0, 1} gives later = {0, 1}.
    for (int k = 0, seen = 0; k < 3; ++k)
    {
        if (seen)
            later[numLater++] = order[k];
        if (order[k] == fuzz)
            seen = 1;
    }

    const bool fuzzOn = current.fuzzOn, chorusOn = current.chorusOn, compOn = current.compOn;
    // Whether the compressor is live is decided once per chunk, from the mix at the chunk's start.
    const bool compLive = lane.compMix > 0.0 || compOn;

    // The upsampler and the fuzz first over the whole chunk (nothing after them feeds back into
    // them); switched off and faded out the fuzz passes the samples through.
    if (lane.fuzzMix == 0.0 && ! fuzzOn)
    {
        // With the fuzz off and faded, the chunk is upsampled as a block and passed through
        // unchanged.
        lane.up.processBlock (lane.host, lane.in4, n);
        std::copy (lane.in4, lane.in4 + 4 * n, lane.out4);
    }
    else
    {
        // The fuzz is one long recursion; the upsampler that feeds it and the rack's plate and
        // delay reads, which for this chunk do not depend on it, run in the same loop and fill
        // its waits.
        const bool withPlate = plateAheadWanted;
        // The request covers one chunk only and is cleared as soon as it is taken.
        plateAheadWanted = false;
        bool withDelay = false;
        if (withPlate)
        {
            rack.plate.startAhead (n);
            withDelay = rack.delay.canRunAhead (n);
            if (withDelay)
                rack.delay.startAhead();
        }
        // A local copy of the upsampler is stepped in the loop and written back after the flush.
        rkamp::Upsampler4 up = lane.up;
        for (int t = 0; t < n; ++t)
        {
            double in4[4];
            up.process ((double) lane.host[t], in4);
            // The four 4x steps of host sample t interleave work: k == 0 starts plate sample t, k
            // == 1 and k == 2 run its two halves, and k == 3 reads delay sample t when the delay
            // runs ahead.
            for (int j = 4 * t, k = 0; k < 4; ++j, ++k)
            {
                lane.fuzzMix = stepMix (lane.fuzzMix, fuzzOn, fuzzStep);
                const double v = (float) in4[k];
                // At zero mix fuzzCore.run is skipped, so the fuzz state does not advance while
                // faded out.
                if (lane.fuzzMix > 0.0)
                    lane.out4[j] = v + (fuzzCore.run (p.fuzz, v) - v) * lane.fuzzMix;
                else
                    lane.out4[j] = v;
                // The plate's sample in three parts between the fuzz's, so that the processor
                // sees the fuzz's next step while it runs them.
                if (withPlate && k == 0)
                    rack.plate.aheadFront (t, plateAhead[0][t], plateAhead[1][t]);
                else if (withPlate && k < 3)
                    rack.plate.aheadHalf (k - 1);
                else if (withDelay)
                    rack.delay.ahead (t, delayAhead[0][t], delayAhead[1][t]);
            }
        }
        up.flush();
        lane.up = up;
        // These flags tell runRack that this chunk's plate and delay reads are already filled, so
        // it does not compute them again.
        plateAheadReady = withPlate;
        delayAheadReady = withDelay;
    }

    // Each host sample t covers four 4x samples, y[0..3].
    for (int t = 0; t < n && numLater > 0; ++t)
    {
        double* y = lane.out4 + 4 * t;
        for (int j = 0; j < numLater; ++j)
        {
            if (later[j] == chorus)
            {
                // The chorus mix steps once per host sample, not once per 4x sample, so its fade
                // lasts as many host samples as it does in runHostPedals.
                lane.chorusMix = stepMix (lane.chorusMix, chorusOn, pedalStep);
                if (lane.chorusMix > 0.0 || chorusOn)
                {
                    double delays[4];
                    p.fourChorus.sweep (delays, 4);
                    for (int k = 0; k < 4; ++k)
                        y[k] = p.fourChorus.processAt (y[k], delays[k], lane.chorusMix);
                }
                else
                {
                    for (int k = 0; k < 4; ++k)
                        p.fourChorus.feed (y[k]);
                }
            }
            else
            {
                // After the fuzz, the compressor is driven once per host sample by the mean of its
                // four 4x samples.
                const double mean = (y[0] + y[1] + y[2] + y[3]) * 0.25;
                if (compLive)
                {
                    lane.compMix = stepMix (lane.compMix, compOn, pedalStep);
                    const double g = p.comp.gainFor (mean);
                    const double prev = lane.prevCompGain;
                    for (int k = 0; k < 4; ++k)
                    {
                        // The gain is interpolated linearly across the four samples and reaches g
                        // at k = 3. For example, prev 1.0 and g 0.6 give 0.9, 0.8, 0.7 and 0.6.
                        const double gk = prev + (g - prev) * (k + 1) * 0.25;
                        y[k] += (gk * y[k] - y[k]) * lane.compMix;
                    }
                    lane.prevCompGain = g;
                }
                else
                {
                    // While idle, the compressor still runs and its gain is recorded, so the ramp
                    // starts from the current gain when the pedal switches on.
                    lane.prevCompGain = p.comp.gainFor (mean);
                }
            }
        }
    }

    // Once the fuzz is off and faded, its state is cleared at the end of the chunk.
    if (lane.fuzzMix == 0.0 && ! fuzzOn)
        p.fuzz = {};
}
} // namespace mk
