#pragma once
// The whole amplifier signal chain as one plain object (no JUCE, no virtuals).

#include "engine/EngineCab.h"
#include "engine/EnginePedals.h"
#include "engine/EngineRack.h"
#include "engine/ValveCurves.h"
#include "rkamp/Curve.h"
#include "rkamp/HalfBand.h"
#include "rkamp/Isa.h"
#include "rkamp/ToneStack.h"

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

    // One pedal chain in one order with all its state. Copying a lane never allocates
    // as long as both lanes were sized by the same prepare.
    struct Lane
    {
        LanePedals pedals;
        rkamp::Upsampler4 up;
        float host[64] {};
        float in4[256] {};
        double out4[256] {};
        double compMix = 0.0;
        double chorusMix = 0.0;
        double fuzzMix = 0.0;
        double prevCompGain = 1.0;
        int order = 0;
    };

    // Microphone placement: three first-order sections {b0, b1, a1} and a level gain.
    struct MicPlace
    {
        double b0[3] { 1.0, 1.0, 1.0 };
        double b1[3] {};
        double a1[3] {};
        double gain = 1.0;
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
    int renderMode = 0;   // 0 full chain; 5 cabinet section only

    double getSampleRate() const noexcept { return sampleRate; }
    const Settings& getCurrent() const noexcept { return current; }

    // Read-only view of what derive and prepare computed (EngineView.cpp), for tests.
    struct View
    {
        double inputGain, driveDivider, gainTaper, driveVolumeTaper, masterTaper, presencePole, outputGain;
        double fuzzGain, fuzzLevel, plateDecay, delayTargetSamples, delayFeedback, reverbMixGain, delayMixGain;
        double fuzzCoreGain, fuzzCoreLevel;                       // what the fuzz core runs with
        double compThresholdDb, compWeight, compStaticMakeupDb;   // the active lane's compressor
        double compReleaseSeconds, compPeakFallPerSample;
        int chorusLineSize, chorusLineSize4, delayLineSize;
    };
    View view() const noexcept;

    // Cabinet and microphone design (no allocation).
    void buildSpeaker (int cab, int micType) noexcept;
    static MicPlace designMicPlace (int cab, int micType, double position, double distance, double sampleRate) noexcept;

    // Cabinet, microphone and speaker tables (EngineCab.h).
    static constexpr const auto& cabFilters = cabtables::cabFilters;
    static constexpr const auto& micFilters = cabtables::micFilters;
    static constexpr const auto& speakerFilters = cabtables::speakerFilters;
    static constexpr const auto& speakerTrimDb = cabtables::speakerTrimDb;
    static constexpr const auto& micRefHz = cabtables::micRefHz;
    static constexpr const auto& micRefPower = cabtables::micRefPower;

private:
    // ---- instruction-set levels (EngineLevels.cpp)
    static void chooseKernelLevels();
    static rkamp::isa::Timings timeKernels();

    // ---- lifecycle and control path (Engine.cpp)
    void glide() noexcept;
    void derive() noexcept;
    void deriveMappings() noexcept;
    void buildStack (const Settings& s) noexcept;
    void snapState() noexcept;
    static Settings sanitised (const Settings& s) noexcept;

    // ---- pedals (EnginePedals.cpp)
    void preparePedals (Lane& lane);
    void derivePedals (Lane& lane) noexcept;
    void runHostPedals (Lane& lane, int n) noexcept;
    void runFourTimes (Lane& lane, int n) noexcept;   // upsampler and the pedals at 4x

    // ---- amplifier (EngineAmp.cpp)
    struct PowerRun;
    template <rkamp::isa::Level L, typename Sink, typename Beside>
    void preampInto (const double* in, int n4, Sink& sink, Beside&& beside) noexcept;
    template <rkamp::isa::Level L, typename Sink>
    void preampWithIdleComp (const double* in, int n4, Sink& sink) noexcept;
    // Each compiled for every instruction set (rkamp/Isa.h).
    RKAMP_ISA_MEMBERS (runPreamp, (const double* in, int n4))
    RKAMP_ISA_MEMBERS (runPreampAndPowerAmp, (const double* in, int n))   // mono chain without the rack
    RKAMP_ISA_MEMBERS (runPowerAmp, (const double* in, int n))   // channel 0, n host samples, into its output
    RKAMP_ISA_MEMBERS (runPowerAmpStereo, (const double* in, const double* wetLeft, const double* wetRight, int n))   // both channels side by side
    void clearAmpState() noexcept;

    // The detectors of a switched-off compressor on the active lane, left for later in the chunk:
    // the preamp runs their recursion inside its loop; runIdleComp runs what is still left.
    rkamp::Comp* idleComp = nullptr;
    bool mayDeferComp = false;
    double idleCompIn[64] {};
    void runIdleComp (int n) noexcept;

    // ---- rack (EngineRack.cpp)
    void prepareRack();
    void clearRack() noexcept;
    void snapRack() noexcept;
    void startDelayReset() noexcept;
    void jumpDelayTime() noexcept;
    void followRackControls() noexcept;   // the units take the chunk's decay, time and feedback
    double runRack (bool unitsLive, int n) noexcept;   // returns the wet peak before the output level
    void runRackIdle (int n) noexcept;

    // ---- cabinet (EngineCab.cpp)
    void prepareCab();
    void clearCab() noexcept;
    RKAMP_ISA_MEMBERS (runCabinet, (int channel, float* samples, int n, bool reference))

    // rates
    double sampleRate = 48000.0, rate4 = 192000.0, period4 = 1.0 / 192000.0;
    bool prepared = false;

    // settings
    Settings current, built;
    double glideCoefficient = 1.0 - 0.9355069850316178;   // replaced by prepare

    // valve curves, solved at build time and shared by every engine
    const rkamp::Curve& v1 = valve::curves[valve::v1];
    const rkamp::Curve& v2 = valve::curves[valve::v2];
    const rkamp::Curve& v3 = valve::curves[valve::v3];
    const rkamp::Curve& v4 = valve::curves[valve::v4];
    const rkamp::Curve& power = valve::curves[valve::power];

    // tone stack
    rkamp::ToneStack stack;

    // pedal lanes
    Lane lanes[2];
    int activeLane = 0;
    static constexpr int laneIdle = 1073741824;
    int laneFade = laneIdle;
    int preRollLength = 2880, crossfadeLength = 3840;
    double pedalStep = 1.0 / 480.0, fuzzStep = 1.0 / 1920.0;
    rkamp::FuzzCore fuzzCore;   // shared by both lanes
    static constexpr double fuzzParams[11] = { 20, 80, 14, 50, 1.1, 0.6, 0.04, 0.6, 5500, 16, 1 };

    // preamp
    double inputPole = 0.0, dividerPole = 0.0, gridPole = 0.0, couplingPole = 0.0, driveLowPole = 0.0;
    double blendStep = 1.0 / 1920.0;
    double channelBlend = 1.0;
    struct Preamp
    {
        double inLow = 0.0;
        rkamp::AdaaState s1, s2, s3, s4;
        double cleanHp = 0.0, cleanPrev = 0.0;
        double divLow = 0.0;
        double vc = 0.0;
        double grid = 0.0;
        double driveHp = 0.0, drivePrev = 0.0;
        double driveLow = 0.0;
    } pre;

    // power amp, per channel with the resamplers around it and the cabinet state
    double envAttack = 0.0, envRelease = 0.0, powerHpPole = 0.0, powerLpPole = 0.0;
    struct Channel
    {
        rkamp::AdaaState curve;
        double env = 0.0;
        double hp = 0.0, hpPrev = 0.0;
        double low = 0.0;
        double feedback = 0.0;
        rkamp::Upsampler4 wetUp;
        rkamp::Decimator4 outDown;
        CabChannel cab;
        float out[64] {};
    } chans[2];
    bool channelOneSeeded = false;

    // cabinet
    CabFilters cabCoeffs;
    double dcPole = 0.0;
    double speakerWeight[3] { 1.0, 0.0, 0.0 };
    double speakerWeightAt[64][4] {};   // per sample of the chunk, one lane per speaker (lane 3 is 0)
    double speakerStep = 1.0 / 1440.0;
    int builtCab = -1, builtMic = -1;
    bool dynamicPath = false;
    double dynamicBlend = 0.0, dynamicBlendPrev = 0.0;
    bool dynamicBlendMoved = false;
    MicPlace placeNew, placeOld;
    bool placeFade = false;
    int placeCab = -1, placeMic = -1;
    double placePos = -1.0, placeDist = -1.0;

    // rack
    RackUnits rack;
    rkamp::Decimator4 rackDown;
    bool rackActive = false;
    double rackRamp = 1.0, reverbRamp = 0.0, delayRamp = 0.0, loopRamp = 0.0;
    double rackRampStep = 1.0 / 480.0, loopRampStep = 1.0 / 960.0;
    struct GainRamp
    {
        double gain = 1.0, target = 1.0, step = 0.0;
        int remaining = 0;
    } rackInGain, rackOutGain;
    int rackRampLength = 960;
    double plateAhead[2][64] {};     // the plate's outputs for the chunk, taken before its inputs
    bool plateAheadWanted = false, plateAheadReady = false;
    double delayAhead[2][64] {};     // the same for the delay's reads
    bool delayAheadReady = false;

    // chunk buffers
    double dry[256] {};
    double wet[2][64] {};
    double wet4[2][256] {};

    // derived values, and the settings they were derived from
    Settings derivedFrom;
    bool derivedValid = false;
    double inputGain = 1.0, driveDivider = 0.0, gainTaper = 0.1, driveVolumeTaper = 0.1, masterTaper = 0.0;
    double presencePole = 0.0, outputGain = 1.0, fuzzGain = 1.0, fuzzLevel = 0.0;
    double plateDecay = 0.54, delayTargetSamples = 1.0, delayFeedback = 0.34;
    double reverbMixGain = 0.3, delayMixGain = 0.3;
};
} // namespace mk
