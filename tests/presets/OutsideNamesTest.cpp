// Names that come from outside (impulse-response files, user presets and their folders) with
// every class of code point: kept as valid Unicode, saved in the session and read back with
// everything else; and sessions and presets that earlier versions saved with such names load
// whole.
#include "TestSupport.h"
#include "OutsideNames.h"
#include "rkamp/irio/Irio.h"
#include "rkamp/names/Names.h"

#include <sys/stat.h>

#include "browser/PresetSource.h"

using namespace presettest;
using namespace outside_names;
using P = MarlockProcessor;

namespace
{
juce::MemoryBlock wavBytes()
{
    juce::AudioBuffer<float> b (1, 2400);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, 0.5f * std::exp (-(float) i / 200.0f) * (i % 3 == 0 ? 1.0f : -0.5f));
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0, 1, 24, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }
    return bytes;
}

std::string presetText (float treble)
{
    MarlockProcessor p;
    set (p, "treble", treble);
    return p.presetToXml()->toString().toStdString();
}

bool waitForLoader (MarlockProcessor& p)
{
    for (int i = 0; i < 4000 && p.loaderPool->getNumJobs() > 0; ++i)
        juce::Thread::sleep (5);
    return p.loaderPool->getNumJobs() == 0;
}

// A whole session after a restore: treble at 7, the cabinet on the impulse response of that
// name, the preset identity.
void expectSession (MarlockProcessor& p, const juce::String& ir, const Identity& id)
{
    EXPECT_FLOAT_EQ (value (p, "treble"), 7.0f);
    EXPECT_EQ (value (p, "cab"), 5.0f);
    EXPECT_EQ (p.getIrInfo().name, ir);
    EXPECT_TRUE (p.getIrInfo().error.isEmpty());
    EXPECT_EQ (identity (p), id);
}

struct Dir
{
    juce::File dir = juce::File::createTempFile ("names");
    Dir() { dir.createDirectory(); }
    ~Dir() { removeAll (dir); }
    std::string path (const std::string& child) const { return dir.getFullPathName().toStdString() + "/" + child; }
};
} // namespace

TEST (OutsideNames, AreKeptAsUnicodeScalarValues)
{
    for (const auto& e : endings())
    {
        SCOPED_TRACE (e.what);
        EXPECT_EQ (rkamp::validName (asGiven ("a" + e.bytes + "b")), utf8 ("a" + e.kept + "b"));
        EXPECT_EQ (rkamp::keptFileName (asGiven (e.bytes)), utf8 (e.kept));
    }
    // A name as long as a file name may be stays within that many bytes of UTF-8.
    const auto kept = rkamp::keptFileName (asGiven (std::string (255, '\x80')));
    EXPECT_EQ (kept, juce::String::repeatedString (juce::String::charToString (0xfffd), 85));
}

// An impulse response and a user preset in a folder, all named with the same ending, loaded
// from their files: the session saved keeps what was taken and restores whole, to the same bytes.
// A path the framework cannot read whole is refused and changes nothing.
TEST (OutsideNames, SessionsOfFilesSoNamedRestoreWhole)
{
    TempHome home;
    Dir files;
    const auto wav = wavBytes();
    const auto preset = presetText (7.0f);
    for (const auto& e : endings())
    {
        SCOPED_TRACE (e.what);
        ::mkdir (files.path (name ("Folder ", e.bytes)).c_str(), 0700);
        const auto presetFile = writeRaw (files.path (name ("Folder ", e.bytes) + "/" + name ("Tone ", e.bytes) + ".marlock"),
                                          preset.data(), preset.size());
        const auto irFile = writeRaw (files.path (name ("Cab ", e.bytes) + ".wav"), wav.getData(), wav.getSize());
        const Identity id { keptName ("Tone ", e), keptName ("Folder ", e), false };
        const auto irName = keptName ("Cab ", e);

        MarlockProcessor p;
        if (! e.heldWhole)
        {
            // A path the framework reads only up to a zero it decodes is not opened, and the
            // message says the file could not be read.
            EXPECT_FALSE (p.loadUserPreset (presetFile));
            p.loadIrFile (irFile);
            ASSERT_TRUE (waitForLoader (p));
            EXPECT_EQ (p.getIrInfo().error, rkamp::irio::messages::readFailed);
            EXPECT_EQ (identity (p), (Identity { "", "", false }));
            EXPECT_FLOAT_EQ (value (p, "treble"), defaultValue (p, "treble"));
            continue;
        }
        ASSERT_TRUE (p.loadUserPreset (presetFile));
        EXPECT_EQ (identity (p), id);
        p.loadIrFile (irFile);
        ASSERT_TRUE (waitForLoader (p));
        set (p, "cab", 5.0f);
        expectSession (p, irName, id);

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        MarlockProcessor restored;
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        expectSession (restored, irName, id);
        juce::MemoryBlock again;
        restored.getStateInformation (again);
        EXPECT_EQ (again, saved);
    }
}

// What an earlier version saved after taking such names: the references it wrote to what is
// no character read as U+FFFD, everything else as it was.
TEST (OutsideNames, SessionsEarlierVersionsSavedLoadWhole)
{
    for (const auto& e : endings())
    {
        SCOPED_TRACE (e.what);
        const auto blob = earlierState (e.bytes);
        MarlockProcessor p;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        expectSessionOf (p, e);

        // Saved again, it loads to the same session and saves to the same bytes.
        juce::MemoryBlock saved, again;
        p.getStateInformation (saved);
        MarlockProcessor q;
        q.setStateInformation (saved.getData(), (int) saved.getSize());
        q.getStateInformation (again);
        EXPECT_EQ (again, saved);
    }
    EXPECT_NE (documentOf (earlierState ("\xed\xa0\x80")).find ("&#55296;"), std::string::npos);
    EXPECT_NE (documentOf (earlierState ("\xf4\x90\x80\x80")).find ("&#1114112;"), std::string::npos);

    // As typed: references to surrogates and beyond U+10FFFF beside a control character and
    // characters of the private-use block U+F0000 to U+F003F.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                             "<STATE micChoices=\"3\" presetName=\"A&#55296;&#xDFFF;&#1114112;&#x7FFFFFFF;&#1;&#983041;\xf3\xb0\x80\x80\" "
                             "presetFolder=\"&#983103;B&#56320;&#65535;\"><PARAM id=\"treble\" value=\"7.0\"/></STATE>";
    juce::MemoryOutputStream framed;
    framed.writeInt (0x21324356);
    framed.writeInt ((int) text.size() + 1);
    framed.write (text.data(), text.size());
    framed.writeByte (0);
    MarlockProcessor p;
    p.setStateInformation (framed.getData(), (int) framed.getDataSize());
    EXPECT_FLOAT_EQ (value (p, "treble"), 7.0f);
    EXPECT_EQ (identity (p), (Identity { utf8 ("A\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\x01\xf3\xb0\x80\x81\xf3\xb0\x80\x80"),
                                         utf8 ("\xf3\xb0\x80\xbf" "B\xef\xbf\xbd\xef\xbf\xbf"), false }));
}

// A preset another program wrote with such references beside its settings loads.
TEST (OutsideNames, PresetsWithSuchReferencesLoad)
{
    TempHome home;
    Dir files;
    const std::string text = "<STATE author=\"&#55296;&#1;&#983040;\" note=\"&#1114112;\"><PARAM id=\"treble\" value=\"7\"/></STATE>";
    MarlockProcessor p;
    ASSERT_TRUE (p.loadUserPreset (writeRaw (files.path ("Other.marlock"), text.data(), text.size())));
    EXPECT_FLOAT_EQ (value (p, "treble"), 7.0f);
}

// The library lists folders and presets so named by the names kept, which save into and load
// from the folders on disk. A folder whose name the framework reads only up to a zero it
// decodes is not listed.
TEST (OutsideNames, LibraryListsAndSavesByTheNamesKept)
{
    TempHome home;
    const auto root = P::userPresetFolder();
    ASSERT_TRUE (root.createDirectory().wasOk());
    const auto rootPath = root.getFullPathName().toStdString();
    const auto preset = presetText (7.0f);
    for (const auto& e : endings())
    {
        if (e.bytes.find ('\x01') != std::string::npos)
            continue; // a folder with a control character in its name is not one the store lists
        SCOPED_TRACE (e.what);
        const auto folderBytes = "Folder " + e.bytes;
        ASSERT_EQ (::mkdir ((rootPath + "/" + folderBytes).c_str(), 0700), 0);
        writeRaw (rootPath + "/" + folderBytes + "/Tone " + e.bytes + ".marlock", preset.data(), preset.size());
        const auto folder = utf8 ("Folder " + e.kept);
        const auto tone = utf8 ("Tone " + e.kept);

        EXPECT_EQ (P::userFolders(), ! e.heldWhole ? juce::StringArray() : juce::StringArray (folder));
        if (e.heldWhole)
        {
            const auto folders = mk::PresetSource::userFolders();
            ASSERT_EQ (folders.size(), 1u);
            EXPECT_EQ (folders[0].name, folder);
            EXPECT_EQ (folders[0].presets, juce::StringArray (tone));
            MarlockProcessor p;
            ASSERT_TRUE (mk::PresetSource::loadUser (p, folders[0], tone));
            EXPECT_EQ (identity (p), (Identity { tone, folder, false }));
            EXPECT_FLOAT_EQ (value (p, "treble"), 7.0f);

            ASSERT_TRUE (p.saveUserPreset ("Saved", folder));
            EXPECT_EQ (identity (p), (Identity { "Saved", folder, false }));
            EXPECT_TRUE (std::filesystem::is_regular_file (rootPath + "/" + folderBytes + "/Saved.marlock"));
        }
        removeAll (juce::File (asGiven (rootPath + "/" + folderBytes)));
    }
}
