// Installs the build into a temporary prefix with cmake --install and loads the LV2 bundle
// and the CLAP plug-in from the places hosts search under it.
#include "ClapTestHost.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The prefix, installed once for the whole program and removed at its end.
class Installed
{
public:
    // Returns the one prefix for the whole program: the function-local static installs it on the
    // first call from whichever test runs first, and its destructor removes the prefix when the
    // program exits.
    static Installed& get()
    {
        static Installed i;
        return i;
    }

    std::string prefix;
    // Stays -1 when mkdtemp fails, so each test's assertion on zero also fails then.
    int status = -1;

private:
    Installed()
    {
        // mkdtemp swaps the trailing XXXXXX for a unique name in place, so it needs a writable,
        // zero-terminated copy of the pattern, hence the vector with the pushed 0.
        std::string pattern = (std::getenv ("TMPDIR") != nullptr ? std::string (std::getenv ("TMPDIR")) : std::string ("/tmp"))
                              + "/marlock-install-XXXXXX";
        std::vector<char> buf (pattern.begin(), pattern.end());
        buf.push_back (0);
        if (mkdtemp (buf.data()) == nullptr)
            return;
        prefix = buf.data();
        // Each path is single-quoted for the shell. Install output goes to a log beside the prefix
        // rather than inside it, and the first test names that log when the install fails.
        const std::string command = std::string ("'") + MARLOCK_CMAKE + "' --install '" + MARLOCK_BINARY_DIR + "' --prefix '"
                                    + prefix + "' > '" + prefix + ".log' 2>&1";
        // Holds the raw status from std::system, which is zero only when the shell command exits
        // with 0.
        status = std::system (command.c_str());
    }
    ~Installed()
    {
        // An empty prefix means mkdtemp failed and nothing was made; otherwise both the prefix and
        // its log are removed.
        if (! prefix.empty())
            std::system (("rm -rf '" + prefix + "' '" + prefix + ".log'").c_str());
    }
};

bool isFile (const std::string& path, bool executable = false)
{
    struct stat st {};
    // stat follows links, so a link to a regular file passes. The executable check runs only when
    // asked for.
    return stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode) && (! executable || access (path.c_str(), X_OK) == 0);
}

std::vector<float> tone (size_t n)
{
    std::vector<float> x (n);
    // A 110 Hz sine at 48 kHz with peak 0.3, so its RMS is about 0.3/√2 ≈ 0.21; 512 samples hold
    // about 1.17 cycles (512 × 110 / 48000).
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.3f * (float) std::sin (2.0 * M_PI * 110.0 * (double) i / 48000.0);
    return x;
}

float rms (const std::vector<float>& x)
{
    // Sums the squares in double so 20480 float squares lose no precision; callers always pass a
    // non-empty vector.
    double s = 0.0;
    for (float v : x)
        s += (double) v * v;
    return (float) std::sqrt (s / (double) x.size());
}
} // namespace

TEST (Install, PutsEachDeliverableWhereHostsLook)
{
    auto& inst = Installed::get();
    ASSERT_FALSE (inst.prefix.empty());
    // When this fails, the message points at the install log kept beside the prefix.
    ASSERT_EQ (inst.status, 0) << "see " << inst.prefix << ".log";
    EXPECT_TRUE (isFile (inst.prefix + "/lib/lv2/marlock.lv2/manifest.ttl"));
    EXPECT_TRUE (isFile (inst.prefix + "/lib/lv2/marlock.lv2/dsp.ttl"));
    EXPECT_TRUE (isFile (inst.prefix + "/lib/clap/marlock.clap"));
    EXPECT_TRUE (isFile (inst.prefix + "/bin/marlock-standalone", true));
}

TEST (Install, ClapPluginLoadsAndPlaysFromThePrefix)
{
    auto& inst = Installed::get();
    ASSERT_EQ (inst.status, 0);
    testhost::Library lib (inst.prefix + "/lib/clap/marlock.clap");
    ASSERT_TRUE (lib.ok()) << lib.error();
    auto* d = lib.factory->get_plugin_descriptor (lib.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_STREQ (d->name, "Marlock Amplifier");

    testhost::Host host;
    testhost::Instance plugin (lib, host);
    ASSERT_TRUE (plugin.ok());
    ASSERT_TRUE (plugin.activate (48000.0, 1, 512));
    testhost::Audio audio (1, 2, 512);
    const auto input = tone (512);
    std::vector<float> left;
    // 40 blocks of 512 give 20480 samples, about 0.43 s at 48 kHz, which lets the amp settle. The
    // same tone block is fed each time.
    for (int block = 0; block < 40; ++block)
    {
        audio.in[0] = input;
        ASSERT_EQ (audio.run (plugin, 512, false), CLAP_PROCESS_CONTINUE);
        left.insert (left.end(), audio.out[0].begin(), audio.out[0].end());
    }
    for (float v : left)
        ASSERT_TRUE (std::isfinite (v));
    // The threshold sits far below the input's RMS of about 0.21, so it only rules out silence.
    EXPECT_GT (rms (left), 1.0e-3f) << "the amp plays";
}

TEST (Install, Lv2BundleLoadsAndPlaysFromThePrefix)
{
    auto& inst = Installed::get();
    ASSERT_EQ (inst.status, 0);
    const std::string lv2Dir = inst.prefix + "/lib/lv2";
    // lilv_world_load_all searches the LV2_PATH directories, so the plug-in can be found only
    // under the prefix; this overwrites the variable for the rest of the process.
    setenv ("LV2_PATH", lv2Dir.c_str(), 1);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, MARLOCK_LV2_URI);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    ASSERT_NE (plugin, nullptr) << "not found under " << lv2Dir;

    // The bundle and its library are the installed ones.
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
    EXPECT_EQ (std::string (bundle), lv2Dir + "/marlock.lv2/");
    lilv_free (bundle);
    char* library = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
    // A comparison of rfind at position 0 is a prefix test: the library must lie inside the
    // installed bundle.
    EXPECT_EQ (std::string (library).rfind (lv2Dir + "/marlock.lv2/", 0), 0u) << library;
    lilv_free (library);

    testing_support::Lv2Features host;
    auto& urids = host.urids;
    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, host.get());
    ASSERT_NE (instance, nullptr);

    // Every port connected by its class: audio, control at its default, atom sequences
    // (an empty input; an output handed over with its capacity before each block).
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    // Ports without a finite default are connected to 0 further down.
    std::vector<float> defaults (ports, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<testing_support::Lv2AtomBuffer> atoms;
    std::vector<bool> atomIsInput;
    std::vector<float> controls (ports, 0.0f);
    // Reserving for every port means push_back never reallocates, so the buffer pointers handed to
    // lilv_instance_connect_port stay valid through all the runs.
    audioIn.reserve (ports);
    audioOut.reserve (ports);
    atoms.reserve (ports);
    const auto input = tone (512);
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            // Input ports get their own copy of the tone, and outputs get 512 zeros.
            buffers.push_back (isInput ? input : std::vector<float> (512));
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms.emplace_back();
            atomIsInput.push_back (isInput);
            atoms.back().clear (urids);
            lilv_instance_connect_port (instance, i, atoms.back().data());
        }
        else
        {
            controls[i] = std::isfinite (defaults[i]) ? defaults[i] : 0.0f;
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
    }
    // The amp is checked as mono in, stereo out; only the first output is collected.
    ASSERT_EQ (audioIn.size(), 1u);
    ASSERT_EQ (audioOut.size(), 2u);

    lilv_instance_activate (instance);
    std::vector<float> left;
    for (int block = 0; block < 40; ++block)
    {
        // Each output atom buffer is handed back with its full capacity before every run, because
        // the plug-in writes into it. Input atom buffers stay empty.
        for (size_t a = 0; a < atoms.size(); ++a)
            if (! atomIsInput[a])
                atoms[a].offer (urids);
        lilv_instance_run (instance, 512);
        left.insert (left.end(), audioOut[0].begin(), audioOut[0].end());
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (float v : left)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_GT (rms (left), 1.0e-3f) << "the amp plays";

    // The nodes are freed before the world that made them.
    for (auto* n : { uri, audioClass, atomClass, inputClass })
        lilv_node_free (n);
    lilv_world_free (world);
}
