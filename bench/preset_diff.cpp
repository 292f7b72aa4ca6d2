// A one-off check that an engine change keeps the sound: every factory preset rendered by this
// tree's engine and by the reference build's (MARLOCK_BENCH_REFERENCE) on one fixed input, at 48
// and 96 kHz. Prints each preset's largest output difference in dB relative to the peak of that
// render, and the largest of all.
#include "BenchBuilds.h"
#include "BenchSignal.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cstdio>

namespace
{
benchset::Settings plain (const mk::Engine::Settings& s)
{
    benchset::Settings b;
#define BENCH_COPY_PLAIN(type, name) b.name = s.name;
    BENCH_SETTINGS_FIELDS (BENCH_COPY_PLAIN)
#undef BENCH_COPY_PLAIN
    return b;
}
} // namespace

int main()
{
    if (! benchbuilds::haveReference)
    {
        std::fprintf (stderr, "preset_diff needs a reference build (configure with MARLOCK_BENCH_REFERENCE)\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    MarlockProcessor processor;
    double worst = -HUGE_VAL;
    std::printf ("%-10s %-20s %12s %12s\n", "folder", "preset", "48k_dB", "96k_dB");
    for (const auto& preset : MarlockProcessor::factoryLibrary())
    {
        if (! processor.loadFactoryPreset (preset.folder, preset.name))
            return 1;
        const benchset::Settings s = plain (processor.readSettings());
        double db[2];
        int k = 0;
        for (double rate : { 48000.0, 96000.0 })
        {
            // Four seconds of single notes and chords from the low E up, each left to ring.
            const auto input = benchsignal::pluckedNotes (rate, 4.0, { 82.4, 110.0, 146.8, 196.0, 246.9, 329.6, 659.3 },
                                                          0.5, 0.6, 0.5);
            db[k] = benchbuilds::differenceDb (s, rate, input);
            worst = std::max (worst, db[k++]);
        }
        std::printf ("%-10s %-20s %12.1f %12.1f\n", preset.folder.toRawUTF8(), preset.name.toRawUTF8(), db[0], db[1]);
    }
    std::printf ("largest difference over %d presets: %.1f dB relative to each render's peak\n",
                 (int) MarlockProcessor::factoryLibrary().size(), worst);
    return 0;
}
