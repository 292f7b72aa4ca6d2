// Loads each impulse-response file named on the command line through the loader the LOAD
// button uses, and prints a line per file: the path, the milliseconds the load took, and OK
// or the loader's message, separated by tabs. Run each file in its own process to see its
// peak memory (/usr/bin/time -v).
#include "engine/Engine.h"
#include "rkamp/irio/Irio.h"

#include <chrono>
#include <cstdio>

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
        std::printf ("%s\t%.1f\t%s\n", argv[i], took.count(), result.wasOk() ? "OK" : result.getErrorMessage().toRawUTF8());
        std::fflush (stdout);
    }
    return 0;
}
