// Loads each impulse-response file named on the command line through the loader the LOAD
// button uses, and prints a line per file: the path, the milliseconds the load took, OK or
// the loader's message, and the FNV-1a 64 hash of the loaded samples (16 hex digits) or "-"
// when the file was refused, separated by tabs. The hash runs over every channel in order,
// each as the floats the loader installed, their bytes in memory order: two files that give
// the same hash loaded the same samples. Run each file in its own process to see its peak
// memory (/usr/bin/time -v).
#include "engine/Engine.h"
#include "rkamp/irio/Irio.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
juce::String samplesHash (const rkamp::IrData& ir)
{
    std::vector<float> all;
    for (int c = 0; c < ir.buffer.getNumChannels(); ++c)
        all.insert (all.end(), ir.buffer.getReadPointer (c), ir.buffer.getReadPointer (c) + ir.buffer.getNumSamples());
    return juce::String::toHexString ((juce::int64) rkamp::irio::fnv1a64 (all.data(), all.size() * sizeof (float))).paddedLeft ('0', 16);
}
} // namespace

int main (int argc, char** argv)
{
    // The reference is measured once a process, before any load.
    const auto& reference = rkamp::irio::referenceFor<mk::Engine>();
    for (int i = 1; i < argc; ++i)
    {
        rkamp::IrData ir;
        const auto start = std::chrono::steady_clock::now();
        const auto result = rkamp::irio::fromFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]), ir, reference);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::printf ("%s\t%.1f\t%s\t%s\n", argv[i], took.count(), result.wasOk() ? "OK" : result.getErrorMessage().toRawUTF8(),
                     result.wasOk() ? samplesHash (ir).toRawUTF8() : "-");
        std::fflush (stdout);
    }
    return 0;
}
