/*
 * Tracks the pitch of a ring of samples that another thread writes and counts through an atomic
 * counter. analyse waits for a hop of new samples, copies the newest stretch of the ring and
 * measures its level against a gate with hysteresis. It then runs yin: crossProducts gives the
 * correlation per lag, yin turns it into the normalised YIN difference, picks a lag and refines
 * it, and refineByPhase refines high notes further. steady accepts a note only after enough
 * weighted readings of it and shows the median frequency. TunerReading re-judges that result
 * against its own reference, smooths the needle and limits how often the spoken text changes.
 */
#include "TunerAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rkamp
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
// yin takes the first lag whose normalised difference falls below this.
constexpr float yinThreshold = 0.15f;
constexpr int lagBlock = 16; // lags whose cross products are summed side by side
} // namespace

TunerLetter tunerLetter (int note) noexcept
{
    static constexpr char letters[12] = { 'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B' };
    static constexpr bool sharps[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
    // The double modulo maps negative notes into 0..11: note -1 gives 11, which is B.
    const int i = ((note % 12) + 12) % 12;
    return { letters[i], sharps[i] };
}

template <typename Range>
TunerAnalyserT<Range>::TunerAnalyserT() noexcept
{
    // Hann weights sampled at the centres of the samples.
    for (int i = 0; i < phaseBlock; ++i)
        hann[(size_t) i] = 0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / phaseBlock);
}

template <typename Range>
int TunerAnalyserT<Range>::maxLagFor (double fs) noexcept
{
    // At 48000 Hz the ceiling is 4256, so the bound of 1127 applies. Only rates up to about 12700
    // Hz fall under the bound.
    const double lag = std::ceil (fs / Range::lagDivisor);
    if (! (lag > 0.0)) // also a rate that is not a number
        return 0;
    return lag < (double) maxLagBound ? (int) lag : maxLagBound;
}

template <typename Range>
int TunerAnalyserT<Range>::hopFor (double fs) noexcept
{
    const double hop = 0.02 * fs;
    // A 20 ms hop, 960 samples at 48000 Hz. The 1e9 cap keeps the cast to int in range.
    return hop > 1.0 ? (int) std::min (std::floor (hop), 1.0e9) : 1;
}

template <typename Range>
void TunerAnalyserT<Range>::open (std::uint64_t count) noexcept
{
    hits = 0;
    candidate = -1000;
    weight = 0;
    gateOpen = false;
    locked = false;
    startCount = lastCount = goodCount = count;
    shown = false;
    note = 0;
    cents = 0.0f;
    frequency = 0.0f;
    levelDb = -120.0f;
}

template <typename Range>
void TunerAnalyserT<Range>::analyse (const TunerRing& ring, const std::atomic<std::uint64_t>& written, double fs) noexcept
{
    const int maxLag = maxLagFor (fs);
    const int n = maxLag + window;
    const auto hop = (std::uint64_t) hopFor (fs);

    const std::uint64_t e = written.load (std::memory_order_acquire);
    // Waits until a whole analysis has arrived since opening and a hop has passed since the last
    // analysis.
    if (e < startCount + (std::uint64_t) n || e < lastCount + hop)
        return;

    // The reading's weight is the number of hops since the last analysis, from 1 to 8. For
    // example, 2000 new samples with a 960-sample hop give 2.
    const int w = (int) std::min<std::uint64_t> (std::max<std::uint64_t> ((e - lastCount) / hop, 1), 8);
    lastCount = e;

    // Copy the newest n samples, oldest first; the ring may wrap once inside them.
    const std::uint64_t end = written.load (std::memory_order_acquire);
    if (end < (std::uint64_t) n)
        return;
    // Example: n = 1127 + 2645 = 3772 and end = 10000 give first = 6228. The head takes 1964
    // samples up to the ring's end, and the remaining 1808 come from its start.
    const auto first = (size_t) ((end - (std::uint64_t) n) % tunerRingSize);
    const size_t head = std::min ((size_t) n, (size_t) tunerRingSize - first);
    std::memcpy (buffer.data(), ring.data() + first, head * sizeof (float));
    std::memcpy (buffer.data() + head, ring.data(), ((size_t) n - head) * sizeof (float));
    // The count is read again after the copy: if the writer has moved more than the margin past
    // the oldest copied sample, the copy is dropped.
    if (written.load (std::memory_order_acquire) - end + (std::uint64_t) n > (std::uint64_t) tunerOverrunMargin)
        return; // the writer may have overwritten what was being copied

    const float* x = buffer.data() + maxLag;
    double sum = 0.0;
    for (int i = 0; i < window; ++i)
        sum += (double) x[i] * (double) x[i];
    const float mean = (float) (sum / window);
    // Mean square in decibels; the 1e-12 keeps silence away from log10 (0).
    levelDb = 10.0f * std::log10 (mean + 1e-12f);
    // Hysteresis: the gate opens at -55 dB and closes only below -61 dB.
    gateOpen = levelDb >= (gateOpen ? -61.0f : -55.0f);

    float f = 0.0f;
    if (gateOpen && yin (fs, maxLag, f) && f >= tunerLowestHz && f <= tunerHighestHz)
    {
        steady (f, w, e);
        return;
    }
    // Any reading with no accepted pitch resets the candidate's count, so confirmation needs
    // readings in a row.
    hits = 0;
    weight = 0;
    if (shown && (double) (e - goodCount) > 0.52 * fs - 1621.0)
        shown = locked = false;
}

template <typename Range>
void TunerAnalyserT<Range>::steady (float f, int w, std::uint64_t e) noexcept
{
    // Nearest MIDI note: 450 Hz gives 69.39, which rounds to 69 (A).
    const int n = (int) std::lround (12.0f * std::log2 (f / 440.0f) + 69.0f);
    if (n != candidate)
    {
        // A new candidate waits for confirmation; the shown note stays meanwhile.
        candidate = n;
        hits = 1;
        weight = 1;
        history[0] = f;
        return;
    }
    weight += w;
    history[(size_t) (hits % 3)] = f;
    ++hits;
    // A locked tuner confirms a note at weight 2; otherwise it needs weight 5.
    if (weight < (locked ? 2 : 5))
        return;

    // Median of the latest readings: the only one, the larger of two, the middle of three.
    const float h0 = history[0], h1 = history[1], h2 = history[2];
    const float m = hits == 1 ? h0
                  : hits == 2 ? std::max (h0, h1)
                              : std::max (std::min (h0, h1), std::min (std::max (h0, h1), h2));
    note = n;
    frequency = m;
    // Cents from the rounded note, limited to ±50.
    cents = std::clamp (100.0f * (12.0f * std::log2 (m / 440.0f) + 69.0f - (float) n), -50.0f, 50.0f);
    shown = locked = true;
    goodCount = e;
}

template <typename Range>
void TunerAnalyserT<Range>::crossProducts (const float* x, int maxLag) noexcept
{
    // r(t) = sum of x(i) x(i - t), summed in single precision in order of i for every lag.
    // Sixteen lags run side by side, each in its own accumulator, so the sums vectorise
    // across lags while each lag keeps its order.
    int t0 = 1;
    // Whole blocks of 16 lags while they fit, then single lags. With maxLag 1127, the blocks cover
    // lags 1..1120 and the tail covers 1121..1127.
    for (; t0 + lagBlock - 1 <= maxLag; t0 += lagBlock)
    {
        float acc[lagBlock] = {};
        // acc[j] holds lag t0 + 15 - j, so q[j] rises through memory as j rises.
        const float* p = x - t0 - (lagBlock - 1); // p[i + j] = x(i - (t0 + 15 - j))
        for (int i = 0; i < window; ++i)
        {
            const float xi = x[i];
            const float* q = p + i;
            for (int j = 0; j < lagBlock; ++j)
                acc[j] += xi * q[j];
        }
        for (int j = 0; j < lagBlock; ++j)
            difference[(size_t) (t0 + lagBlock - 1 - j)] = acc[j];
    }
    for (int t = t0; t <= maxLag; ++t)
    {
        float acc = 0.0f;
        for (int i = 0; i < window; ++i)
            acc += x[i] * x[i - t];
        difference[(size_t) t] = acc;
    }
}

template <typename Range>
bool TunerAnalyserT<Range>::yin (double fs, int maxLag, float& frequencyOut) noexcept
{
    maxLag = std::min (maxLag, maxLagBound);
    const float* x = buffer.data() + std::max (maxLag, 0);
    double e0 = 0.0;
    for (int i = 0; i < window; ++i)
        e0 += (double) x[i] * (double) x[i];
    // The shortest lag searched is 90% of the period at 1400 Hz, at least 2. At 48000 Hz it is 30.
    const int lagMin = std::max (2, (int) std::floor (fs / 1400.0 * 0.9));
    if (maxLag <= 0)
        return false;

    crossProducts (x, maxLag); // r(t), kept in `difference` until d(t) replaces it
    double shifted = e0;       // energy of the window moved back by t
    double total = 0.0;
    for (int t = 1; t <= maxLag; ++t)
    {
        // Keeps the energy of x[-t .. window-1-t] up to date: each step adds the sample that
        // enters and drops x[window - t].
        shifted += (double) x[-t] * (double) x[-t] - (double) x[window - t] * (double) x[window - t];
        // d(t) = e0 + shifted - 2 r(t), clamped at zero, which also turns NaN into 0.
        double d = e0 + shifted - 2.0 * (double) difference[(size_t) t];
        if (! (d > 0.0))
            d = 0.0;
        difference[(size_t) t] = (float) d;
        total += d;
        // The cumulative mean normalised difference t·d / sum(d). It is 1 while the running sum is
        // still tiny.
        normalised[(size_t) t] = total > 1e-20 ? (float) (t * d / total) : 1.0f;
    }

    if (maxLag <= lagMin)
        return false;
    int t = lagMin;
    while (t < maxLag && ! (normalised[(size_t) t] < yinThreshold))
        ++t;
    if (t >= maxLag)
        return false;
    // From the first lag below the threshold, moves on to the bottom of that dip.
    while (t + 1 < maxLag && normalised[(size_t) (t + 1)] < normalised[(size_t) t])
        ++t;

    // Period refined on a cosine through the difference at t - 1, t and t + 1.
    double period = t;
    const double a = difference[(size_t) (t - 1)], b = difference[(size_t) t], c = difference[(size_t) (t + 1)];
    const double g = a + c - 2.0 * b;
    // Refines only when the three points curve upward. Three rounds solve for a cosine whose
    // period depends on delta, and the shift is limited to one lag.
    if (g > 1e-12)
    {
        double delta = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            const double w = twoPi / (t + delta);
            delta = std::atan2 ((1.0 - std::cos (w)) * (a - c) / std::sin (w), g) / w;
        }
        period = t + std::clamp (delta, -1.0, 1.0);
    }
    double f = fs / period;
    // Only pitches of 300 Hz and above get the phase refinement.
    if (f >= 300.0)
        f = refineByPhase (x, f, fs);
    frequencyOut = (float) f;
    return true;
}

template <typename Range>
double TunerAnalyserT<Range>::refineByPhase (const float* x, double f, double fs) const noexcept
{
    // Phase advance between the last two blocks of 512 samples of the window.
    static_assert (window - 2 * phaseBlock == 1621, "the blocks start at 1621 and 2133");
    // w0 is the estimate in radians per sample. Each Hann-windowed block is correlated against it
    // to get one phase.
    const double w0 = twoPi * f / fs;
    const float* first = x + window - 2 * phaseBlock;
    const float* second = x + window - phaseBlock;
    double re1 = 0.0, im1 = 0.0, re2 = 0.0, im2 = 0.0;
    for (int i = 0; i < phaseBlock; ++i)
    {
        const double c = hann[(size_t) i] * std::cos (w0 * i);
        const double s = hann[(size_t) i] * std::sin (w0 * i);
        re1 += c * first[i];
        im1 -= s * first[i];
        re2 += c * second[i];
        im2 -= s * second[i];
    }
    // The phase advance between the blocks, less the advance the estimate predicts, wrapped to
    // [-π, π) on the next line.
    double d = std::atan2 (im2, re2) - std::atan2 (im1, re1) - phaseBlock * w0;
    d -= twoPi * std::floor ((d + twoPi / 2.0) / twoPi);
    const double f1 = f + fs * d / (twoPi * phaseBlock);
    // A correction is kept only when it moves the frequency by less than 2%.
    return std::abs (f1 - f) < 0.02 * f ? f1 : f;
}

template class TunerAnalyserT<FloorRange<12>>;

void TunerReading::open (double nowMs)
{
    shown = false;
    note = 0;
    cents = 0.0f;
    frequency = 0.0f;
    levelDb = -120.0f;
    needle = 0.0f;
    spoken = noNote;
    spokenAt = nowMs;
}

bool TunerReading::update (const TunerAnalysis& analysis, double nowMs)
{
    levelDb = analysis.levelDb;
    cents = analysis.cents;
    frequency = analysis.frequency;
    note = analysis.note;
    shown = analysis.shown;
    float target = 0.0f;
    if (shown)
    {
        // The analysis is judged against 440 Hz, so notes are recomputed only for another
        // reference. For example, at reference 442, 442 Hz is note 69 with 0 cents.
        if (frequency > 0.0f && reference != 440)
        {
            const double g = 12.0 * std::log2 ((double) frequency / reference) + 69.0;
            note = (int) std::lround (g);
            cents = (float) std::clamp (100.0 * (g - note), -50.0, 50.0);
        }
        target = cents;
    }
    // The needle moves 40% of the remaining distance each step: from 0 toward 10 it goes 4, then
    // 7.6. It snaps to the target within 0.05 cents.
    needle += 0.4f * (target - needle);
    if (std::abs (target - needle) < 0.05f)
        needle = target;

    std::string text = shown ? describe (note, cents) : std::string (noNote);
    // The text is spoken only when it changed and at least 1000 ms have passed since the last one.
    if (text == spoken || nowMs - spokenAt < 1000.0)
        return false;
    spoken = std::move (text);
    spokenAt = nowMs;
    return true;
}

std::string TunerReading::describe (int note, float cents)
{
    const auto name = tunerLetter (note);
    std::string text (1, name.letter);
    if (name.sharp)
        text += " sharp";
    text += ", ";
    // 2.5 rounds to 2, which is in tune; 3.5 rounds to 4, which gives "4 cents sharp".
    const int r = (int) std::nearbyint (cents); // halves to even
    if (r >= -3 && r <= 3)
        return text + "in tune";
    return text + std::to_string (std::abs (r)) + (r < 0 ? " cents flat" : " cents sharp");
}
} // namespace rkamp
