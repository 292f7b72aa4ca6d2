#pragma once
// Shared checks of the fuzz targets: a broken invariant stops the run.

#include "rkamp/irio/Irio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz
{
inline void require (bool ok)
{
    if (! ok)
        __builtin_trap();
}

// The same, naming the target and the line of the check that failed.
inline void requireAt (bool ok, const char* target, int line)
{
    if (! ok)
    {
        std::fprintf (stderr, "%s: check at line %d failed\n", target, line);
        __builtin_trap();
    }
}

// A record that was accepted: sane shape, finite samples, bounded gains.
inline void checkRecord (const rkamp::IrData& ir)
{
    require (ir.isValid());
    require (ir.buffer.getNumChannels() == 1 || ir.buffer.getNumChannels() == 2);
    require (ir.sampleRate >= rkamp::irio::minRate && ir.sampleRate <= rkamp::irio::maxRate);
    require ((double) ir.buffer.getNumSamples() <= std::ceil (ir.sampleRate) + 1.0);
    require (ir.gainDb >= -24.0 && ir.gainDb <= 24.0);
    require (std::isfinite (ir.lawDb));
    for (int c = 0; c < ir.buffer.getNumChannels(); ++c)
        for (int i = 0; i < ir.buffer.getNumSamples(); ++i)
            require (std::isfinite (ir.buffer.getSample (c, i)));
}

// What is saved loads again, and saving what was loaded gives the same element.
inline void checkSaveLoad (const rkamp::IrData& ir)
{
    juce::XmlElement first ("STATE");
    rkamp::irio::toXml (ir, first);
    auto* e = first.getChildByName ("IR");
    require (e != nullptr);

    rkamp::IrData back;
    require (rkamp::irio::fromXml (*e, back).wasOk());
    checkRecord (back);

    juce::XmlElement second ("STATE");
    rkamp::irio::toXml (back, second);
    if (! second.isEquivalentTo (&first, false))
        fprintf (stderr, "%s\n%s\n", first.toString().toRawUTF8(), second.toString().toRawUTF8());
    require (second.isEquivalentTo (&first, false));
}
} // namespace fuzz
