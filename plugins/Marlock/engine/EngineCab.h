#pragma once
// Cabinet, speaker and microphone section: tables, shared coefficients and per-channel state.

#include "rkamp/Biquad.h"
#include "rkamp/torn/Cone.h"

namespace mk
{
namespace cabtables
{
// Six rows {type, Hz, Q or slope, dB} per cabinet 0..3, applied in order.
inline constexpr rkamp::FilterRow cabFilters[4][6] = {
    { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    { { 1, 85, 0.8, 0 }, { 3, 110, 1.2, 2 }, { 3, 2400, 1.5, 3 }, { 3, 4200, 3.0, -5 }, { 2, 5200, 0.9, 0 }, { 2, 7000, 0.6, 0 } },
    { { 1, 75, 0.8, 0 }, { 3, 120, 1.0, 3 }, { 3, 2000, 1.2, 2.5 }, { 3, 3600, 2.5, -4 }, { 2, 4800, 1.0, 0 }, { 2, 6500, 0.6, 0 } },
    { { 1, 65, 1.0, 0 }, { 3, 105, 1.0, 5 }, { 3, 1600, 1.0, -2 }, { 3, 2800, 1.4, 3 }, { 2, 4600, 1.1, 0 }, { 2, 6000, 0.6, 0 } },
};

// Rows 0-2 dynamic, 3-5 the dynamic microphone's second path, 6-8 ribbon, 9-11 condenser.
inline constexpr rkamp::FilterRow micFilters[12] = {
    { 3, 5000, 1.2, 3 }, { 3, 200, 0.8, -1 }, { 0, 0, 0, 0 },
    { 5, 2500, 0.8, -6 }, { 3, 300, 0.8, 1.5 }, { 0, 0, 0, 0 },
    { 4, 150, 0.8, 3 }, { 5, 3000, 0.8, -4 }, { 2, 9000, 0.7, 0 },
    { 4, 80, 1.0, 7 }, { 3, 5030, 0.3, -1 }, { 5, 7650, 1.0, 3.1 },
};

// Four rows per speaker: Green, Cream, Black, and each speaker's trim.
inline constexpr rkamp::FilterRow speakerFilters[3][4] = {
    { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    { { 4, 40, 0.41, 3.5 }, { 3, 2300, 1.38, -2.9 }, { 3, 5800, 3.22, 0.8 }, { 5, 3600, 0.8, 5.4 } },
    { { 4, 180, 0.76, -3.3 }, { 3, 2700, 1.23, 3.2 }, { 3, 4900, 1.84, 3.5 }, { 0, 0, 0, 0 } },
};
inline constexpr double speakerTrimDb[3] = { 0.0, 0.2, -0.5 };

// Loudness weighting that the microphone placement keeps constant.
inline constexpr double micRefHz[16] = { 50, 71, 101, 143, 203, 288, 409, 580,
                                         823, 1168, 1657, 2351, 3336, 4733, 6716, 9529 };
inline constexpr double micRefPower[16] = { 0.0003422, 0.008674, 0.04611, 0.128, 0.3254, 0.3162, 0.6591, 0.6971,
                                            1.0, 0.8813, 0.7082, 0.4246, 0.1722, 0.04467, 0.0091, 0.0002227 };
} // namespace cabtables

// The three speaker chains side by side, so they run as the lanes of one vector: element
// [row][k] belongs to section `row` of speaker k; lane 3 is an identity section.
struct SpeakerLanes
{
    double b0[4][4] {}, b1[4][4] {}, b2[4][4] {}, a1[4][4] {}, a2[4][4] {};
};

// Filters shared by both channels.
struct CabFilters
{
    SpeakerLanes speaker;
    double speakerTrim[4] { 1.0, 1.0, 1.0, 0.0 };
    rkamp::BiquadCoeffs cab[6];
    rkamp::BiquadCoeffs mic[3];
    rkamp::BiquadCoeffs dyn[3];   // the dynamic microphone's second path
};

// State of one output channel's cabinet section.
struct CabChannel
{
    double speakerS1[4][4] {}, speakerS2[4][4] {};   // [row][speaker], as SpeakerLanes
    rkamp::BiquadState cab[6];
    rkamp::BiquadState mic[3];
    rkamp::BiquadState dyn[3];
    double placeX1[3] {}, placeY1[3] {};
    double dcX1 = 0.0, dcY1 = 0.0;   // 8 Hz DC blocker
    torn::Cone cone;
};
} // namespace mk
