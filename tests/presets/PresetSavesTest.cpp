// Saving a user preset over an earlier one: on a disk that fills up at any byte, on a real
// small disk at every level, and when the preset is a link into another folder.

#include "TestSupport.h"
#include "SavedFiles.h"

using namespace presettest;
using namespace testing_support;
using P = MarlockProcessor;

namespace
{
struct Saves : ::testing::Test
{
    TempHome home;
    MarlockProcessor proc;
    ChangeCounter changes { proc };

    juce::File root() const { return home.dir.getChildFile (".config/Kestrow Audio/Marlock Amplifier/Presets"); }

    // Saves "Tone" in Rock with the given treble; the earlier preset stays loaded.
    void saveEarlier (float treble)
    {
        set (proc, "treble", treble);
        ASSERT_TRUE (proc.saveUserPreset ("Tone", "Rock"));
        changes.take();
        set (proc, "treble", treble + 5.0f);
    }

    float trebleIn (const juce::File& f)
    {
        MarlockProcessor other;
        return other.loadUserPreset (f) ? value (other, "treble") : -1.0f;
    }
};
} // namespace

// However few bytes the disk takes, the earlier preset stays byte for byte, the save fails
// with no change message and no temporary file is left in the folder; on a real small disk,
// full or nearly, the earlier preset stays until the new one fits whole.
TEST_F (Saves, ASaveOnAFullDiskKeepsTheEarlierPreset)
{
    saveEarlier (2.0f);
    const auto file = root().getChildFile ("Rock/Tone.marlock");
    const auto earlier = contentsOf (file);
    for (size_t budget = 0; budget < earlier.size(); budget += 97)
    {
        SCOPED_TRACE (budget);
        const ShortWrites full (budget);
        EXPECT_FALSE (proc.saveUserPreset ("Tone", "Rock"));
        EXPECT_EQ (contentsOf (file), earlier);
        EXPECT_EQ (entriesOf (file.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
    }
    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (trebleIn (file), 2.0f);
    ASSERT_TRUE (proc.saveUserPreset ("Tone", "Rock"));
    EXPECT_EQ (trebleIn (file), 7.0f);

    TempHome smallHome;
    SmallDisk disk (64 * 1024, smallHome.dir.getChildFile (".config"));
    if (! disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    saveEarlier (2.0f);
    const auto onDisk = smallHome.dir.getChildFile (".config/Kestrow Audio/Marlock Amplifier/Presets/Rock/Tone.marlock");
    ASSERT_LT (contentsOf (onDisk).size(), 4096u) << "a preset fits in a page";
    for (const size_t free : { 0, 4096 })
    {
        SCOPED_TRACE (free);
        ASSERT_EQ (disk.leaveFree (free), free);
        EXPECT_EQ (proc.saveUserPreset ("Tone", "Rock"), free > 0);
        EXPECT_EQ (trebleIn (onDisk), free > 0 ? 7.0f : 2.0f);
        EXPECT_EQ (entriesOf (onDisk.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
    }
}

// A preset that is a link (into a synced folder, say) is listed, and saving it writes the
// file the link leads to: the link stays.
TEST_F (Saves, APresetThatIsALinkStaysALinkAndItsFileTakesTheSave)
{
    saveEarlier (2.0f);
    const auto synced = home.dir.getChildFile ("Synced/Tone.marlock");
    ASSERT_TRUE (synced.getParentDirectory().createDirectory());
    const auto file = root().getChildFile ("Rock/Tone.marlock");
    ASSERT_TRUE (file.moveFileTo (synced));
    ASSERT_EQ (::symlink ("../../../../../Synced/Tone.marlock", file.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (P::userPresetFiles ("Rock"), juce::Array<juce::File> { file });

    ASSERT_TRUE (proc.saveUserPreset ("Tone", "Rock"));
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), synced);
    EXPECT_EQ (trebleIn (synced), 7.0f);
    EXPECT_EQ (trebleIn (file), 7.0f);
    EXPECT_EQ (entriesOf (file.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
    EXPECT_EQ (entriesOf (synced.getParentDirectory()), std::vector<std::string> { "Tone.marlock" });
}
