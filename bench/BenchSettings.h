#pragma once
// The engine's settings record as a plain struct outside the engine's namespace, so a bench
// program can hand the same settings to this tree's engine and to a reference build of it.

// Every field of the settings record, with its type.
#define BENCH_SETTINGS_FIELDS(X)                                                                       \
    X (double, input) X (int, drive) X (double, cleanVolume) X (double, gain) X (double, driveTrim)     \
    X (double, driveVolume) X (double, treble) X (double, mid) X (double, bass) X (double, master)      \
    X (double, presence) X (int, cab) X (int, micType) X (int, speaker) X (double, micPosition)         \
    X (double, micDistance) X (double, output) X (bool, compOn) X (bool, chorusOn) X (bool, fuzzOn)     \
    X (bool, reverbOn) X (bool, delayOn) X (double, compSustain) X (double, compRelease)                \
    X (double, chorusSpeed) X (double, fuzz) X (double, fuzzVolume) X (double, reverbDecay)            \
    X (double, reverbMix) X (double, delayTime) X (double, delayRepeats) X (double, delayMix)           \
    X (int, loopOrder) X (int, pedalOrder) X (bool, rackOn) X (double, rackInput) X (double, rackOutput)

namespace benchset
{
struct Settings
{
#define BENCH_SETTINGS_MEMBER(type, name) type name {};
    BENCH_SETTINGS_FIELDS (BENCH_SETTINGS_MEMBER)
#undef BENCH_SETTINGS_MEMBER
};
} // namespace benchset
