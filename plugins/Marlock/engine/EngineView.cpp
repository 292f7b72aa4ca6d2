/*
 * Gathers the engine's derived control values, the active lane's compressor readings, and the
 * chorus and delay line sizes into one View value, listed in View's field order.
 */
#include "engine/Engine.h"

namespace mk
{
Engine::View Engine::view() const noexcept
{
    // Only the active lane's pedals are reported; the other lanes do not appear in the view.
    const Lane& lane = lanes[activeLane];
    const rkamp::Comp& comp = lane.pedals.comp;
    return { inputGain,        driveDivider,       gainTaper,          driveVolumeTaper,
             masterTaper,      presencePole,       outputGain,         fuzzGain,
             fuzzLevel,        plateDecay,         delayTargetSamples, delayFeedback,
             reverbMixGain,    delayMixGain,       fuzzCore.driveGain(), fuzzCore.level(),
             comp.thresholdDb(), comp.weight(),    comp.staticMakeupDb(), comp.baseReleaseSeconds(),
             comp.peakFallPerSample(), lane.pedals.hostChorus.line.size(), lane.pedals.fourChorus.line.size(),
             rack.delay.lineSize() };
}
} // namespace mk
