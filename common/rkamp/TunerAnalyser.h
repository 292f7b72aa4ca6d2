#pragma once
// Chromatic tuner analysis on the processor's tuner ring: a YIN pitch detector,
// a note stabiliser, and the reading the tuner display shows and speaks.
// Message thread only; nothing here allocates except the spoken text.
//
// Opening: set the processor's tunerReset, then tunerOpen, read tunerWritten once and
// hand it to TunerAnalyser::open; TunerReading::open gives the text to speak at once.
// Every 40 Hz step: TunerAnalyser::analyse on the processor's tunerRing, tunerWritten and
// tunerRate, then TunerReading::update with the clock in milliseconds; speak `spoken`
// when it returns true.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace rkamp
{
// The processor's tuner ring.
constexpr int tunerRingSize = 8192;
// A copy is dropped when the writer may have lapped it: the ring less 16.
constexpr int tunerOverrunMargin = tunerRingSize - 16;
// Pitches accepted as notes, in hertz, both ends included.
constexpr float tunerLowestHz = 12.0f;
constexpr float tunerHighestHz = 1400.0f;

using TunerRing = std::array<float, tunerRingSize>;

// Analysis sizes for a pitch floor in hertz.
template <int FloorHz>
struct FloorRange;

template <>
struct FloorRange<12>
{
    static constexpr double lagDivisor = 11.28; // the lag bound is ceil(rate / 11.28) ...
    static constexpr int maxLag = 1127;         // ... and never more than this
    static constexpr int window = 2645;         // samples whose pitch is measured
};

// Letter of a MIDI note, sharps only, no octave.
struct TunerLetter
{
    char letter;
    bool sharp;
};
TunerLetter tunerLetter (int note) noexcept;

// The analysed reading and the note stabiliser, kept across tuner steps.
struct TunerAnalysis
{
    std::array<float, 3> history {}; // latest frequencies of the candidate, at hits mod 3
    int hits = 0;                    // readings of the candidate since it came or since a gap
    int candidate = -1000;           // MIDI note of the latest pitched reading
    int weight = 0;                  // summed weights of those readings
    bool gateOpen = false;           // level gate, with hysteresis
    bool locked = false;             // a note is shown; a changed note needs less confirmation
    std::uint64_t startCount = 0;    // ring count when the tuner opened
    std::uint64_t lastCount = 0;     // ring count at the last analysis
    std::uint64_t goodCount = 0;     // ring count when the shown note was last confirmed
    bool shown = false;
    int note = 0;                    // judged against A = 440 Hz
    float cents = 0.0f;              // -50 to 50
    float frequency = 0.0f;          // median of the latest readings
    float levelDb = -120.0f;         // level of the last analysed window
};

template <typename Range>
class TunerAnalyserT : public TunerAnalysis
{
public:
    static constexpr int maxLagBound = Range::maxLag;
    static constexpr int window = Range::window;

    TunerAnalyserT() noexcept;

    // Longest lag looked at, samples per analysis and analysis hop at ring rate fs.
    static int maxLagFor (double fs) noexcept;
    static int samplesFor (double fs) noexcept { return maxLagFor (fs) + window; }
    static int hopFor (double fs) noexcept;

    // Starts over at the ring count read right after the tuner opened.
    // The history of frequencies is kept.
    void open (std::uint64_t count) noexcept;

    // The analysis of one tuner step: when enough new samples arrived, copies the newest
    // of the ring, measures the level, detects the pitch and steadies the note.
    void analyse (const TunerRing& ring, const std::atomic<std::uint64_t>& written, double fs) noexcept;

    // YIN on `buffer` at rate fs with lags up to maxLag: true with `frequencyOut` set
    // when a pitch was found; false leaves it untouched.
    bool yin (double fs, int maxLag, float& frequencyOut) noexcept;

    // The samples of the current analysis, oldest first; the window is the newest part.
    std::array<float, maxLagBound + window> buffer {};
    // Per lag 1..maxLagBound (index 0 unused): YIN difference and its normalised form.
    std::array<float, maxLagBound + 1> difference {};
    std::array<float, maxLagBound + 1> normalised {};

private:
    void crossProducts (const float* x, int maxLag) noexcept;
    void steady (float f, int w, std::uint64_t e) noexcept;
    double refineByPhase (const float* x, double f, double fs) const noexcept;

    static constexpr int phaseBlock = 512;
    std::array<double, phaseBlock> hann {};
};

using TunerAnalyser = TunerAnalyserT<FloorRange<12>>;
extern template class TunerAnalyserT<FloorRange<12>>;

// What the tuner display shows, and the text it gives screen readers.
struct TunerReading
{
    static constexpr const char* noNote = "No note. Play a string.";

    int reference = 440;     // the A in hertz the display judges notes against
    bool shown = false;
    int note = 0;            // judged against `reference`
    float cents = 0.0f;      // -50 to 50
    float frequency = 0.0f;
    float levelDb = -120.0f;
    float needle = 0.0f;     // smoothed needle position in cents
    std::string spoken;      // the text last handed to screen readers
    double spokenAt = 0.0;   // clock in milliseconds when it was

    // Clears the reading on opening; the no-note text is spoken at once.
    void open (double nowMs);

    // The display step, run every tuner step: takes the analysis, moves the needle and
    // speaks a changed text at most once a second. True when `spoken` changed.
    bool update (const TunerAnalysis& analysis, double nowMs);

    // "A, in tune", "C sharp, 12 cents flat", ...
    static std::string describe (int note, float cents);
};
} // namespace rkamp
