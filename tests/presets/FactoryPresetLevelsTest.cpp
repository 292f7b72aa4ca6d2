// Every factory preset renders the very same samples with the kernels at the levels this process
// chose for them as with every kernel on plain x86-64.
#include "TestSupport.h"
#include "rkamp/Isa.h"

#include <cmath>
#include <memory>

namespace
{
using rkamp::isa::Level;
using rkamp::isa::Levels;

// Half a second of a plucked chord, then a quarter of silence, stereo out, in chunks of 64.
std::vector<float> renderPreset (const mk::Engine::Settings& s, double rate)
{
    const int count = (int) (0.75 * rate);
    std::vector<float> left ((size_t) count, 0.0f), right ((size_t) count, 0.0f);
    for (int i = 0; i < (int) (0.5 * rate); ++i)
    {
        const double t = i / rate;
        left[(size_t) i] = (float) (0.6 * std::exp (-5.0 * t)
                                    * (std::sin (2 * M_PI * 82.4 * t) + 0.5 * std::sin (2 * M_PI * 196.0 * t)
                                       + 0.3 * std::sin (2 * M_PI * 659.3 * t)));
    }
    auto engine = std::make_unique<mk::Engine>();
    engine->target = s;
    engine->prepare (rate);
    engine->snapTo (s);
    float* ch[] = { left.data(), right.data() };
    for (int pos = 0; pos < count; pos += 64)
        engine->processChunk (ch, 1, 2, pos, std::min (64, count - pos));
    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (FactoryPresetLevels, ChosenLevelsRenderWhatPlainX86Renders)
{
    if (rkamp::isa::supported() == Level::baseline)
        GTEST_SKIP() << "this processor runs only the plain x86-64 kernels";
    std::make_unique<mk::Engine>()->prepare (48000.0);   // the process chooses its levels here (MARLOCK_ISA forces them)
    const Levels chosen = rkamp::isa::levels();
    Levels baseline;
    baseline.fill (Level::baseline);

    MarlockProcessor proc;
    const double rates[] = { 48000.0, 96000.0, 44100.0 };
    int i = 0;
    for (const auto& preset : MarlockProcessor::factoryLibrary())
    {
        SCOPED_TRACE ((preset.folder + "/" + preset.name).toStdString());
        ASSERT_TRUE (proc.loadFactoryPreset (preset.folder, preset.name));
        const mk::Engine::Settings s = proc.readSettings();
        const double rate = rates[i++ % 3];
        rkamp::isa::use (baseline);
        const auto plain = renderPreset (s, rate);
        rkamp::isa::use (chosen);
        EXPECT_EQ (renderPreset (s, rate), plain);
    }
}
