#pragma once
// Shared checks of the fuzz targets: a broken invariant stops the run.

#include "rkamp/irio/Irio.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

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

// The file each input is written to, one a process, in memory where the system has it. The
// first call names it and has it removed at exit; make it before any other exit handler that
// should outlive it.
inline const juce::File& inputFile (const char* target)
{
    static const juce::File file = [target] {
        const juce::File shm ("/dev/shm");
        const auto dir = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        return dir.getChildFile ("marlock-" + juce::String (target) + "-" + juce::String ((int) getpid()));
    }();
    [[maybe_unused]] static const bool removed = [] { return std::atexit ([] { file.deleteFile(); }) == 0; }();
    return file;
}

// Replaces the file's bytes, as a writer would.
inline void writeInput (const juce::File& f, const void* data, size_t size)
{
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    require (fd >= 0);
    require (size == 0 || ::write (fd, data, size) == (ssize_t) size);
    ::close (fd);
}

// The loader's refusals of a file.
inline bool isFileRefusal (const juce::String& m)
{
    using namespace rkamp::irio::messages;
    return m == notAudio || m == badRate || m == noAudio || m == readFailed || m == silent || m == aLaw || m == muLaw
        || m == imaAdpcm || m == msAdpcm || m == gsm || m == compressed;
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
