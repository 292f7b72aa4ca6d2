// Pedal lanes: the pedals before the fuzz at the host rate, the fuzz and the pedals after it at 4x.
#include "engine/Engine.h"

#include <algorithm>

namespace mk
{
namespace
{
enum
{
    compressor = 0,
    chorus = 1,
    fuzz = 2
};

// Moves a pedal mix one step toward its switch.
inline double stepMix (double m, bool on, double step) noexcept
{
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
    p.fourChorus.prepare (rate4);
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
    for (int pedal : pedalOrders[lane.order])
    {
        if (pedal == fuzz)
            break;
        if (pedal == compressor)
        {
            const bool on = current.compOn;
            double in[64], gain[64];
            std::copy (x, x + n, in);
            if (lane.compMix > 0.0 || on)
            {
                p.comp.gainsFor (in, gain, n);
                for (int i = 0; i < n; ++i)
                {
                    lane.compMix = stepMix (lane.compMix, on, pedalStep);
                    const double v = in[i];
                    x[i] = (float) (v + (gain[i] * v - v) * lane.compMix);
                }
            }
            else if (mayDeferComp)
            {
                std::copy (in, in + n, idleCompIn);
                idleComp = &p.comp;
            }
            else
            {
                p.comp.gainsFor (in, nullptr, n);
            }
        }
        else
        {
            const bool on = current.chorusOn;
            if (lane.chorusMix > 0.0 || on)
            {
                for (int i = 0; i < n; ++i)
                {
                    lane.chorusMix = stepMix (lane.chorusMix, on, pedalStep);
                    x[i] = (float) p.hostChorus.process (x[i], lane.chorusMix);
                }
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    p.hostChorus.feed (x[i]);
            }
        }
    }
}

void Engine::runFourTimesPedals (Lane& lane, int n) noexcept
{
    LanePedals& p = lane.pedals;
    const int* order = pedalOrders[lane.order];
    int later[2];
    int numLater = 0;
    for (int k = 0, seen = 0; k < 3; ++k)
    {
        if (seen)
            later[numLater++] = order[k];
        if (order[k] == fuzz)
            seen = 1;
    }

    const bool fuzzOn = current.fuzzOn, chorusOn = current.chorusOn, compOn = current.compOn;
    const bool compLive = lane.compMix > 0.0 || compOn;

    // The fuzz first over the whole chunk (nothing after it feeds back into it); switched off
    // and faded out it passes the samples through.
    if (lane.fuzzMix == 0.0 && ! fuzzOn)
    {
        std::copy (lane.in4, lane.in4 + 4 * n, lane.out4);
    }
    else
    {
        for (int j = 0; j < 4 * n; ++j)
        {
            lane.fuzzMix = stepMix (lane.fuzzMix, fuzzOn, fuzzStep);
            const double v = lane.in4[j];
            if (lane.fuzzMix > 0.0)
                lane.out4[j] = v + (fuzzCore.run (p.fuzz, v) - v) * lane.fuzzMix;
            else
                lane.out4[j] = v;
        }
    }

    for (int t = 0; t < n && numLater > 0; ++t)
    {
        double* y = lane.out4 + 4 * t;
        for (int j = 0; j < numLater; ++j)
        {
            if (later[j] == chorus)
            {
                lane.chorusMix = stepMix (lane.chorusMix, chorusOn, pedalStep);
                if (lane.chorusMix > 0.0 || chorusOn)
                {
                    for (int k = 0; k < 4; ++k)
                        y[k] = p.fourChorus.process (y[k], lane.chorusMix);
                }
                else
                {
                    for (int k = 0; k < 4; ++k)
                        p.fourChorus.feed (y[k]);
                }
            }
            else
            {
                const double mean = (y[0] + y[1] + y[2] + y[3]) * 0.25;
                if (compLive)
                {
                    lane.compMix = stepMix (lane.compMix, compOn, pedalStep);
                    const double g = p.comp.gainFor (mean);
                    const double prev = lane.prevCompGain;
                    for (int k = 0; k < 4; ++k)
                    {
                        const double gk = prev + (g - prev) * (k + 1) * 0.25;
                        y[k] += (gk * y[k] - y[k]) * lane.compMix;
                    }
                    lane.prevCompGain = g;
                }
                else
                {
                    lane.prevCompGain = p.comp.gainFor (mean);
                }
            }
        }
    }

    if (lane.fuzzMix == 0.0 && ! fuzzOn)
        p.fuzz = {};
}
} // namespace mk
