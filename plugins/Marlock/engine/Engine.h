#pragma once
// The whole amplifier signal chain as one plain object (no JUCE, no virtuals).

#include <array>
#include <cstdint>

namespace mk
{
class Engine
{
public:
    // Every control value the engine reads. Knobs are on the 0..10 scale.
    struct Settings
    {
        double input = 0.0;        // dB, -24..24
        int drive = 1;             // 1 drive channel, 0 clean channel
        double cleanVolume = 5.0;
        double gain = 5.0;
        double driveTrim = 5.0;    // no parameter: always 5
        double driveVolume = 5.0;
        double treble = 5.0;
        double mid = 5.0;
        double bass = 5.0;
        double master = 4.0;
        double presence = 5.0;
        int cab = 1;               // 0 Direct, 1 1x12 Open, 2 2x12 Open, 3 4x12 Closed, 4 Torn
        int micType = 0;           // 0 Dynamic, 1 Condenser, 2 Ribbon
        int speaker = 0;           // 0 Green, 1 Cream, 2 Black
        double micPosition = 0.0;  // 0..1
        double micDistance = 0.0;  // 0..1
        double output = 0.0;       // dB, -36..12
        bool compOn = false;
        bool chorusOn = false;
        bool fuzzOn = false;
        bool reverbOn = false;
        bool delayOn = false;
        double compSustain = 5.0;
        double compRelease = 5.0;
        double chorusSpeed = 3.0;
        double fuzz = 7.0;
        double fuzzVolume = 6.0;
        double reverbDecay = 5.0;
        double reverbMix = 3.0;
        double delayTime = 5.0;
        double delayRepeats = 4.0;
        double delayMix = 3.0;
        int loopOrder = 0;         // 0 Reverb into Delay, 1 Delay into Reverb
        int pedalOrder = 0;        // row of pedalOrders
        bool rackOn = true;
        double rackInput = 0.0;    // dB, -12..12
        double rackOutput = 0.0;   // dB, -12..12
    };

    // Pedal codes: 0 compressor, 1 chorus, 2 fuzz; first pedal first in the signal.
    static constexpr int pedalOrders[6][3] = { { 0, 1, 2 }, { 1, 0, 2 }, { 0, 2, 1 },
                                               { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };

    struct Needle
    {
        double position = 0.0;
        double velocity = 0.0;
        double step = 1.0 / 48000.0;
    };

    // The processor's dry path: the input delayed by the reported latency.
    struct BypassRing
    {
        float left[6] {};
        float right[6] {};
        int write = 0;
    };

    Engine();
    ~Engine();
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    void prepare (double hostSampleRate);
    void snapTo (const Settings& s);

    // Runs one chunk of 1..64 samples in place on channels[c][offset .. offset + n).
    void processChunk (float* const* channels, int numIn, int numOut, int offset, int n) noexcept;

    Settings target;
    bool delayResetRequest = false;
    Needle rackNeedle;
    BypassRing bypassRing;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    double sampleRate = 48000.0;
    Settings current, built;
};
} // namespace mk
