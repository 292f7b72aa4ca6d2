// Names that come from outside (impulse-response files, user presets and their folders) with
// every class of code point and bytes that are none: listed and opened by their bytes, kept as
// valid Unicode, saved in the session and read back with everything else; and sessions and
// presets that earlier versions saved with such names load whole.
#include "TestSupport.h"
#include "OutsideNames.h"
#include "rkamp/irio/Irio.h"
#include "rkamp/names/Names.h"

#include <map>
#include <sys/stat.h>

#include "browser/PresetSource.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace presettest;
using namespace outside_names;
using P = MarlockProcessor;

namespace
{
// A mono response whose first sample is `first`.
juce::MemoryBlock wavBytes (float first = 0.5f)
{
    juce::AudioBuffer<float> b (1, 2400);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, first * std::exp (-(float) i / 200.0f) * (i % 3 == 0 ? 1.0f : -0.5f));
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

// A name the version before the framework's UTF-8 mend kept is the same as the name kept now
// with each run of U+FFFD read as one, and as no other: a run is not nothing, U+FFFE and a
// sequence cut short are not U+FFFD, letter case counts.
TEST (OutsideNames, NamesKeptBeforeAreTheSameWithEachRunOfReplacementsAsOne)
{
    for (const auto& e : endings())
    {
        SCOPED_TRACE (e.what);
        const auto before = e.before != nullptr ? std::string (e.before) : e.kept + "\x01z";
        EXPECT_TRUE (rkamp::sameWithReplacementRunsAsOne (("Tone " + before).c_str(), ("Tone " + e.kept + "\x01z").c_str()));
    }
    const std::string r = "\xef\xbf\xbd";
    const struct
    {
        std::string a, b;
        bool same;
    } cases[] = {
        { "A" + r + "B" + r, "A" + r + r + "B" + r + r + r, true },
        { "", "", true },
        { "A" + r, "A", false },
        { r, "", false },
        { "A" + r + "B" + r, "A" + r + r + "B", false },
        { "A" + r + "\xef\xbf\xbe", "A" + r + r + "\xef\xbf\xbe", true },
        { "A\xef\xbf\xbe", "A" + r, false },
        { "A\xef\xbf", "A" + r, false },
        { "A\xef\xbf", "A\xef\xbf", true },
        { "tone" + r, "Tone" + r + r, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (rkamp::sameWithReplacementRunsAsOne (c.a.c_str(), c.b.c_str()), c.same) << c.a << " | " << c.b;
        EXPECT_EQ (rkamp::sameWithReplacementRunsAsOne (c.b.c_str(), c.a.c_str()), c.same) << c.b << " | " << c.a;
    }
}

// An impulse response and a user preset in a folder, all named with the same ending, loaded
// from their files: the session saved keeps what was taken and restores whole, to the same bytes.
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
        const auto blob = earlierState (e);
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

    // As typed: references to surrogates and beyond U+10FFFF beside a control character and
    // characters of the private-use block U+F0000 to U+F003F.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                             "<STATE micChoices=\"3\" presetName=\"A&#55296;&#xDFFF;&#1114112;&#x7FFFFFFF;&#1;&#983041;\xf3\xb0\x80\x80\" "
                             "presetFolder=\"&#983103;B&#56320;&#65535;\"><PARAM id=\"treble\" value=\"7.0\"/></STATE>";
    const auto framed = stateBlob (text);
    MarlockProcessor p;
    p.setStateInformation (framed.getData(), (int) framed.getSize());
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
// from the folders on disk.
TEST (OutsideNames, LibraryListsAndSavesByTheNamesKept)
{
    TempHome home;
    const auto root = P::userPresetFolder();
    ASSERT_TRUE (root.createDirectory().wasOk());
    const auto rootPath = root.getFullPathName().toStdString();
    const auto preset = presetText (7.0f);
    for (const auto& e : endings())
    {
        if (e.bytes.find ('\x01') != std::string::npos || e.kept.back() == ' ')
            continue; // a folder with a control character in its name, or a space at its end, is not one the store lists
        SCOPED_TRACE (e.what);
        const auto folderBytes = "Folder " + e.bytes;
        ASSERT_EQ (::mkdir ((rootPath + "/" + folderBytes).c_str(), 0700), 0);
        writeRaw (rootPath + "/" + folderBytes + "/Tone " + e.bytes + ".marlock", preset.data(), preset.size());
        const auto folder = utf8 ("Folder " + e.kept);
        const auto tone = utf8 ("Tone " + e.kept);

        EXPECT_EQ (P::userFolders(), juce::StringArray (folder));
        const auto folders = mk::PresetSource::userFolders();
        ASSERT_EQ (folders.size(), 1u);
        EXPECT_EQ (folders[0].name, folder);
        EXPECT_EQ (folders[0].presets, juce::StringArray (tone));
        MarlockProcessor p;
        ASSERT_TRUE (mk::PresetSource::loadUser (p, folders[0], 0));
        EXPECT_EQ (identity (p), (Identity { tone, folder, false }));
        EXPECT_FLOAT_EQ (value (p, "treble"), 7.0f);

        ASSERT_TRUE (p.saveUserPreset ("Saved", folder));
        EXPECT_EQ (identity (p), (Identity { "Saved", folder, false }));
        EXPECT_TRUE (std::filesystem::is_regular_file (rootPath + "/" + folderBytes + "/Saved.marlock"));
        removeAll (juce::File (asGiven (rootPath + "/" + folderBytes)));
    }
}

// The impulse-response chooser (the framework's file browser with LOAD's patterns, as LOAD
// opens it where no desktop chooser is installed) on a folder from an old sample library: a
// response and a folder named with each ending, and a response in each folder, every name
// long. Each is listed by the bytes of its name and shows U+FFFD for those that are no
// characters; the file picked in the list is that file, and loads; a folder picked opens and
// lists what it holds. The folder's own listing and look-up by name find every one too.
TEST (OutsideNames, TheIrChooserListsEveryNameAndEachFilePickedLoads)
{
    juce::MessageManager::getInstance(); // this thread runs the chooser's messages
    Dir files;
    const std::string tail = " Cabinet 4x12 V30 SM57 off-axis 2in";
    struct Response
    {
        juce::String kept; // the name it loads under
        float first;       // its first sample
    };
    std::map<std::string, Response> responses;   // by the bytes of the path below the folder
    std::map<std::string, std::string> folders;  // a folder's name, the response it holds
    std::map<std::string, juce::String> shown;   // what the list shows of each name in the folder
    float first = 0.1f;
    for (const auto& e : endings())
    {
        const auto response = name ("Amp ", e.bytes) + tail;
        const auto folder = name ("IRs ", e.bytes) + " from an old sample library";
        const auto inner = name ("Cab ", e.bytes) + tail;
        ASSERT_EQ (::mkdir (files.path (folder).c_str(), 0700), 0) << e.what;
        for (const auto& [path, kept] : { std::pair (response, name ("Amp ", e.kept) + tail),
                                          std::pair (folder + "/" + inner, name ("Cab ", e.kept) + tail) })
        {
            const auto wav = wavBytes (first);
            writeRaw (files.path (path + ".wav"), wav.getData(), wav.getSize());
            responses[path + ".wav"] = { utf8 (kept), first };
            first += 0.02f;
        }
        folders[folder] = inner + ".wav";
        shown[response + ".wav"] = utf8 (name ("Amp ", e.kept) + tail + ".wav");
        shown[folder] = utf8 (name ("IRs ", e.kept) + " from an old sample library");
    }

    MarlockProcessor p;
    const auto expectLoads = [&p, &responses] (const juce::File& file, const std::string& path)
    {
        ASSERT_EQ (responses.count (path), 1u) << path;
        ASSERT_TRUE (file.existsAsFile());
        p.loadIrFile (file);
        ASSERT_TRUE (waitForLoader (p));
        EXPECT_EQ (p.getIrInfo().name, responses[path].kept);
        EXPECT_TRUE (p.getIrInfo().error.isEmpty()) << p.getIrInfo().error;
        const juce::ScopedLock sl (p.presetLock);
        ASSERT_NE (p.currentIr, nullptr);
        EXPECT_NEAR (p.currentIr->buffer.getSample (0, 0), responses[path].first, 1.0e-5f);
    };

    juce::WildcardFileFilter patterns ("*.wav;*.wave;*.aif;*.aiff;*.flac", {}, {});
    juce::FileBrowserComponent chooser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        files.dir, &patterns, nullptr);
    auto* display = chooser.getDisplayComponent();
    auto* rows = dynamic_cast<juce::ListBox*> (display);
    ASSERT_NE (rows, nullptr);
    // The entries of the folder the chooser shows, once listed, by the bytes of their names.
    // The rows follow the list's change messages, and read the list when first painted: a
    // listing that ends before the rows listen (the chooser starts it before it makes them)
    // sends them nothing. So once the listing has ended and its messages have been handled,
    // the rows, which are never painted here, are brought up to date as that paint would.
    const auto listed = [display, rows]
    {
        auto& list = display->directoryContentsList;
        for (int i = 0; i < 20000 && list.isStillLoading(); ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        EXPECT_FALSE (list.isStillLoading());
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        rows->updateContent();
        std::map<std::string, int> entries;
        for (int i = 0; i < list.getNumFiles(); ++i)
            entries[list.getFile (i).getFileName().toStdString()] = i;
        return entries;
    };

    const auto entries = listed();
    EXPECT_EQ (entries.size(), shown.size());
    for (const auto& [bytes, text] : shown)
    {
        SCOPED_TRACE (bytes);
        ASSERT_EQ (entries.count (bytes), 1u);
        const auto file = display->directoryContentsList.getFile (entries.at (bytes));
        EXPECT_EQ (juce::String (file.getFileName().toUTF32()), text);
        if (folders.count (bytes) != 0)
            continue;
        rows->selectRow (entries.at (bytes));
        ASSERT_EQ (chooser.getNumSelectedFiles(), 1);
        const auto picked = chooser.getSelectedFile (0);
        EXPECT_EQ (picked, file);
        expectLoads (picked, bytes);
    }
    for (const auto& [folder, inner] : folders)
    {
        SCOPED_TRACE (folder);
        const auto entry = display->directoryContentsList.getFile (entries.at (folder));
        chooser.setRoot (entry); // as a double click on it does
        const auto inside = listed();
        ASSERT_EQ (inside.size(), 1u);
        ASSERT_EQ (inside.count (inner), 1u);
        rows->selectRow (inside.at (inner));
        expectLoads (chooser.getSelectedFile (0), folder + "/" + inner);
        chooser.setRoot (files.dir);
        listed();
    }

    // The folder's own listing, and each found again by its name.
    std::map<std::string, std::string> found;
    for (const auto& f : files.dir.findChildFiles (juce::File::findFiles, true, "*.wav"))
        found[f.getRelativePathFrom (files.dir).toStdString()] = f.getFullPathName().toStdString();
    EXPECT_EQ (found.size(), responses.size());
    for (const auto& [path, response] : responses)
    {
        SCOPED_TRACE (path);
        const auto file = files.dir.getChildFile (asGiven (path));
        EXPECT_EQ (found[path], files.path (path));
        EXPECT_EQ (file.getFullPathName().toStdString(), files.path (path));
        expectLoads (file, path);
    }
    EXPECT_EQ (files.dir.findChildFiles (juce::File::findDirectories, false, "IRs *").size(), (int) folders.size());
}
