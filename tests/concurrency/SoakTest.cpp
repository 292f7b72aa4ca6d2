// Sixty seconds of audio at 64-sample blocks while a second thread automates every parameter
// and a third saves and restores the state and loads presets and impulse responses.
#include "Threads.h"

using namespace concurrency;

namespace
{
// The pointer is kept only so that the registration runs during static initialisation, before any
// test; gtest takes ownership of the environment it is given.
const auto* const env = ::testing::AddGlobalTestEnvironment (new irslot::JuceEnvironment());
} // namespace

TEST (Soak, SixtySecondsOfAudioWhileEverythingElseChanges)
{
    // createTempFile only picks an unused name, so the next line has to create it, here as a
    // directory that holds the impulse responses and the user preset.
    const auto dir = juce::File::createTempFile ("soak");
    ASSERT_TRUE (dir.createDirectory());
    std::vector<juce::File> irFiles;
    for (int k = 0; k < 3; ++k)
    {
        // Three responses of 2400 taps, 50 ms at 48 kHz: k = 0 and 1 are mono and k = 2 is stereo.
        std::vector<std::vector<float>> taps (k == 2 ? 2 : 1, std::vector<float> (2400, 0.0f));
        for (size_t c = 0; c < taps.size(); ++c)
            for (size_t i = 0; i < taps[c].size(); ++i)
                taps[c][i] = (float) (std::exp (-(double) i / (200.0 * (k + 1))) * std::sin (0.37 * (double) i * (c + 1)));
        irFiles.push_back (dir.getChildFile ("cab " + juce::String (k) + "x12.wav"));
        ASSERT_TRUE (irslot::writeWav (irFiles.back(), 48000.0, taps));
    }
    // This text file named as a WAV is drawn as often as each good response, so loadIrFile is made
    // to fail again and again while the audio runs.
    irFiles.push_back (dir.getChildFile ("broken.wav"));
    ASSERT_TRUE (irFiles.back().replaceWithText ("RIFF and nothing else"));

    auto p = irslot::makeProcessor (48000.0, 64);
    p->prepareToPlay (48000.0, 64);
    Clock clock;
    std::thread automation ([&] { automate (*p, clock, 23); });

    std::vector<juce::MemoryBlock> saved;
    int presets = 0, userPresets = 0, restores = 0, irLoads = 0;
    // Each step waits 60 blocks past its own mark and then does one of five actions in turn. The
    // loop ends once the audio has stopped.
    std::thread host ([&]
    {
        std::mt19937 rng (31);
        const auto folders = MarlockProcessor::listFactoryFolders();
        for (int step = 0; clock.follow (60); ++step)
        {
            switch (step % 5)
            {
                case 0: saved.push_back (save (*p)); break;
                case 1:
                    // Step 0 always saves, so from step 1 on there is a state to restore.
                    if (! saved.empty())
                    {
                        restore (*p, saved[rng() % saved.size()]);
                        ++restores;
                    }
                    break;
                case 2:
                {
                    const auto folder = folders[(int) (rng() % (unsigned) folders.size())];
                    const auto names = MarlockProcessor::listFactoryPresets (folder);
                    presets += p->loadFactoryPreset (folder, names[(int) (rng() % (unsigned) names.size())]) ? 1 : 0;
                    break;
                }
                case 3:
                {
                    const auto file = dir.getChildFile ("user.marlock");
                    // This step is counted only when the current preset was written as XML and
                    // then loaded back from that one file.
                    if (auto doc = p->presetToXml(); doc != nullptr && doc->writeTo (file))
                        userPresets += p->loadUserPreset (file) ? 1 : 0;
                    break;
                }
                default:
                    p->loadIrFile (irFiles[rng() % irFiles.size()]);
                    ++irLoads;
                    break;
            }
        }
    });

    // 60 × 48000 / 64 = 45000 blocks, which gives at most about 750 host steps, some 150 of each
    // kind, well above the bounds checked below.
    const long blocks = 60L * 48000 / 64;
    EXPECT_TRUE (play (*p, clock, blocks)) << "the output stayed finite";
    automation.join();
    host.join();
    ASSERT_TRUE (irslot::waitForLoader (*p));

    EXPECT_GT (presets, 10);
    EXPECT_GT (userPresets, 10);
    EXPECT_GT (restores, 10);
    EXPECT_GT (irLoads, 10);
    ASSERT_GT (saved.size(), 10u);
    // Every state saved along the way restores to itself.
    MarlockProcessor other;
    for (const auto& s : saved)
    {
        restore (other, s);
        ASSERT_EQ (save (other), s);
    }
    p.reset();
    dir.deleteRecursively();
}
