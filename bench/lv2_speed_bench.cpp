// The built LV2 plug-in played through lilv, as a host runs it (128-sample blocks, one input,
// two outputs), beside the bare engine on the same settings, notes and channels, in one process
// and alternating. Prints both realtime multiples and their ratio: what the processor around the
// engine costs.
//
//   lv2_speed_bench [--repeats R] [--seconds S] [--case defaultsMono|allEffects] [--rate HZ] [--lv2 BUNDLE_DIR]
#include "BenchBuilds.h"
#include "BenchSignal.h"
#include "Lv2TestHost.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Both players use this block length for the size of their fixed buffers, for each run or render
// and for the time figure in BestTimes.
constexpr int block = 128;

double monotonicSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Case
{
    const char* name;
    // The same ids drive both sides: engineSettings maps them to fields, and Lv2Player::open sends
    // them as patch sets named uri:id. For the two outputs to match, any id added here must be
    // handled in both places.
    std::vector<const char*> switchedOn;   // parameter ids set to 1 (the rest at their defaults)
};

const Case cases[] = {
    { "defaultsMono", {} },
    { "allEffects", { "compOn", "chorusOn", "fuzzOn", "reverbOn", "delayOn", "rackOn" } },
};

benchset::Settings engineSettings (const Case& c)
{
    benchset::Settings s = benchbuilds::thisBuild.defaults();
    // Ids that match no field are ignored here, while the LV2 side still receives them.
    for (const std::string id : c.switchedOn)
    {
        if (id == "compOn") s.compOn = true;
        if (id == "chorusOn") s.chorusOn = true;
        if (id == "fuzzOn") s.fuzzOn = true;
        if (id == "reverbOn") s.reverbOn = true;
        if (id == "delayOn") s.delayOn = true;
        if (id == "rackOn") s.rackOn = true;
    }
    return s;
}

// Per-block least time over the repetitions, as engine_bench keeps it.
struct BestTimes
{
    std::vector<double> best;
    double rate;

    // Each slot starts at 1e30, so the first keep always replaces it and every later repetition
    // can only lower it.
    BestTimes (size_t blocks, double r) : best (blocks, 1e30), rate (r) {}
    void keep (size_t k, double seconds) { best[k] = std::min (best[k], seconds); }
    double realtime() const
    {
        double sum = 0.0;
        for (double b : best)
            sum += b;
        // The result is audio seconds divided by compute seconds. For example, 375 blocks of 128
        // at 48000 Hz make 1.0 s of audio, and a sum of 0.01 s gives 100 times real time.
        return (double) best.size() * block / rate / sum;
    }
};

class Lv2Player
{
public:
    Lv2Player (LilvWorld* w, const LilvPlugin* p, const std::string& u, double r)
        : world (w), plugin (p), uri (u), rate (r),
          host (testing_support::Lv2Features::Shape { testing_support::plainLv2Options (block) })
    {
    }

    ~Lv2Player() { close(); }

    // A fresh instance with the case's switches sent in its first block, then `warm` samples of
    // silence (untimed), so each repetition starts from the same state.
    bool open (const Case& c, int warm)
    {
        // Each call frees the previous instance first, so every repetition runs on a new instance
        // and none carries state from the last.
        close();
        instance = lilv_plugin_instantiate (plugin, rate, host.get());
        if (instance == nullptr)
            return false;
        // Ports are connected by symbol. A symbol the plug-in lacks is skipped without notice, so
        // a renamed port would leave its buffer unconnected. The buffers are members whose
        // addresses go to the instance, so a Lv2Player must not be copied or moved while an
        // instance is open.
        connect ("audio_in_1", in);
        connect ("audio_out_1", outL);
        connect ("audio_out_2", outR);
        connect ("in", atomIn.data());
        connect ("out", atomOut.data());
        connect ("latency", &latency);
        connect ("freeWheeling", &freeWheeling);
        connect ("enabled", &enabled);
        lilv_instance_activate (instance);

        {
            // The writer's scope ends before the first lilv_instance_run, so the switches reach
            // the plug-in in the first warm-up block, and hostBetweenBlocks empties the sequence
            // after it.
            testing_support::Lv2PatchWriter patch (host, atomIn);
            for (const char* id : c.switchedOn)
                patch.set (uri + ":" + id, 1.0f);
        }
        atomOut.offer (host.urids);
        std::fill (in, in + block, 0.0f);
        // With warm = 0.5 × 48000 = 24000, this runs 188 blocks (done = 0, 128, …, 23936),
        // slightly more than `warm` samples.
        for (int done = 0; done < warm; done += block)
        {
            lilv_instance_run (instance, (uint32_t) block);
            hostBetweenBlocks();
        }
        return true;
    }

    float* input() { return in; }
    const float* left() const { return outL; }
    const float* right() const { return outR; }

    // One block, timed; the host's own work between blocks is not.
    double timedRun()
    {
        const double t0 = monotonicSeconds();
        lilv_instance_run (instance, (uint32_t) block);
        const double t = monotonicSeconds() - t0;
        hostBetweenBlocks();
        return t;
    }

private:
    // An empty input sequence and a fresh output buffer for the next block.
    void hostBetweenBlocks()
    {
        atomIn.clear (host.urids);
        // The output sequence is offered again before every run because the plug-in writes its
        // used size over the buffer's capacity.
        atomOut.offer (host.urids);
    }

    void connect (const char* symbol, void* data)
    {
        LilvNode* s = lilv_new_string (world, symbol);
        if (const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, s))
            lilv_instance_connect_port (instance, lilv_port_get_index (plugin, port), data);
        lilv_node_free (s);
    }

    void close()
    {
        // The nullptr check lets close run more than once. The destructor and open both depend on
        // that.
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
            instance = nullptr;
        }
    }

    LilvWorld* world;
    const LilvPlugin* plugin;
    std::string uri;
    double rate;
    testing_support::Lv2Features host;
    LilvInstance* instance = nullptr;
    float in[block] {}, outL[block] {}, outR[block] {};
    testing_support::Lv2AtomBuffer atomIn, atomOut;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

// The engine as engine_bench drives it, with the plug-in's channels (one in, two out) and blocks.
class EnginePlayer
{
public:
    EnginePlayer (const Case& c, double r) : settings (engineSettings (c)), rate (r),
        renderer (benchbuilds::thisBuild.create (settings, r)) {}
    ~EnginePlayer() { benchbuilds::thisBuild.destroy (renderer); }

    void open (int warm)
    {
        // restart brings the engine back to its starting state with the case's settings, to match
        // the new instance on the LV2 side.
        benchbuilds::thisBuild.restart (renderer, settings, rate);
        std::fill (in, in + block, 0.0f);
        for (int done = 0; done < warm; done += block)
            render();
    }

    float* input() { return in; }
    const float* left() const { return in; }
    const float* right() const { return outR; }

    double timedRun()
    {
        const double t0 = monotonicSeconds();
        render();
        return monotonicSeconds() - t0;
    }

private:
    void render()
    {
        // The input buffer is the first channel pointer, and left() reads it back after render.
        float* ch[] = { in, outR };
        benchbuilds::thisBuild.render (renderer, ch, 1, 2, block);
    }

    benchset::Settings settings;
    double rate;
    void* renderer;
    float in[block] {}, outR[block] {};
};

// The notes looped over `seconds`, block by block; returns the peak of the left output.
template <typename Player>
float play (Player& p, const std::vector<float>& notes, BestTimes& times, std::vector<float>* keep)
{
    float peak = 0.0f;
    size_t pos = 0;
    for (size_t k = 0; k < times.best.size(); ++k)
    {
        // Wraps to the start when the next block would run past the end of the notes, so a tail
        // shorter than one block is never played.
        if (pos + block > notes.size())
            pos = 0;
        std::copy (notes.begin() + (long) pos, notes.begin() + (long) pos + block, p.input());
        pos += block;
        // Only the player's timedRun is timed. Copying the input and scanning the output are not
        // counted.
        times.keep (k, p.timedRun());
        for (int i = 0; i < block; ++i)
        {
            peak = std::max (peak, std::abs (p.left()[i]));
            if (keep != nullptr)
                keep->push_back (p.left()[i]);
        }
    }
    return peak;
}

std::string absolute (const char* path)
{
    char* full = realpath (path, nullptr);
    std::string s = full != nullptr ? full : path;
    std::free (full);
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    int repeats = 10;
    double seconds = 1.0, onlyRate = 0.0;
    std::string onlyCase, bundle = MARLOCK_LV2_BUNDLE;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // A missing value comes back as an empty string. atoi and atof then give 0, so --repeats
        // becomes 1 and --seconds becomes 0.01.
        auto next = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string(); };
        if (a == "--repeats")
            repeats = std::max (1, std::atoi (next().c_str()));
        else if (a == "--seconds")
            seconds = std::max (0.01, std::atof (next().c_str()));
        else if (a == "--case")
            onlyCase = next();
        else if (a == "--rate")
            onlyRate = std::atof (next().c_str());
        else if (a == "--lv2")
            bundle = next();
        else
        {
            std::fprintf (stderr, "usage: %s [--repeats R] [--seconds S] [--case NAME] [--rate HZ] [--lv2 BUNDLE_DIR]\n", argv[0]);
            return 2;
        }
    }

    bundle = absolute (bundle.c_str());
    setenv ("LV2_PATH", bundle.substr (0, bundle.find_last_of ('/')).c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, MARLOCK_LV2_URI);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in %s under %s\n", MARLOCK_LV2_URI, bundle.c_str());
        return 1;
    }

    std::printf ("%-14s %6s %12s %12s %7s %14s\n", "case", "rate", "lv2_x", "engine_x", "ratio", "difference_dB");
    for (const Case& c : cases)
    {
        if (! onlyCase.empty() && onlyCase != c.name)
            continue;
        for (double rate : { 48000.0, 96000.0 })
        {
            // Only 48000 and 96000 are run, so a --rate with any other value skips every row.
            if (onlyRate > 0.0 && rate != onlyRate)
                continue;
            const std::vector<float> notes = benchsignal::pluckedNotes (rate, 1.0, { 110.0, 164.8 }, 0.5, 0.4, 0.3);
            // For example, 1.0 s at 48000 Hz gives 375 timed blocks per repetition; the result is
            // never less than one block.
            const size_t blocks = (size_t) std::max (1, (int) (seconds * rate / block));
            const int warm = (int) (0.5 * rate);
            Lv2Player lv2 (world, plugin, MARLOCK_LV2_URI, rate);
            EnginePlayer engine (c, rate);
            BestTimes lv2Times (blocks, rate), engineTimes (blocks, rate);
            std::vector<float> lv2Out, engineOut;
            float peak = 0.0f;
            for (int r = 0; r < repeats; ++r)
            {
                const bool first = r == 0;
                // each goes first every other time
                for (int turn = 0; turn < 2; ++turn)
                {
                    // On even repetitions the LV2 player goes first, and on odd ones the engine
                    // goes first.
                    if ((turn == 0) == ((r & 1) == 0))
                    {
                        if (! lv2.open (c, warm))
                        {
                            std::fprintf (stderr, "instantiate failed\n");
                            return 1;
                        }
                        // Output is kept only on the first repetition, because later ones start
                        // from the same state and would add nothing.
                        play (lv2, notes, lv2Times, first ? &lv2Out : nullptr);
                    }
                    else
                    {
                        engine.open (warm);
                        // The peak comes only from the engine's output and is the reference level
                        // for the difference column.
                        peak = std::max (peak, play (engine, notes, engineTimes, first ? &engineOut : nullptr));
                    }
                }
            }
            // The two outputs should be the same sound: a check that the settings match.
            double diff = 0.0;
            // The comparison covers only the length of the shorter of the two outputs.
            for (size_t i = 0; i < std::min (lv2Out.size(), engineOut.size()); ++i)
                diff = std::max (diff, (double) std::abs (lv2Out[i] - engineOut[i]));
            std::printf ("%-14s %6.0f %12.1f %12.1f %7.3f %14.1f\n", c.name, rate, lv2Times.realtime(), engineTimes.realtime(),
                         lv2Times.realtime() / engineTimes.realtime(), 20.0 * std::log10 (diff / std::max (peak, 1e-30f)));
            std::fflush (stdout);
        }
    }
    lilv_node_free (uriNode);
    lilv_world_free (world);
    return 0;
}
