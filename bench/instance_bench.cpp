// Time to bring up a plug-in instance, as a host does while it scans or opens a session:
// CLAP create_plugin + init and LV2 instantiate, the first instance of a fresh process included.
// Each measurement runs in a fresh child process; the best and the median of the runs are printed.
//
//   instance_bench [--runs N] [--clap PATH] [--lv2 BUNDLE_DIR]
#include "ClapTestHost.h"
#include "Lv2UridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
// Wall-clock and whole-process CPU time (every thread), in ms.
struct Stamp
{
    // Both fields take their values when a Stamp is constructed, wall first and then cpu in
    // declaration order, so declaring a `const Stamp` is what starts a measurement.
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuMs();

    static double cpuMs()
    {
        timespec t {};
        // CLOCK_PROCESS_CPUTIME_ID sums the CPU time of every thread of the process, so work that
        // a plug-in's own threads do during load or init is counted too.
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return 1e3 * (double) t.tv_sec + 1e-6 * (double) t.tv_nsec;
    }
};

struct Span
{
    double wall = 0.0, cpu = 0.0;
};

// Returns the wall and CPU time that have passed since the stamp was taken, both in ms.
Span since (const Stamp& s)
{
    return { std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - s.wall).count(),
             Stamp::cpuMs() - s.cpu };
}

// Prints load, first instance and the slowest later instance, wall and CPU each.
void printSpans (Span load, Span first, Span later)
{
    // The six numbers go out on one line in a fixed order (three wall times, then three CPU
    // times), which is the order runChildren's fscanf reads back from the child's stdout.
    std::printf ("%.3f %.3f %.3f %.3f %.3f %.3f\n", load.wall, first.wall, later.wall, load.cpu, first.cpu, later.cpu);
}

// Takes the larger wall time and the larger CPU time separately, so the two values in the result
// can come from different instances.
Span slower (Span a, Span b)
{
    return { std::max (a.wall, b.wall), std::max (a.cpu, b.cpu) };
}

constexpr int instancesPerRun = 4;

// Child: loads the CLAP, creates instancesPerRun instances; prints load, first, later (ms).
int clapChild (const std::string& path)
{
    // The stamp is taken before the Library is constructed, so `load` covers the library's
    // constructor, which the report labels dlopen plus clap_entry init.
    const Stamp t0;
    testhost::Library lib (path);
    const Span load = since (t0);
    if (! lib.ok())
    {
        std::fprintf (stderr, "%s: %s\n", path.c_str(), lib.error().c_str());
        return 1;
    }
    testhost::Host host;
    // Every instance is kept alive until the child exits, so each later instance is created while
    // the earlier ones still exist, as in a host with several open.
    std::vector<std::unique_ptr<testhost::Instance>> keep;
    Span first, later;
    for (int k = 0; k < instancesPerRun; ++k)
    {
        const Stamp t;
        keep.push_back (std::make_unique<testhost::Instance> (lib, host));
        const Span s = since (t);
        if (! keep.back()->ok())
            return 1;
        (k == 0 ? first : later) = slower (k == 0 ? first : later, s);
    }
    printSpans (load, first, later);
    return 0;
}

// Child: lilv finds the bundle and reads its description, as a host does while it scans (not
// timed); the library is loaded (timed apart), then instantiated instancesPerRun times.
// Prints load, first, later (ms).
int lv2Child (const std::string& bundle, const std::string& uri)
{
    // `bundle` is an absolute path from realpath with no trailing slash, so cutting at the last
    // '/' gives its parent directory, and lilv_world_load_all then scans only the bundles there.
    setenv ("LV2_PATH", bundle.substr (0, bundle.find_last_of ('/')).c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "no plug-in %s under %s\n", uri.c_str(), bundle.c_str());
        return 1;
    }

    testing_support::UridMap urids;
    LV2_URID_Map map { &urids, &testing_support::UridMap::map };
    LV2_URID_Unmap unmap { &urids, &testing_support::UridMap::unmap };
    const int32_t block = 512, minBlock = 1, sequence = 8192;
    const LV2_URID atomInt = urids (LV2_ATOM__Int);
    // The options list ends with an all-zero entry, and `features` ends with nullptr, as LV2
    // requires of both arrays.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &block },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequence },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // boundedBlockLength carries no data: offering it is enough. The const_cast is needed only
    // because LV2_Feature's data is a non-const pointer.
    const LV2_Feature mapF { LV2_URID__map, &map }, unmapF { LV2_URID__unmap, &unmap },
        optionsF { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) },
        boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    lilv_plugin_get_num_ports (plugin);   // the description is read
    const Stamp t0;
    // RTLD_NOW resolves every symbol at this point, so the timed load includes symbol binding.
    // Because dlopen counts references, the load that lilv_plugin_instantiate does later finds the
    // library already in the process, and `first` does not include the load.
    void* library = dlopen (lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr),
                            RTLD_NOW | RTLD_LOCAL);
    const Span load = since (t0);

    std::vector<LilvInstance*> keep;
    Span first, later;
    for (int k = 0; k < instancesPerRun; ++k)
    {
        const Stamp t;
        keep.push_back (lilv_plugin_instantiate (plugin, 48000.0, features));
        const Span s = since (t);
        if (keep.back() == nullptr)
            return 1;
        (k == 0 ? first : later) = slower (k == 0 ? first : later, s);
    }
    printSpans (load, first, later);
    for (auto* i : keep)
        lilv_instance_free (i);
    if (library != nullptr)
        dlclose (library);
    lilv_node_free (uriNode);
    lilv_world_free (world);
    return 0;
}

// realpath allocates its result when given nullptr, which is why the result is freed. When the
// path does not resolve, the path is returned unchanged.
std::string absolute (const char* path)
{
    char* full = realpath (path, nullptr);
    std::string s = full != nullptr ? full : path;
    std::free (full);
    return s;
}

struct Figures
{
    std::vector<double> load, first, later, loadCpu, firstCpu, laterCpu;
};

Figures runChildren (const std::string& self, const std::string& args, int runs)
{
    Figures f;
    for (int r = 0; r < runs; ++r)
    {
        // The child runs through the shell, and main wraps the plug-in path in single quotes so
        // that paths with spaces stay one argument.
        FILE* p = popen ((self + " " + args).c_str(), "r");
        double v[6] {};
        // A run whose child fails or prints fewer than six numbers is dropped, so each vector can
        // hold fewer than `runs` entries, down to none.
        if (p != nullptr && std::fscanf (p, "%lf %lf %lf %lf %lf %lf", v, v + 1, v + 2, v + 3, v + 4, v + 5) == 6)
        {
            f.load.push_back (v[0]);
            f.first.push_back (v[1]);
            f.later.push_back (v[2]);
            f.loadCpu.push_back (v[3]);
            f.firstCpu.push_back (v[4]);
            f.laterCpu.push_back (v[5]);
        }
        if (p != nullptr)
            pclose (p);
    }
    return f;
}

void report (const char* what, std::vector<double> wall, std::vector<double> cpu)
{
    if (wall.empty())
    {
        std::printf ("  %-40s failed\n", what);
        return;
    }
    std::sort (wall.begin(), wall.end());
    std::sort (cpu.begin(), cpu.end());
    // After sorting, the median is the element at index size/2. With 7 runs that is index 3, the
    // true middle; with an even count it is the upper of the two middle values.
    std::printf ("  %-40s wall best %7.2f median %7.2f ms   cpu best %7.2f median %7.2f ms\n", what, wall.front(),
                 wall[wall.size() / 2], cpu.front(), cpu[cpu.size() / 2]);
}
} // namespace

int main (int argc, char** argv)
{
    std::string clap = MARLOCK_CLAP_FILE, lv2 = MARLOCK_LV2_BUNDLE;
    int runs = 7;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // The child modes are checked as arguments are read and return at once, so any option
        // after them is ignored. The parent uses these modes to run itself again in a fresh
        // process.
        if (a == "--clap-child" && i + 1 < argc)
            return clapChild (argv[i + 1]);
        if (a == "--lv2-child" && i + 1 < argc)
            return lv2Child (absolute (argv[i + 1]), MARLOCK_LV2_URI);
        // If atoi cannot read a number it returns 0, and std::max then makes the count 1.
        if (a == "--runs" && i + 1 < argc)
            runs = std::max (1, std::atoi (argv[++i]));
        else if (a == "--clap" && i + 1 < argc)
            clap = absolute (argv[++i]);
        else if (a == "--lv2" && i + 1 < argc)
            lv2 = absolute (argv[++i]);
        else
        {
            std::fprintf (stderr, "usage: %s [--runs N] [--clap PATH] [--lv2 BUNDLE_DIR]\n", argv[0]);
            return 2;
        }
    }
    // argv[0] is passed to popen as it was typed, so the program must be run by a name the shell
    // can find from the current directory.
    const std::string exe = std::string (argv[0]);

    std::printf ("CLAP %s (%d fresh processes)\n", clap.c_str(), runs);
    const Figures c = runChildren (exe, "--clap-child '" + clap + "'", runs);
    report ("dlopen + clap_entry init", c.load, c.loadCpu);
    report ("first create_plugin + init", c.first, c.firstCpu);
    report ("slowest of the next instances", c.later, c.laterCpu);

    std::printf ("LV2 %s (%d fresh processes)\n", lv2.c_str(), runs);
    const Figures l = runChildren (exe, "--lv2-child '" + lv2 + "'", runs);
    report ("dlopen of the library", l.load, l.loadCpu);
    report ("first instantiate", l.first, l.firstCpu);
    report ("slowest of the next instances", l.later, l.laterCpu);
    return 0;
}
