#pragma once
// The engine's output end at the host rate: Torn cone, speaker chains, cabinet and
// microphone sections, microphone placement, DC blocker and output gain.

#include "rkamp/Biquad.h"
#include "rkamp/torn/Cone.h"

namespace mk
{
// Three first-order sections {b0, b1, a1} (off-axis, proximity, open-back) and a gain.
struct MicPlaceSet
{
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };
    Section sections[3];
    double gain = 1.0;
};

class CabinetStage
{
public:
    static constexpr int maxChunk = 64;
    static constexpr int numChannels = 2;

    // Six rows per cabinet 0..3, applied in order.
    static constexpr rkamp::FilterRow cabFilters[4][6] = {
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { { 1, 85, 0.8, 0 }, { 3, 110, 1.2, 2 }, { 3, 2400, 1.5, 3 }, { 3, 4200, 3.0, -5 }, { 2, 5200, 0.9, 0 }, { 2, 7000, 0.6, 0 } },
        { { 1, 75, 0.8, 0 }, { 3, 120, 1.0, 3 }, { 3, 2000, 1.2, 2.5 }, { 3, 3600, 2.5, -4 }, { 2, 4800, 1.0, 0 }, { 2, 6500, 0.6, 0 } },
        { { 1, 65, 1.0, 0 }, { 3, 105, 1.0, 5 }, { 3, 1600, 1.0, -2 }, { 3, 2800, 1.4, 3 }, { 2, 4600, 1.1, 0 }, { 2, 6000, 0.6, 0 } },
    };

    // Rows 0-2 dynamic, 3-5 the dynamic microphone's second path, 6-8 ribbon, 9-11 condenser.
    static constexpr rkamp::FilterRow micFilters[12] = {
        { 3, 5000, 1.2, 3 }, { 3, 200, 0.8, -1 }, { 0, 0, 0, 0 },
        { 5, 2500, 0.8, -6 }, { 3, 300, 0.8, 1.5 }, { 0, 0, 0, 0 },
        { 4, 150, 0.8, 3 }, { 5, 3000, 0.8, -4 }, { 2, 9000, 0.7, 0 },
        { 4, 80, 1.0, 7 }, { 3, 5030, 0.3, -1 }, { 5, 7650, 1.0, 3.1 },
    };

    // Four rows per speaker: Green, Cream, Black.
    static constexpr rkamp::FilterRow speakerFilters[3][4] = {
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { { 4, 40, 0.41, 3.5 }, { 3, 2300, 1.38, -2.9 }, { 3, 5800, 3.22, 0.8 }, { 5, 3600, 0.8, 5.4 } },
        { { 4, 180, 0.76, -3.3 }, { 3, 2700, 1.23, 3.2 }, { 3, 4900, 1.84, 3.5 }, { 0, 0, 0, 0 } },
    };
    static constexpr double speakerTrimDb[3] = { 0.0, 0.2, -0.5 };

    // Loudness weights that the placement gain keeps constant.
    static constexpr double micRefHz[16] = { 50, 71, 101, 143, 203, 288, 409, 580,
                                             823, 1168, 1657, 2351, 3336, 4733, 6716, 9529 };
    static constexpr double micRefPower[16] = { 0.0003422, 0.008674, 0.04611, 0.128, 0.3254, 0.3162, 0.6591, 0.6971,
                                                1.0, 0.8813, 0.7082, 0.4246, 0.1722, 0.04467, 0.0091, 0.0002227 };

    // Placement for a cabinet, microphone, position (0..1) and distance (0..1). Pure.
    static MicPlaceSet designMicPlace (int cab, int micType, double position, double distance, double sampleRate) noexcept;

    CabinetStage() noexcept;

    // Designs the speaker chains for the host rate and clears every state.
    void prepare (double hostRate) noexcept;

    // Designs the cabinet and microphone sections; states are kept.
    void buildSpeaker (int cab, int micType) noexcept;

    // Start of a chunk: rebuilds on a cabinet or microphone change, moves the dynamic
    // blend and redesigns the placement when its inputs moved.
    void glide (int cab, int micType, double position, double distance) noexcept;

    // Direct build: every blend, weight and placement at its end value.
    void snap (int cab, int micType, int speaker, double position, double distance) noexcept;

    // Steps the speaker weights over the n samples of a chunk (shared by both channels).
    void stepWeights (int cab, int speaker, int n) noexcept;

    // Runs channel ch in place over n samples. The reference render stops after the
    // placement (no DC blocker, no output gain).
    void process (int ch, float* samples, int n, bool reference, double outputGain) noexcept;

    // The second channel takes the first channel's complete state.
    void seedSecondChannel() noexcept { channels[1] = channels[0]; }

    int builtCab() const noexcept { return builtPair[0]; }
    int builtMic() const noexcept { return builtPair[1]; }
    bool dynamicPathActive() const noexcept { return dynamicPath; }
    const double* weights() const noexcept { return weight; }
    const MicPlaceSet& placement() const noexcept { return placeNow; }

private:
    struct Channel
    {
        rkamp::BiquadState speaker[3][4];
        rkamp::BiquadState cab[6];
        rkamp::BiquadState mic[3];
        rkamp::BiquadState dyn[3];
        double placeX1[3] {}, placeY1[3] {};
        double dcIn = 0.0, dcOut = 0.0;
        torn::Cone cone;
    };

    void flush (Channel& c) noexcept;

    double fs = 48000.0;
    double dcR = 0.0;

    rkamp::BiquadCoeffs speakerSections[3][4];
    double speakerTrim[3] { 1.0, 1.0, 1.0 };
    double weight[3] { 1.0, 0.0, 0.0 };
    double weightStep = 1.0 / (0.03 * 48000.0);
    double weightAt[3][maxChunk] {};

    rkamp::BiquadCoeffs cabSections[6];
    rkamp::BiquadCoeffs micSections[3];
    rkamp::BiquadCoeffs dynSections[3];
    bool dynamicPath = false;
    int builtPair[2] { -1, -1 };

    double blendPrev = 0.0, blendTarget = 0.0;
    bool blendMoved = false;

    MicPlaceSet placeNow, placeOld;
    bool placeFade = false;
    int placeKeyCab = -1, placeKeyMic = -1;
    double placeKeyPosition = -1.0, placeKeyDistance = -1.0;

    Channel channels[numChannels];
};
} // namespace mk
