// Speed of the engine: seconds of audio rendered per CPU second (realtime multiples) for a few
// settings at 48 and 96 kHz, in 64-sample chunks: with the kernels' levels as the process chose
// them (auto), with each instruction-set level forced on every kernel, and auto against the best
// of those. When built with a reference tree (MARLOCK_BENCH_REFERENCE), the reference build runs
// in the same process, taking turns with this one, and the ratio of auto to it is printed.
//
//   engine_bench                       speed table (best of several repetitions)
//   engine_bench --repeats R --seconds S --case NAME --rate HZ
//   engine_bench --profile NAME HZ S   renders S seconds with this build only (for callgrind or perf)
//   engine_bench --jitter              worst and median chunk time over 10 s of decaying notes
//   engine_bench --compare             largest output difference from the reference build per case
#include "BenchBuilds.h"
#include "BenchSignal.h"
#include "rkamp/Isa.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
using benchbuilds::Build;
using benchbuilds::haveReference;
using benchbuilds::referenceBuild;
using benchbuilds::thisBuild;

struct Case
{
    const char* name;
    int channels;   // input and output channels
    void (*set) (benchset::Settings&);
};

const Case cases[] = {
    { "defaultsMono", 1, [] (benchset::Settings&) {} },
    // The amplifier without cabinet colouring: where the valve chain's own time goes.
    { "directMono", 1, [] (benchset::Settings& s) { s.cab = 0; } },
    { "defaultsStereo", 2, [] (benchset::Settings&) {} },
    // Reverb and delay on: the chain runs two channels from the rack on.
    { "rackStereo", 2, [] (benchset::Settings& s) { s.reverbOn = s.delayOn = true; } },
    // Every pedal and the rack on.
    { "allEffectsStereo", 2,
      [] (benchset::Settings& s) { s.compOn = s.chorusOn = s.fuzzOn = s.reverbOn = s.delayOn = s.rackOn = true; } },
};

double monotonicSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

const Case* findCase (const std::string& name)
{
    for (const Case& c : cases)
        if (name == c.name)
            return &c;
    return nullptr;
}

benchset::Settings settingsOf (const Build& b, const Case& c)
{
    benchset::Settings s = b.defaults();
    c.set (s);
    return s;
}

// One build running one case on a looped second of notes.
// One build running one case over the same notes each time, from a freshly prepared engine.
struct Player
{
    const Build& build;
    const Case& c;
    double rate;
    void* renderer;
    std::vector<float> source, left, right;
    std::vector<double> best;   // least time seen for each chunk

    Player (const Build& b, const Case& cs, double r, double seconds)
        : build (b), c (cs), rate (r), renderer (b.create (settingsOf (b, cs), r)),
          source (benchsignal::pluckedNotes (r, 1.0, { 110.0, 164.8 }, 0.5, 0.4, 0.3)), left (64), right (64),
          best ((size_t) std::max (1, (int) (seconds * r / 64.0)), 1e30)
    {
    }
    ~Player() { build.destroy (renderer); }

    // Renders every chunk once more, keeping each chunk's least time.
    void play()
    {
        build.restart (renderer, settingsOf (build, c), rate);
        float* ch[] = { left.data(), right.data() };
        size_t pos = 0;
        for (double& b : best)
        {
            if (pos + 64 > source.size())
                pos = 0;
            std::copy (source.begin() + (long) pos, source.begin() + (long) pos + 64, left.begin());
            std::copy (source.begin() + (long) pos, source.begin() + (long) pos + 64, right.begin());
            pos += 64;
            const double t0 = monotonicSeconds();
            build.render (renderer, ch, c.channels, c.channels, 64);
            b = std::min (b, monotonicSeconds() - t0);
        }
    }

    // Seconds of audio per second of the least disturbed time of every chunk.
    double realtime() const
    {
        double sum = 0.0;
        for (double b : best)
            sum += b;
        return (double) best.size() * 64.0 / rate / sum;
    }
};

// The levels the automatic choice took, and the columns of the speed table: the automatic
// choice, then every level the processor has forced on every kernel.
struct Column
{
    const char* name;
    rkamp::isa::Levels levels;
};

std::vector<Column> levelColumns()
{
    using rkamp::isa::Level;
    const double t0 = monotonicSeconds();
    thisBuild.destroy (thisBuild.create (thisBuild.defaults(), 48000.0));   // the first engine chooses
    const double ms = 1e3 * (monotonicSeconds() - t0);
    std::vector<Column> columns { { "auto", rkamp::isa::levels() } };
    if (rkamp::isa::origin() == rkamp::isa::Origin::measured)
        std::printf ("levels measured (first engine made in %.1f ms):", ms);
    else
        std::printf ("levels forced:");
    for (int k = 0; k < rkamp::isa::kernelCount; ++k)
        std::printf (" %s=%s", rkamp::isa::name ((rkamp::isa::Kernel) k), rkamp::isa::name (columns[0].levels[(size_t) k]));
    std::printf ("\n");
    for (int l = 0; l <= (int) rkamp::isa::supported(); ++l)
    {
        Column c { rkamp::isa::name ((Level) l), {} };
        c.levels.fill ((Level) l);
        columns.push_back (c);
    }
    return columns;
}

// On a shared machine other load only slows a chunk down, so each chunk's least time over the
// repetitions is its undisturbed cost. The columns (and the reference build) take turns, in a
// rotating order, so slow spells of the machine fall on each alike.
int speedTable (int repeats, double seconds, const std::string& onlyCase, double onlyRate)
{
    const std::vector<Column> columns = levelColumns();
    std::printf ("%-18s %6s", "case", "rate");
    for (const Column& c : columns)
        std::printf (" %9s", c.name);
    std::printf (" %9s", "auto/best");
    if (haveReference)
        std::printf (" %11s %7s", "reference", "ratio");
    std::printf ("\n");
    for (const Case& c : cases)
    {
        if (! onlyCase.empty() && onlyCase != c.name)
            continue;
        for (double rate : { 48000.0, 96000.0 })
        {
            if (onlyRate > 0.0 && rate != onlyRate)
                continue;
            std::vector<std::unique_ptr<Player>> mine;
            for (size_t k = 0; k < columns.size(); ++k)
                mine.push_back (std::make_unique<Player> (thisBuild, c, rate, seconds));
            Player ref (referenceBuild, c, rate, seconds);
            const size_t turns = mine.size() + (haveReference ? 1 : 0);
            for (int r = 0; r < repeats; ++r)
                for (size_t t = 0; t < turns; ++t)
                {
                    const size_t k = (t + (size_t) r) % turns;
                    if (k < mine.size())
                    {
                        rkamp::isa::use (columns[k].levels);
                        mine[k]->play();
                    }
                    else
                    {
                        ref.play();
                    }
                }
            rkamp::isa::use (columns[0].levels);
            std::printf ("%-18s %6.0f", c.name, rate);
            double best = 0.0;
            for (const auto& p : mine)
            {
                std::printf (" %9.1f", p->realtime());
                best = std::max (best, p->realtime());
            }
            std::printf (" %9.3f", mine[0]->realtime() / best);
            if (haveReference)
                std::printf (" %11.1f %7.2f", ref.realtime(), mine[0]->realtime() / ref.realtime());
            std::printf ("\n");
            std::fflush (stdout);
        }
    }
    return 0;
}

int profile (const std::string& name, double rate, double seconds)
{
    const Case* c = findCase (name);
    if (c == nullptr)
    {
        std::fprintf (stderr, "unknown case %s\n", name.c_str());
        return 2;
    }
    Player p (thisBuild, *c, rate, seconds);
    p.play();
    std::printf ("%s %.0f Hz: %.1f x realtime\n", c->name, rate, p.realtime());
    return 0;
}

// Every chunk's time over 10 s of notes that decay into silence, the best of several runs of the
// same audio per chunk (so interruptions drop out), then the worst chunk against the median.
int jitter (int repeats)
{
    std::printf ("%-18s %6s %12s %12s %8s\n", "case", "rate", "median_us", "worst_us", "ratio");
    for (const char* name : { "defaultsMono", "allEffectsStereo" })
        for (double rate : { 48000.0, 96000.0 })
        {
            const Case& c = *findCase (name);
            const std::vector<float> notes =
                benchsignal::pluckedNotes (rate, 10.0, { 82.4, 110.0, 146.8, 196.0 }, 1.5, 0.25, 0.5);
            const int chunks = (int) (notes.size() / 64);
            std::vector<double> best ((size_t) chunks, 1e30);
            void* r = thisBuild.create (settingsOf (thisBuild, c), rate);
            std::vector<float> left (64), right (64);
            float* ch[] = { left.data(), right.data() };
            for (int rep = 0; rep < repeats; ++rep)
            {
                thisBuild.restart (r, settingsOf (thisBuild, c), rate);
                for (int k = 0; k < chunks; ++k)
                {
                    std::copy (notes.begin() + 64 * k, notes.begin() + 64 * (k + 1), left.begin());
                    std::copy (left.begin(), left.end(), right.begin());
                    const double t0 = monotonicSeconds();
                    thisBuild.render (r, ch, c.channels, c.channels, 64);
                    best[(size_t) k] = std::min (best[(size_t) k], monotonicSeconds() - t0);
                }
            }
            thisBuild.destroy (r);
            std::vector<double> sorted = best;
            std::nth_element (sorted.begin(), sorted.begin() + chunks / 2, sorted.end());
            const double median = sorted[(size_t) chunks / 2];
            const double worst = *std::max_element (best.begin(), best.end());
            std::printf ("%-18s %6.0f %12.2f %12.2f %8.2f\n", name, rate, median * 1e6, worst * 1e6, worst / median);
        }
    return 0;
}
// Every case rendered by both builds on the same notes: the largest output difference.
int compare()
{
    if (! haveReference)
    {
        std::fprintf (stderr, "--compare needs a reference build (MARLOCK_BENCH_REFERENCE)\n");
        return 2;
    }
    std::printf ("%-18s %6s %16s\n", "case", "rate", "difference_dB");
    for (const Case& c : cases)
        for (double rate : { 48000.0, 96000.0 })
        {
            const std::vector<float> notes = benchsignal::pluckedNotes (rate, 4.0, { 82.4, 196.0, 329.6 }, 1.0, 0.5, 0.5);
            std::printf ("%-18s %6.0f %16.1f\n", c.name, rate, benchbuilds::differenceDb (settingsOf (thisBuild, c), rate, notes));
        }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    int repeats = 15;
    double seconds = 1.0, onlyRate = 0.0;
    std::string onlyCase;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string(); };
        if (a == "--profile" && i + 3 < argc)
        {
            const std::string name = argv[i + 1];
            return profile (name, std::atof (argv[i + 2]), std::atof (argv[i + 3]));
        }
        if (a == "--jitter")
            return jitter (repeats);
        if (a == "--compare")
            return compare();
        if (a == "--repeats")
            repeats = std::max (1, std::atoi (next().c_str()));
        else if (a == "--seconds")
            seconds = std::max (0.01, std::atof (next().c_str()));
        else if (a == "--case")
            onlyCase = next();
        else if (a == "--rate")
            onlyRate = std::atof (next().c_str());
        else
        {
            std::fprintf (stderr, "usage: %s [--repeats R] [--seconds S] [--case NAME] [--rate HZ] | --jitter | --compare | --profile NAME HZ SECONDS\n", argv[0]);
            return 2;
        }
    }
    return speedTable (repeats, seconds, onlyCase, onlyRate);
}
