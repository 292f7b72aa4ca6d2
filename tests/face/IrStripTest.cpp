// The impulse-response strip: a file chosen (through the test's stand-in for the chooser)
// loads on the processor's thread, the cab becomes IR and the window shows the name; the
// messages and their times on the test clock; a damaged IR from a host state; the strip drawn
// in code and from its picture; the real chooser, also on a folder of names that are not UTF-8.
#include "FaceRig.h"
#include "Locales.h"
#include "OutsideNames.h"
#include "RealZenity.h"
#include "StandInDialog.h"

#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace face_test;

namespace
{
// Writes a mono WAV of `seconds` of decaying noise at 48 kHz.
void writeIr (const juce::File& file, double seconds)
{
    file.deleteFile();
    const int n = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> buffer (1, n);
    juce::Random rng (7);
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, (rng.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 2000.0f));
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    out.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

struct Files
{
    Files()
    {
        // A name never used before: the editor remembers the last IR's folder for the process.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("face-ir-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
    }
    ~Files() { folder.deleteRecursively(); }
    juce::File folder;
};

// Runs the message loop until `done` or about ten seconds.
template <typename Done>
bool waitFor (Done&& done)
{
    for (int i = 0; i < 1000 && ! done(); ++i)
        pump (10);
    return done();
}

// The Amp page's speaker view, where the strip shows, with a chooser that answers `choice`.
struct Rig
{
    Rig()
    {
        MarlockEditor::irFileChoice = [this] (const juce::File& start)
        {
            starts.add (start);
            return choice;
        };
        e.setSize (1152, 768);
        e.showPage (2);
        e.showAmpView (true, false);
    }
    ~Rig() { MarlockEditor::irFileChoice = nullptr; }

    // Chooses a file with the LOAD key and waits for the processor's answer.
    void load (const juce::File& file)
    {
        choice = file;
        const auto before = changes;
        e.irWatch.onChange = [this]
        {
            ++changes;
            e.irChanged();
        };
        if (e.sliding) // the IR cab's look has a slide of its own: the strip waits for its end
            e.showAmpView (true, false);
        window.wait();
        window.click (window.centreOf (e.irPanel->loadKey));
        // The loader sends a change when it installs the response and another once it has
        // marked it new: the load is over when its job has left the pool and every message
        // it sent has been handled.
        EXPECT_TRUE (waitFor ([&] { return processor->loaderPool->getNumJobs() == 0 && changes > before; }))
            << file.getFullPathName();
        handleWhatIsQueued();
    }

    // Handles every message already queued: the changes a finished load sent are counted.
    static void handleWhatIsQueued()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
            ;
    }

    TestClock clock;
    juce::File choice;
    juce::Array<juce::File> starts;
    int changes = 0;
    std::unique_ptr<MarlockProcessor> processor = makeProcessor();
    MarlockEditor e { *processor };
    Window window { e };
};

void clickLoad (Rig& r); // LOAD's key clicked once the IR cab's look has come to rest (below)
} // namespace

TEST (IrStrip, ChosenFileLoadsSwitchesTheCabAndShowsItsName)
{
    Files files;
    const auto file = files.folder.getChildFile ("my_cab (room) #2.wav");
    writeIr (file, 0.1);
    // The tests' private HOME may lack a documents folder: the chooser then starts at home,
    // never in a folder that does not exist (whose name it would type in as the file's).
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto firstStart = documents.isDirectory() ? documents
                                                    : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    {
        Rig r;
        ASSERT_TRUE (r.e.irPanel->isVisible());
        EXPECT_EQ (r.e.irWindowText(), "NO IR");
        EXPECT_EQ (r.e.irPanel->loadKey.getDescription(), "Load an impulse response. Now: none");
        GestureCount cab (*r.processor->apvts.getParameter ("cab"));

        // A cancelled choice does nothing.
        r.choice = juce::File();
        r.window.click (r.window.centreOf (r.e.irPanel->loadKey));
        pump (100);
        EXPECT_EQ (r.processor->getIrInfo().name, "");

        r.load (file);
        EXPECT_EQ (r.starts[0], firstStart) << "the first choice starts in the documents folder, else at home";
        EXPECT_TRUE (r.starts[0].isDirectory());
        EXPECT_EQ (r.e.irInfo.name, "my_cab (room) #2");
        EXPECT_EQ (r.e.irWindowText(), "MY CAB ROOM 2");
        EXPECT_EQ (param (*r.processor, "cab"), 5.0f) << "a new IR is heard at once";
        EXPECT_EQ (cab.begins, 1);
        EXPECT_EQ (cab.ends, 1);
        EXPECT_FALSE (r.processor->irJustLoaded.load());
        EXPECT_EQ (r.e.irPanel->loadKey.getDescription(), "Load an impulse response. Now: my_cab (room) #2");
        EXPECT_EQ (r.e.cabLook, 3);
        EXPECT_TRUE (r.e.speakerRow.keys[0]->getDescription().endsWith (", not used with an IR"));

        // Loaded again while the cab is already IR: the cab is left alone.
        r.load (file);
        EXPECT_EQ (cab.begins, 1);
        EXPECT_EQ (r.starts[2], files.folder) << "the next choice starts in the last IR's folder";
    }
    // Also in a new editor of the same process.
    Rig again;
    again.choice = juce::File();
    again.window.click (again.window.centreOf (again.e.irPanel->loadKey));
    EXPECT_EQ (again.starts[0], files.folder);
}

// The chooser itself, opened by a click on LOAD and closed by a real click on its Open or
// Cancel button: the keyboard is the editor's again at once, so Tab moves into the face and
// Escape returns to the Stage without a click on the face first. The editor sits in a window
// of its own parent, as in the standalone program and in hosts.
TEST (IrStrip, KeyboardReturnsToTheEditorWhenTheRealChooserCloses)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";
    testing_support::WithoutDesktopDialogs ownChooser;
    Files files;
    const auto file = files.folder.getChildFile ("room.wav");
    writeIr (file, 0.1);

    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    e.setSize (1152, 768);
    juce::Component host;
    host.setSize (e.getWidth(), e.getHeight());
    host.addAndMakeVisible (e);
    Window window (host);

    for (const juce::String button : { "Cancel", "Open" })
    {
        SCOPED_TRACE (button);
        e.showPage (2);
        e.showAmpView (true, false);
        pump (100);
        ASSERT_TRUE (e.irPanel->isShowing());
        window.wait();
        window.click (window.centreOf (e.irPanel->loadKey));
        ASSERT_TRUE (waitFor ([] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); }));
        auto& dialog = *juce::Component::getCurrentlyModalComponent();
        pump (100);

        juce::TextButton* press = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* tb = dynamic_cast<juce::TextButton*> (child); tb != nullptr && tb->getButtonText() == button)
                    press = tb;
                else if (auto* name = dynamic_cast<juce::TextEditor*> (child);
                         name != nullptr && dynamic_cast<juce::FileBrowserComponent*> (&c) != nullptr)
                    name->setText (file.getFullPathName(), true);
                find (*child);
            }
        };
        find (dialog);
        ASSERT_NE (press, nullptr);
        ASSERT_TRUE (waitFor ([&] { return press->isEnabled(); }));
        const auto at = press->getScreenBounds().getCentre();
        kit_test::xdotool ({ "mousemove", juce::String (at.x), juce::String (at.y), "click", "1" });
        ASSERT_TRUE (waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        if (button == "Open")
            EXPECT_TRUE (waitFor ([&] { return e.irInfo.name == "room"; }));
        else
            EXPECT_EQ (e.irInfo.name, "");
        pump (100);

        // The keys come through the X server: wait until they arrived.
        kit_test::xdotool ({ "key", "Tab" });
        EXPECT_TRUE (waitFor ([&]
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return focused != nullptr && e.isParentOf (focused);
        })) << "Tab moves the focus into the face";
        kit_test::xdotool ({ "key", "Escape" });
        EXPECT_TRUE (waitFor ([&] { return e.page == 0; })) << "Escape returns to the Stage";
    }
}

// The real chooser on a folder unpacked from an old sample library, whose names hold bytes of
// Windows-1252 and Latin-1, an overlong zero, a five-byte form: opened by LOAD in the last IR's
// folder, it lists every file by the bytes of its name, and a real double click on one loads
// that file; a folder so named opens, and a file in it loads.
TEST (IrStrip, TheRealChooserListsNamesThatAreNotUtf8AndLoadsTheFilePicked)
{
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "xdotool is not installed";
    testing_support::WithoutDesktopDialogs ownChooser;
    Files files;
    const auto first = files.folder.getChildFile ("first 1x12.wav");
    writeIr (first, 0.1);
    const auto at = [&files] (const std::string& path)
    {
        return juce::File (outside_names::asGiven (files.folder.getFullPathName().toStdString() + "/" + path));
    };
    const std::string names[] = { "Amp\x80 Cabinet 4x12 V30 SM57 off-axis 2in.wav", "Caf\xe9 Room 2x12 from the archive.wav",
                                  "Zero\xc0\x80 Room 2x12 with a long tail.wav", "Five\xf8\x88\x80\x80\x80 Room 1x12 and more.wav" };
    for (const auto& n : names)
        writeIr (at (n), 0.1);
    const std::string folder = "Caf\xe9 IRs", inner = "inner 4x12.wav";
    ASSERT_TRUE (at (folder).createDirectory());
    writeIr (at (folder + "/" + inner), 0.1);

    Rig r;
    r.load (first); // the chooser opens in this folder from now on
    MarlockEditor::irFileChoice = nullptr;

    // Opens the chooser with LOAD; the chooser's list once it lists `count` entries.
    const auto open = [&r] (size_t count) -> juce::ListBox*
    {
        if (r.e.sliding) // a new IR's cab look slides in: LOAD is in its place at the end
            r.e.showAmpView (true, false);
        pump (100);
        r.window.wait();
        r.window.click (r.window.centreOf (r.e.irPanel->loadKey));
        if (! waitFor ([] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()); }))
        {
            ADD_FAILURE() << "no chooser";
            return nullptr;
        }
        juce::FileBrowserComponent* browser = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                    browser = b;
                find (*child);
            }
        };
        find (*juce::Component::getCurrentlyModalComponent());
        auto* list = browser != nullptr ? dynamic_cast<juce::ListBox*> (browser->getDisplayComponent()) : nullptr;
        if (list == nullptr || ! waitFor ([&] { return (size_t) list->getModel()->getNumRows() == count; }))
        {
            ADD_FAILURE() << "rows " << (list != nullptr ? list->getModel()->getNumRows() : -1);
            return nullptr;
        }
        return list;
    };
    // The bytes of the name of each row, as listed.
    const auto rowNames = [] (juce::ListBox& list)
    {
        std::vector<std::string> bytes;
        auto& contents = dynamic_cast<juce::DirectoryContentsDisplayComponent&> (list).directoryContentsList;
        for (int i = 0; i < contents.getNumFiles(); ++i)
            bytes.push_back (contents.getFile (i).getFileName().toStdString());
        return bytes;
    };
    // A real double click on the row of that name, until it has its effect (a click that
    // comes while the chooser's window is still being placed is lost).
    const auto pick = [&rowNames] (juce::ListBox& list, const std::string& name, auto&& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto listed = rowNames (list);
            const auto row = (int) (std::find (listed.begin(), listed.end(), name) - listed.begin());
            if (row == (int) listed.size())
                break;
            list.scrollToEnsureRowIsOnscreen (row);
            pump (200);
            const auto spot = list.localAreaToGlobal (list.getRowPosition (row, true)).getCentre();
            kit_test::xdotool ({ "mousemove", juce::String (spot.x), juce::String (spot.y), "click", "--repeat", "2", "--delay", "80", "1" });
            if (waitFor (done))
                return true;
        }
        return false;
    };
    const auto closed = [] { return juce::Component::getCurrentlyModalComponent() == nullptr; };

    auto* list = open (2 + std::size (names));
    ASSERT_NE (list, nullptr);
    auto listed = rowNames (*list);
    std::sort (listed.begin(), listed.end());
    std::vector<std::string> expected (std::begin (names), std::end (names));
    expected.push_back (folder);
    expected.push_back ("first 1x12.wav");
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (listed, expected);
    ASSERT_TRUE (pick (*list, names[0], closed));
    EXPECT_TRUE (waitFor ([&] { return r.e.irInfo.name == juce::String::fromUTF8 ("Amp\xef\xbf\xbd Cabinet 4x12 V30 SM57 off-axis 2in"); }))
        << r.e.irInfo.name << " " << r.e.irInfo.error;
    EXPECT_TRUE (r.e.irInfo.error.isEmpty());
    EXPECT_EQ (r.e.cabLook, 3);

    // Into the Latin-1 folder, and the file in it.
    list = open (2 + std::size (names));
    ASSERT_NE (list, nullptr);
    ASSERT_TRUE (pick (*list, folder, [&] { return rowNames (*list) == std::vector<std::string> { inner }; }));
    ASSERT_TRUE (pick (*list, inner, closed));
    EXPECT_TRUE (waitFor ([&] { return r.e.irInfo.name == "inner 4x12"; })) << r.e.irInfo.name << " " << r.e.irInfo.error;
}

// LOAD through the desktop's dialog, stood in for by zenity and by kdialog: the dialog starts
// in the last IR's folder, given as an absolute path, and is offered every letter case of the
// extensions. Each answer opens exactly the file it names, byte for byte with only the line end
// removed (a file of the name a trim or another decoding would give holds no audio); an answer
// that names no file loads nothing and says why, offering the framework's own chooser in that
// folder; a cancel says nothing. LOAD again while a dialog is open, or the editor closed then,
// ends that dialog. A file picked and gone before it is read is reported as a file that cannot
// be loaded. In a folder whose path is not UTF-8, or that holds a name that is not (which the
// dialogs do not show), LOAD opens the framework's own chooser. The dialog runs without the
// legacy file name encodings of the host's environment (by which it would show and answer
// another name) and with UTF-8 for its text in place of the host's character set. The host's
// working folder, environment and descriptors stay as they were, the dialog inherits none of
// its descriptors, and no child is left.
TEST (IrStrip, TheDesktopDialogLoadsExactlyTheFilePickedOrSaysWhyNot)
{
    Files files;
    const auto& folder = files.folder;
    const auto at = [&folder] (const std::string& name) { return juce::File (outside_names::asGiven (folder.getFullPathName().toStdString() + "/" + name)); };
    const auto dir = folder.getFullPathName().toStdString();
    // LOAD's folder holds names in UTF-8 only (beyond ASCII too); those that are not lie in
    // the archive beside them.
    ASSERT_TRUE (at ("archive").createDirectory());
    for (const std::string name : { "start.wav", "Trail.wav ", " Lead.wav", "New\nline.wav", "archive/Caf\xe9.wav", "(null)" })
        writeIr (at (name), 0.1);
    for (const std::string decoy : { "Trail.wav", "Lead.wav", "New", "line.wav", "Caf\xc3\xa9.wav", "archive/Caf\xc3\xa9.wav", "archive/Caf\xc3\xa9.wav " })
        ASSERT_TRUE (at (decoy).replaceWithText ("not audio"));
    ASSERT_TRUE (at ("archive/Caf\xe9 IRs").createDirectory());
    writeIr (at ("archive/Caf\xe9 IRs/inner.wav"), 0.1);
    // As some users keep for old archives.
    testing_support::ScopedVariable latin1 ("G_FILENAME_ENCODING", "ISO-8859-1"), broken ("G_BROKEN_FILENAMES", "1"),
        charset ("CHARSET", "ISO-8859-1");

    struct Case
    {
        const char* what;
        std::string answer;
        int code;
        const char* loads; // the name shown, or nullptr when nothing loads
        bool told;
    };
    const Case cases[] = {
        { "a trailing space", dir + "/Trail.wav \n", 0, "Trail", false },
        { "a leading space", dir + "/ Lead.wav\n", 0, " Lead", false },
        { "a newline inside", dir + "/New\nline.wav\n", 0, "New\nline", false },
        { "(null)", "(null)\n", 0, nullptr, true },
        { "a relative path", "Trail.wav\n", 0, nullptr, true },
        { "an empty line", "\n", 0, nullptr, true },
        { "cancel", "", 1, nullptr, false },
    };

    for (const char* program : { "zenity", "kdialog" })
    {
        SCOPED_TRACE (program);
        testing_support::StandInDialog dialog (program);
        testing_support::ScopedPath path (dialog.onPath);
        Rig r;
        r.load (at ("start.wav")); // LOAD starts in this folder from now on
        MarlockEditor::irFileChoice = nullptr;
        const auto host = testing_support::HostState::now();

        const auto settled = [&r] { return r.processor->loaderPool->getNumJobs() == 0; };

        int runs = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            dialog.answer (c.answer, c.code);
            const auto before = r.e.irInfo.name;
            const auto changes = r.changes;
            r.e.irWatch.onChange = [&r]
            {
                ++r.changes;
                r.e.irChanged();
            };
            clickLoad (r);
            ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1; }));
            const auto run = dialog.run (++runs);
            // The chooser reaps the dialog and acts on its answer in one go: once the dialog is
            // reaped, the load has been asked for, the box is up, or nothing was done.
            ASSERT_GT (run.pid, 0);
            ASSERT_TRUE (waitFor ([&] { return ! testing_support::isUnreapedChild (run.pid); }));
            if (c.loads != nullptr)
            {
                // The load is over, and every change it sent handled (one or two: the second
                // finds the first still queued, or already handled on a busy machine), before
                // the next case counts.
                EXPECT_TRUE (waitFor (settled));
                Rig::handleWhatIsQueued();
                EXPECT_GT (r.changes, changes);
                EXPECT_EQ (r.e.irInfo.name, juce::String::fromUTF8 (c.loads)) << r.e.irInfo.error;
                EXPECT_TRUE (r.e.irInfo.error.isEmpty()) << r.e.irInfo.error;
            }
            else if (c.told)
            {
                // The way to the file: the framework's own chooser, in the same folder.
                const auto seen = testing_support::whenTheDialogNamesNoFile (
                    [] (auto&& done) { return waitFor (done); });
                EXPECT_TRUE (seen.message.contains ("could not give the name of the file you picked")) << seen.message;
                EXPECT_TRUE (seen.message.contains ("Nothing was opened.")) << seen.message;
                EXPECT_EQ (seen.own.folder, folder);
                EXPECT_EQ (seen.own.name, "");
            }
            else
            {
                pump (300);
                EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "a cancel says nothing";
            }
            if (c.loads == nullptr)
            {
                EXPECT_TRUE (waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
                pump (200);
                EXPECT_TRUE (settled());
                EXPECT_EQ (r.changes, changes) << "nothing loads";
                EXPECT_EQ (r.e.irInfo.name, before);
            }

            EXPECT_EQ (run.cwd, host.cwd) << "the host's own working folder";
            EXPECT_EQ (run.inheritedFds, std::vector<std::string>()) << "the dialog inherits no descriptor beyond 0, 1, 2";
            if (std::string (program) == "zenity")
            {
                EXPECT_TRUE (run.has ("--filename=" + dir + "/")) << "starts in the folder, with no name";
                EXPECT_TRUE (run.has ("--file-filter=*.wav *.wave *.aif *.aiff *.flac | *.[wW][aA][vV] *.[wW][aA][vV][eE] "
                                      "*.[aA][iI][fF] *.[aA][iI][fF][fF] *.[fF][lL][aA][cC]"));
                EXPECT_FALSE (run.has ("--save"));
            }
            else
            {
                const std::vector<std::string> tail { "--getopenfilename", dir + "/",
                                                      "(*.[wW][aA][vV] *.[wW][aA][vV][eE] *.[aA][iI][fF] *.[aA][iI][fF][fF] *.[fF][lL][aA][cC])" };
                ASSERT_GE (run.args.size(), 3u);
                EXPECT_EQ (std::vector<std::string> (run.args.end() - 3, run.args.end()), tail);
            }
            EXPECT_EQ (run.encodings, "unset unset") << "the dialog gets no legacy file name encoding";
            EXPECT_EQ (run.charset, "UTF-8") << "the dialog takes its text as UTF-8";
        }

        // A file picked and then removed (or renamed) before the editor reads it: no cancel,
        // but a file that cannot be loaded, said as for any such file.
        dialog.answer (dir + "/Gone.wav\n", 0);
        const auto changes = r.changes;
        clickLoad (r);
        ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1; }));
        ++runs;
        EXPECT_TRUE (waitFor ([&] { return settled() && r.changes > changes; })) << "the load is tried";
        Rig::handleWhatIsQueued();
        EXPECT_EQ (r.e.irWindowText(), "CANNOT LOAD");
        EXPECT_FALSE (r.e.irInfo.error.isEmpty());

        // LOAD again while the dialog is open: the first dialog ends, the second answers.
        dialog.hold (true);
        dialog.answer (dir + "/ Lead.wav\n", 0);
        clickLoad (r);
        ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1; }));
        const auto first = dialog.run (++runs);
        clickLoad (r);
        ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1; }));
        ++runs;
        EXPECT_TRUE (waitFor ([&] { return ! testing_support::isUnreapedChild (first.pid); })) << "the first dialog is ended and reaped";
        dialog.hold (false);
        EXPECT_TRUE (waitFor ([&] { return r.e.irInfo.name == " Lead" && settled(); })) << r.e.irInfo.name;

        // The editor closed while its dialog is open.
        dialog.hold (true);
        {
            MarlockEditor e (*r.processor);
            e.setSize (1152, 768);
            e.showPage (2);
            e.showAmpView (true, false);
            e.chooseIrFile();
            ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1; }));
        }
        const auto closed = dialog.run (++runs);
        EXPECT_TRUE (waitFor ([&] { return ! testing_support::isUnreapedChild (closed.pid); })) << "its dialog is ended and reaped";
        dialog.hold (false);

        // An IR from a folder whose path is not UTF-8, which no dialog can be given: the next
        // LOAD opens the framework's own chooser there at once.
        dialog.answer (dir + "/archive/Caf\xe9 IRs/inner.wav\n", 0);
        clickLoad (r);
        ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1; }));
        ++runs;
        EXPECT_TRUE (waitFor ([&] { return r.e.irInfo.name == "inner" && settled(); })) << r.e.irInfo.name;
        clickLoad (r);
        EXPECT_EQ (testing_support::ownChooserStart ([] (auto&& done) { return waitFor (done); }).folder, at ("archive/Caf\xe9 IRs"));
        EXPECT_EQ (dialog.runs(), runs);

        // Back in LOAD's folder, a dialog answers a file whose name is not UTF-8 (picked in
        // another folder): it opens by its bytes, not the file of the name another decoding
        // gives. The next LOAD starts in that file's folder, whose names the dialogs cannot all
        // show: the framework's own chooser opens there at once.
        MarlockEditor::irFileChoice = [&r] (const juce::File&) { return r.choice; };
        r.load (at ("start.wav"));
        MarlockEditor::irFileChoice = nullptr;
        dialog.answer (dir + "/archive/Caf\xe9.wav\n", 0);
        clickLoad (r);
        ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1; }));
        ++runs;
        EXPECT_TRUE (waitFor ([&] { return r.e.irInfo.name == juce::String::fromUTF8 ("Caf\xef\xbf\xbd") && settled(); }))
            << r.e.irInfo.name << " / " << r.e.irInfo.error;
        EXPECT_TRUE (r.e.irInfo.error.isEmpty()) << r.e.irInfo.error;
        clickLoad (r);
        EXPECT_EQ (testing_support::ownChooserStart ([] (auto&& done) { return waitFor (done); }).folder, at ("archive"));
        EXPECT_EQ (dialog.runs(), runs);
        EXPECT_EQ (dialog.run (runs).encodings, "unset unset");

        pump (200);
        EXPECT_STREQ (::getenv ("G_FILENAME_ENCODING"), "ISO-8859-1") << "the host keeps its own";
        EXPECT_STREQ (::getenv ("G_BROKEN_FILENAMES"), "1");
        EXPECT_STREQ (::getenv ("CHARSET"), "ISO-8859-1");
        EXPECT_EQ (testing_support::HostState::now(), host);
        EXPECT_EQ (testing_support::childrenOfThisProcess(), std::vector<pid_t>()) << "no child is left";
    }
}

// The patterns a chooser is given reach the desktop's dialog (stood in for by zenity) with
// each letter widened to its every case, the letter itself among them, and all else as it was,
// byte for byte: what the pattern means is only ever widened in letter case. Letters are folded
// as a desktop host's UTF-8 locale folds them.
TEST (DesktopDialog, PatternsTakeEveryCaseOfTheirLettersAndKeepAllElseByteForByte)
{
    struct Row
    {
        const char* pattern;
        const char* given; // as the dialog is given it
    };
    const Row rows[] = {
        { "*.wav", "*.[wW][aA][vV]" },
        { "IR?.WaV", "[iI][rR]?.[wW][aA][vV]" },
        { "*.\xc3\xa9", "*.[\xc3\xa9\xc3\x89]" },                          // é: é, É
        { "*.\xc7\x85", "*.[\xc7\x86\xc7\x84\xc7\x85]" },                  // titlecase Dz: dz, DZ and itself
        { "[ab]*.x", "[ab]*.[xX]" },                                   // a set as it is
        { "[]a]*.x", "[]a]*.[xX]" },                                   // ']' first is a member
        { "[!]a]*.x", "[!]a]*.[xX]" },
        { "[^a-c]x", "[^a-c][xX]" },                                   // a negated set
        { "[a\\]b]x", "[a\\]b][xX]" },                                 // an escaped ']' inside
        { "[[:alpha:]b]x", "[[:alpha:]b][xX]" },                       // a class inside
        { "\\a*.x", "\\a*.[xX]" },                                     // an escaped letter
        { "\\[a]", "\\[[aA]]" },                                       // an escaped '[' opens no set
        { "*.x\\", "*.[xX]\\" },                                       // a backslash at the end
        { "x[ab", "[xX][ab" },                                         // a '[' that no ']' ends
        { "Caf\xe9*.wav", "[cC][aA][fF]\xe9*.[wW][aA][vV]" },          // a byte that is no character
        { "*.\xc3(", "*.\xc3(" },                                      // a sequence cut short
        { "\xef\xbf\xbd*.1", "\xef\xbf\xbd*.1" },                           // U+FFFD itself
    };

    struct Utf8Letters
    {
        Utf8Letters() : before (std::setlocale (LC_CTYPE, nullptr)) { set = std::setlocale (LC_CTYPE, "C.UTF-8") != nullptr; }
        ~Utf8Letters() { std::setlocale (LC_CTYPE, before.c_str()); }
        const std::string before;
        bool set = false;
    } letters;
    ASSERT_TRUE (letters.set);
    Files files;
    testing_support::StandInDialog dialog ("zenity");
    testing_support::ScopedPath path (dialog.onPath);
    int runs = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.pattern);
        juce::FileChooser chooser ("Patterns", files.folder, juce::String::fromUTF8 (row.pattern), true);
        bool ended = false;
        chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [&ended] (const juce::FileChooser&) { ended = true; });
        ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1 && ended; }));
        const auto run = dialog.run (++runs);
        const auto filter = std::string ("--file-filter=") + row.pattern + " | " + row.given;
        EXPECT_TRUE (run.has (filter)) << ::testing::PrintToString (run.args);
    }
}

// The desktop's dialog (stood in for by zenity and by kdialog) takes all its text in UTF-8
// whatever the host's locale, and keeps the host's language. Through env it gets CHARSET=UTF-8
// in place of the host's, no legacy file name encoding, a UTF-8 character type (that of the
// host's language where installed, else C.UTF-8) and each other category of the host's locale
// (C where a part of that is not installed, which leaves a program in the C locale). Without
// env it runs with the host's environment as it is, so only where that gives it UTF-8 for all
// its text (CHARSET, where set, naming UTF-8, and a locale that is installed and UTF-8) and no
// legacy name encoding; elsewhere the framework's own chooser opens.
TEST (DesktopDialog, TakesAllItsTextInUtf8InEveryLocaleOrTheOwnChooserOpens)
{
    struct Row
    {
        testing_support::HostLocale locale;
        bool utf8AsItIs; // the dialog, run with the host's environment, would take its text in UTF-8
    };
    std::vector<Row> rows {
        { { "LANG=C.UTF-8", { { "LANG", "C.UTF-8" } }, "C.UTF-8", "C.UTF-8" }, true },
        { { "LC_ALL=C.UTF-8 over a LANG naming a locale that is not installed", { { "LANG", "xx_YY.UTF-8" }, { "LC_ALL", "C.UTF-8" } },
            "C.UTF-8", "C.UTF-8" }, true },
        { { "LC_ALL=C with CHARSET=UTF-8", { { "LC_ALL", "C" }, { "CHARSET", "UTF-8" } }, "C.UTF-8", "C" }, false },
        { { "LANG=C.UTF-8 with CHARSET=ISO-8859-1", { { "LANG", "C.UTF-8" }, { "CHARSET", "ISO-8859-1" } }, "C.UTF-8", "C.UTF-8" }, false },
        { { "LANG=C.UTF-8 with G_FILENAME_ENCODING", { { "LANG", "C.UTF-8" }, { "G_FILENAME_ENCODING", "ISO-8859-1" } }, "C.UTF-8", "C.UTF-8" },
          false },
        { { "LANG=C.UTF-8 with G_BROKEN_FILENAMES", { { "LANG", "C.UTF-8" }, { "G_BROKEN_FILENAMES", "1" } }, "C.UTF-8", "C.UTF-8" }, false },
    };
    for (const auto& locale : testing_support::hostLocalesNotUtf8())
        rows.push_back ({ locale, false });
    // Latin-1 locales whose language and territory have a UTF-8 locale: made (installed), and
    // not (its other categories then C, the locale a program is left in).
    static const testing_support::MadeLocales withTwins (
        { { "de_DE", "ISO-8859-1", "xy_XY.ISO-8859-1" }, { "de_DE", "UTF-8", "xy_XY.UTF-8" }, { "de_DE", "UTF-8", "xz_XZ.UTF-8" } });
    if (withTwins.usable ("Latin-1 locales with a UTF-8 twin"))
    {
        rows.push_back ({ { "LANG=xy_XY.ISO-8859-1 beside xy_XY.UTF-8", { { "LANG", "xy_XY.ISO-8859-1" }, withTwins.path() }, "xy_XY.UTF-8",
                            "xy_XY.ISO-8859-1" }, false });
        rows.push_back ({ { "LANG=xz_XZ.ISO-8859-1, not installed, beside xz_XZ.UTF-8", { { "LANG", "xz_XZ.ISO-8859-1" }, withTwins.path() },
                            "xz_XZ.UTF-8", "C" }, false });
    }
    // German in Latin-1, installed or not, where the machine has German in UTF-8 (tools/deps.sh
    // generates it): the machine's own, found without LOCPATH, is its character type.
    const auto machineHas = [] (const char* name)
    {
        const testing_support::ScopedVariable system ("LOCPATH", nullptr);
        const auto locale = ::newlocale (LC_ALL_MASK, name, (locale_t) 0);
        if (locale != (locale_t) 0)
            ::freelocale (locale);
        return locale != (locale_t) 0;
    };
    if (machineHas ("de_DE.UTF-8"))
        rows.push_back ({ { "LANG=de_DE.ISO-8859-1 beside the machine's de_DE.UTF-8", { { "LANG", "de_DE.ISO-8859-1" } }, "de_DE.UTF-8",
                            machineHas ("de_DE.ISO-8859-1") ? "de_DE.ISO-8859-1" : "C" }, false });
    else
        std::cerr << "The row of German in Latin-1 is left out: the machine has no de_DE.UTF-8 (tools/deps.sh generates it).\n";
    testing_support::ScopedVariable latin1 ("G_FILENAME_ENCODING", nullptr), broken ("G_BROKEN_FILENAMES", nullptr);
    Files files;
    kit_test::ignoreXErrors(); // the own chooser's window, on a server with no window manager

    for (const char* program : { "zenity", "kdialog" })
    {
        for (const bool env : { true, false })
        {
            testing_support::StandInDialog dialog (program);
            testing_support::ScopedPath path (dialog.onPath);
            if (! env)
                dialog.withoutEnv();
            int runs = 0;
            for (const auto& [locale, utf8AsItIs] : rows)
            {
                SCOPED_TRACE (std::string (program) + (env ? " through env, " : " without env, ") + locale.what);
                const testing_support::ScopedLocale scoped (locale.variables);
                const auto variable = [] (const char* name)
                {
                    const char* value = ::getenv (name);
                    return std::string (value != nullptr ? value : "unset");
                };
                const auto charset = variable ("CHARSET");
                juce::FileChooser chooser ("Locale", files.folder, "*.wav", true);
                bool ended = false;
                chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                     [&ended] (const juce::FileChooser&) { ended = true; });
                if (env || utf8AsItIs)
                {
                    ASSERT_TRUE (waitFor ([&] { return dialog.runs() == runs + 1 && ended; }));
                    auto run = dialog.run (++runs);
                    EXPECT_EQ (run.charset, env ? "UTF-8" : charset);
                    EXPECT_EQ (run.encodings, "unset unset");
                    EXPECT_EQ (run.charmap, "UTF-8") << "its character type";
                    EXPECT_EQ (run.localeWarnings, "") << "every part of its locale is made";
                    EXPECT_EQ (run.categories["LC_CTYPE"], locale.characterType);
                    for (const char* category : { "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",
                                                  "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION" })
                        EXPECT_EQ (run.categories[category], locale.otherCategories) << category;
                    EXPECT_EQ (run.categories["LANG"], variable ("LANG") == "unset" ? "" : variable ("LANG")) << "the host's LANG";
                    EXPECT_EQ (run.locpath, variable ("LOCPATH")) << "the host's LOCPATH";
                }
                else
                {
                    EXPECT_EQ (testing_support::ownChooserStart ([] (auto&& done) { return waitFor (done); }).folder, files.folder);
                    EXPECT_TRUE (waitFor ([&] { return ended; }));
                    EXPECT_EQ (dialog.runs(), runs) << "no dialog runs";
                }
                EXPECT_EQ (variable ("CHARSET"), charset) << "the host keeps its own";
            }
        }
    }
}

namespace
{
// The IR of that name loaded, with every change of the load handled (after a pick in the real
// zenity: a minute at most on a busy machine).
bool loaded (Rig& r, const juce::String& name)
{
    const auto done = [&] { return r.e.irInfo.name == name && r.processor->loaderPool->getNumJobs() == 0; };
    for (int i = 0; i < 6000 && ! done(); ++i)
        pump (10);
    return done();
}

// LOAD's key clicked once the IR cab's look has come to rest.
void clickLoad (Rig& r)
{
    if (r.e.sliding)
        r.e.showAmpView (true, false);
    r.window.wait();
    r.window.click (r.window.centreOf (r.e.irPanel->loadKey));
}
} // namespace

// The real zenity, where it is installed, on a folder from a sample pack made on Windows: every
// letter case of the extensions is listed, and a file of another kind is not, as GTK's inline
// completion of a name typed into its location entry shows (it completes a name only from what
// the list shows): the first letters of each file complete to its whole name, which then loads,
// and "Ro" completes to "Room.AIFF", not to the "Room" it would share with "Room notes.txt".
// Also with a legacy file name encoding in the host's environment, by which zenity would show and
// answer "Caf\xc3\xa9.WAV" as "Caf\xc3\x83\xc2\xa9.WAV".
TEST (IrStrip, TheRealZenityListsEveryLetterCaseAndLoadsThePick)
{
    if (! testing_support::RealZenity::installed())
        GTEST_SKIP() << "zenity or xdotool is not installed";
    testing_support::RealZenity zenity ([] { pump (10); });
    testing_support::ScopedVariable latin1 ("G_FILENAME_ENCODING", "ISO-8859-1");

    Files files;
    const auto pack = files.folder.getChildFile ("pack");
    ASSERT_TRUE (pack.createDirectory());
    struct Pick
    {
        const char* typed;
        const char* completion; // what GTK adds to it
    };
    const Pick picks[] = { { "Cab", ".FLAC" }, { "Caf", "\xc3\xa9.WAV" }, { "I", "R.WAV" }, { "M", "ixed.Wav" }, { "Ro", "om.AIFF" } };
    for (const auto& p : picks)
        writeIr (pack.getChildFile (juce::String::fromUTF8 ((std::string (p.typed) + p.completion).c_str())), 0.1);
    ASSERT_TRUE (pack.getChildFile ("Room notes.txt").replaceWithText ("not audio"));

    Rig r;
    r.load (pack.getChildFile ("IR.WAV")); // LOAD starts in the pack from now on
    MarlockEditor::irFileChoice = nullptr;
    r.e.irInfo.name.clear();

    for (const auto& p : picks)
    {
        const auto file = pack.getChildFile (juce::String::fromUTF8 ((std::string (p.typed) + p.completion).c_str()));
        SCOPED_TRACE (file.getFileName());
        clickLoad (r);
        ASSERT_TRUE (zenity.focus ("Load an impulse response")) << "zenity's dialog never showed";
        EXPECT_TRUE (zenity.complete (pack.getFullPathName().toStdString() + "/" + p.typed, p.completion)) << "completed as listed";
        ASSERT_TRUE (zenity.keys ({ "Return" }));
        EXPECT_TRUE (loaded (r, file.getFileNameWithoutExtension()))
            << r.e.irInfo.name << " / " << r.e.irInfo.error << (zenity.showing ("Load an impulse response") ? " / zenity still open" : "");
        EXPECT_TRUE (r.e.irInfo.error.isEmpty());
    }
}

// LOAD through the real zenity, where it is installed, in each locale a host may run in whose
// character set is not UTF-8, with GTK's own input and through an X input method. zenity printed
// the path picked in the locale's character set: "Caf\xc3\xa9.wav" came out as "Caf?.wav" in the
// C locale and as "Caf\xe9.wav" in a Latin-1 one, each another file. Typed through an X input
// method, the "\xc3\xa9" arrived in the character set of the locale's character type, read as
// GLib's: in the C and Latin-1 locales not at all ("Caf.wav" opened), in GB18030 as text the
// dialog would not take. A pick typed into its location entry as "Café.wa", completed by GTK to
// "Café.wav", loads exactly that file, not the decoy of any of those names beside it. LOAD
// starts in a folder of UTF-8 names only (in the decoys' folder the framework's own chooser
// opens).
TEST (IrStrip, TheRealZenityLoadsThePickInEveryLocale)
{
    if (! testing_support::RealZenity::installed())
        GTEST_SKIP() << "zenity or xdotool is not installed";
    testing_support::RealZenity zenity ([] { pump (10); });
    Files files;
    const auto start = files.folder.getChildFile ("start"), picks = files.folder.getChildFile ("picks");
    ASSERT_TRUE (start.createDirectory());
    ASSERT_TRUE (picks.createDirectory());
    writeIr (start.getChildFile ("start.wav"), 0.1);
    const auto dir = picks.getFullPathName().toStdString();
    for (const std::string name : { "Caf\xc3\xa9.wav", "Caf?.wav", "Caf\xe9.wav", "Caf.wav" })
        writeIr (juce::File (outside_names::asGiven (dir + "/" + name)), 0.1);

    Rig r;
    for (const auto& locale : testing_support::withXInputMethod (testing_support::hostLocalesNotUtf8()))
    {
        SCOPED_TRACE (locale.what);
        const testing_support::ScopedLocale scoped (locale.variables);
        MarlockEditor::irFileChoice = [&r] (const juce::File&) { return r.choice; };
        r.load (start.getChildFile ("start.wav")); // LOAD starts there
        MarlockEditor::irFileChoice = nullptr;
        clickLoad (r);
        const std::string title = "Load an impulse response";
        ASSERT_TRUE (zenity.focus (title)) << "zenity's dialog never showed";
        ASSERT_TRUE (zenity.complete (dir + "/Caf\xc3\xa9.wa", "v")) << "the name is in its location entry";
        ASSERT_TRUE (zenity.keys ({ "Return" }));
        EXPECT_TRUE (loaded (r, juce::String::fromUTF8 ("Caf\xc3\xa9")))
            << r.e.irInfo.name << " / " << r.e.irInfo.error << (zenity.showing (title) ? " / zenity still open" : "");
        EXPECT_TRUE (r.e.irInfo.error.isEmpty());
    }
}

TEST (IrStrip, MessagesFlashForTheirTimesOnTheTestClock)
{
    Files files;
    const auto good = files.folder.getChildFile ("Room 2x12.wav");
    const auto longer = files.folder.getChildFile ("Hall.wav");
    const auto broken = files.folder.getChildFile ("broken.wav");
    writeIr (good, 0.1);
    writeIr (longer, 1.5);
    broken.replaceWithText ("this is no audio file");

    Rig r;
    const auto at = [&] (double ms)
    {
        r.clock.now = ms;
        r.e.irMessageTick();
    };

    // A failed load with no IR: "CANNOT LOAD", flashed and then kept.
    r.clock.now = 10000.0;
    r.load (broken);
    EXPECT_EQ (r.e.irWindowText(), "CANNOT LOAD");
    EXPECT_EQ (r.e.irMessage, "CANNOT LOAD");
    EXPECT_EQ (r.e.irMessageUntil, 12500.0);
    EXPECT_TRUE (r.e.irMessageTimer.isTimerRunning());
    EXPECT_EQ (param (*r.processor, "cab"), 1.0f) << "a failed load does not switch the cab";
    at (12499.0);
    EXPECT_EQ (r.e.irMessage, "CANNOT LOAD");
    at (12500.0);
    EXPECT_TRUE (r.e.irMessage.isEmpty());
    EXPECT_FALSE (r.e.irMessageTimer.isTimerRunning());
    EXPECT_EQ (r.e.irWindowText(), "CANNOT LOAD");

    // The same failure again does not flash; a success in between lets it flash again.
    r.load (broken);
    EXPECT_TRUE (r.e.irMessage.isEmpty());
    r.load (good);
    EXPECT_EQ (r.e.irWindowText(), "ROOM 2X12");
    EXPECT_EQ (r.e.cabLook, 2);
    EXPECT_EQ (r.e.cabName(), "2x12");
    r.clock.now = 20000.0;
    r.load (broken);
    EXPECT_EQ (r.e.irWindowText(), "CANNOT LOAD");
    at (22499.0);
    EXPECT_EQ (r.e.irWindowText(), "CANNOT LOAD");
    r.clock.now = 22500.0;
    EXPECT_EQ (r.e.irWindowText(), "ROOM 2X12") << "the loaded IR's name shows again at once";

    // An IR cut to one second: "CUT TO 1 S" for 1.5 s, then its name; not again for the same name.
    r.clock.now = 30000.0;
    r.load (longer);
    EXPECT_EQ (r.e.irWindowText(), "CUT TO 1 S");
    r.clock.now = 31499.0;
    EXPECT_EQ (r.e.irWindowText(), "CUT TO 1 S");
    at (31500.0);
    EXPECT_EQ (r.e.irWindowText(), "HALL");
    r.load (longer);
    EXPECT_EQ (r.e.irWindowText(), "HALL");

    // A file picked and then removed (or renamed) before the editor reads it: no cancel, but a
    // file that cannot be loaded, flashed as the broken one was; the IR loaded stays.
    const auto gone = files.folder.getChildFile ("Gone.wav");
    writeIr (gone, 0.1);
    ASSERT_TRUE (gone.deleteFile());
    r.clock.now = 40000.0;
    r.load (gone);
    EXPECT_EQ (r.e.irWindowText(), "CANNOT LOAD");
    EXPECT_EQ (r.e.irMessageUntil, 42500.0);
    at (42500.0);
    EXPECT_EQ (r.e.irWindowText(), "HALL");
}

TEST (IrStrip, DamagedIrFromTheHostStateShowsIrError)
{
    Files files;
    const auto good = files.folder.getChildFile ("Good.wav");
    writeIr (good, 0.1);
    juce::MemoryBlock damaged;
    {
        Rig r;
        r.load (good);
        juce::MemoryBlock blob;
        r.processor->getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml->getChildByName ("IR"), nullptr);
        xml->getChildByName ("IR")->setAttribute ("sum", "0");
        juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

        // Restored under an open editor: flashed, then steady.
        r.clock.now = 5000.0;
        r.processor->setStateInformation (damaged.getData(), (int) damaged.getSize());
        EXPECT_TRUE (waitFor ([&] { return r.e.irInfo.error.isNotEmpty(); }));
        EXPECT_EQ (r.e.irMessage, "IR ERROR");
        EXPECT_EQ (r.e.irWindowText(), "IR ERROR");
        r.clock.now = 7500.0;
        r.e.irMessageTick();
        EXPECT_EQ (r.e.irWindowText(), "IR ERROR");
    }
    // Opened on a processor that already has the error: shown, not flashed.
    auto processor = makeProcessor();
    processor->setStateInformation (damaged.getData(), (int) damaged.getSize());
    MarlockEditor e (*processor);
    EXPECT_EQ (e.irWindowText(), "IR ERROR");
    EXPECT_TRUE (e.irMessage.isEmpty());
    EXPECT_EQ (e.lastIrError, "IR ERROR");
}

TEST (IrStrip, NamesAreFittedForLettering)
{
    auto processor = makeProcessor();
    MarlockEditor e (*processor);
    const std::pair<const char*, const char*> cases[] = {
        { "my_cab (room) #2", "MY CAB ROOM 2" },
        { "__([])__", "IR" },
        { "##abc", "ABC" },
        { "mix 50% +3dB v1.2-a", "MIX 50% +3DB V1.2-A" },
        { "abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD" },
        { "abcdefghijklmnopqrstuvwxyz123_xyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ123" },
        { "caf\xc3\xa9 \xc3\xbc" "ber", "CAF BER" },
    };
    for (auto [name, shown] : cases)
    {
        e.irInfo.name = juce::String::fromUTF8 (name);
        EXPECT_EQ (e.irWindowText(), shown) << name;
    }
    e.irInfo.name.clear();
    e.irInfo.error = "The file could not be read.";
    EXPECT_EQ (e.irWindowText(), "CANNOT LOAD");
    e.irInfo.error = "IR ERROR";
    EXPECT_EQ (e.irWindowText(), "IR ERROR");
}

TEST (IrStrip, DrawnInCodeAtAnyWidthAndFromItsPicture)
{
    // The code-drawn face draws the strip in code: sizes of a 692-wide strip scaled by width.
    auto processor = makeProcessor();
    CatalogueWithout art ({ "tabRack" });
    MarlockEditor fallback (*processor, art.source());
    ASSERT_FALSE (fallback.faceMode);
    auto& strip = *fallback.irPanel;
    for (int width : { 692, 346, 1038 })
    {
        const float s = (float) width / 692.0f;
        strip.setSize (width, juce::roundToInt (50.0f * s));
        EXPECT_EQ (strip.loadKey.getBounds(),
                   juce::Rectangle<float> (528.0f * s, 7.0f * s, 150.0f * s, 36.0f * s).getSmallestIntegerContainer());
    }
    strip.setSize (692, 50);
    const auto image = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (kit_test::pixelIs (image, 30, 44, MarlockEditor::stripFill, 8)) << "the plate";
    EXPECT_TRUE (kit_test::pixelIs (image, 300, 12, MarlockEditor::windowFill, 8)) << "the window";
    EXPECT_TRUE (kit_test::pixelIs (image, 540, 38, MarlockEditor::loadFill, 8)) << "the LOAD key";
    // "NO IR" is dim, a name bright.
    const auto dim = brightness (image, { 74, 15, 120, 20 });
    fallback.irInfo.name = "Room";
    const auto lit = brightness (strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f), { 74, 15, 120, 20 });
    EXPECT_GT (lit, dim + 0.01f);

    // In the face the strip is the picture, and the LOAD key darkens while pressed.
    Rig r;
    auto& pictured = *r.e.irPanel;
    const auto key = pictured.loadKey.getBounds().reduced (6);
    const auto up = brightness (pictured.createComponentSnapshot (pictured.getLocalBounds()), key);
    hover (r.window, r.e, r.window.centreOf (pictured.loadKey));
    r.window.down (r.window.centreOf (pictured.loadKey));
    const auto pressed = brightness (pictured.createComponentSnapshot (pictured.getLocalBounds()), key);
    r.choice = juce::File();
    r.window.up (r.window.centreOf (pictured.loadKey));
    EXPECT_LT (pressed, up - 0.02f);
}

//==============================================================================
namespace
{
// A glyph sheet of three 10 x 20 cells for the order "AB-": A solid red, B empty, - a bar.
struct GlyphSkin
{
    GlyphSkin()
    {
        juce::Image sheet (juce::Image::ARGB, 30, 20, true);
        sheet.clear ({ 0, 0, 10, 20 }, juce::Colours::red);
        sheet.clear ({ 20, 8, 10, 4 }, juce::Colours::blue);
        juce::MemoryOutputStream out (png, false);
        juce::PNGImageFormat().writeImageToStream (sheet, out);
        out.flush();
        glyphs.addResource (1, png.getData(), (int) png.getSize());
        skin.glyphs = &glyphs;
        const juce::String json = R"({"glyphs": {"order": "AB-"}})";
        skin.manifest.addLayer (json.toRawUTF8(), (int) json.getNumBytesAsUTF8());
    }
    juce::Image draw (const juce::String& text, juce::Rectangle<float> rect, juce::Justification j, int w = 30, int h = 20)
    {
        return kit_test::drawn (w, h, [&] (juce::Graphics& g) { mk::drawLettered (g, skin, text, rect, j, 1.0f, juce::Colours::white); });
    }
    juce::MemoryBlock png;
    rk::ArtImage glyphs;
    rk::Skin skin;
};

bool same (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (LetteredText, GlyphSheetLettersTakeTheColourAndFitTheirRectangle)
{
    GlyphSkin glyphs;
    const juce::Rectangle<float> box (0.0f, 0.0f, 30.0f, 20.0f);

    // One A fills the height; its pixels take the colour, not the sheet's red.
    auto one = glyphs.draw ("a", box, juce::Justification::centredLeft);
    EXPECT_TRUE (kit_test::pixelIs (one, 4, 10, juce::Colours::white, 8));
    EXPECT_EQ (one.getPixelAt (20, 10).getAlpha(), 0);

    // Six glyphs would be 10 high: never below 12 (60 %), so the text is cut to five, 6 wide
    // each, centred: A at 0..6, B (empty) at 6..12, A at 12..18 ...
    auto cut = glyphs.draw ("ABABAB", box, juce::Justification::centred);
    EXPECT_GT (cut.getPixelAt (3, 10).getAlpha(), 200);
    EXPECT_EQ (cut.getPixelAt (9, 10).getAlpha(), 0);
    EXPECT_GT (cut.getPixelAt (27, 10).getAlpha(), 200);
    EXPECT_EQ (cut.getPixelAt (3, 2).getAlpha(), 0) << "12 high, centred in 20";

    // Characters the sheet lacks become one space however many there are; a slash too.
    EXPECT_TRUE (same (glyphs.draw ("A//B-", box, juce::Justification::centredLeft),
                       glyphs.draw ("A B-", box, juce::Justification::centredLeft)));
    EXPECT_TRUE (same (glyphs.draw ("a?*-", box, juce::Justification::centredLeft),
                       glyphs.draw ("A -", box, juce::Justification::centredLeft)));
    // Only missing characters: nothing.
    auto none = glyphs.draw ("xyz", box, juce::Justification::centredLeft);
    EXPECT_EQ (kit_test::countNear (none, none.getBounds(), juce::Colours::transparentBlack, 0), 30 * 20);
    // A rectangle smaller than a pixel still draws into one pixel, without harm.
    glyphs.draw ("A", { 1.0f, 1.0f, 0.4f, 0.4f }, juce::Justification::centred);
}

TEST (LetteredText, WithoutASheetTheBodyFontGetsTheTextUnchanged)
{
    rk::Skin plain;
    const juce::Rectangle<float> box (2.0f, 2.0f, 180.0f, 24.0f);
    const auto ours = kit_test::drawn (200, 30, [&] (juce::Graphics& g)
                                       { mk::drawLettered (g, plain, "Room a/b", box, juce::Justification::centredLeft, 1.0f,
                                                           juce::Colours::orange); });
    const auto kit = kit_test::drawn (200, 30, [&] (juce::Graphics& g)
                                      {
                                          g.setColour (juce::Colours::orange);
                                          rk::drawValueText (g, plain, "Room a/b", box, juce::Justification::centredLeft,
                                                             juce::Colours::orange, 1.0f);
                                      });
    EXPECT_TRUE (same (ours, kit));
    EXPECT_GT (kit_test::countNear (ours, ours.getBounds(), juce::Colours::orange, 40), 20);
}

// The stand-in dialog the tests above start, started here by a host that hands it 0, 1, 2 and
// one file at 7 (and closes everything else): it records exactly that one, never a descriptor
// of its own making, also when its shell is held up after each fork (its script opens pipes and
// files as it goes, and its children run on meanwhile).
TEST (StandInDialog, RecordsExactlyTheDescriptorsItIsHanded)
{
    testing_support::StandInDialog dialog ("zenity");
    const auto handed = dialog.path + "/handed";
    const int file = ::open (handed.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (file, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, file, 7); // (the copy stays open across exec)
    for (int fd = 3; fd < 7; ++fd)
        posix_spawn_file_actions_addclose (&actions, fd);
    posix_spawn_file_actions_addclosefrom_np (&actions, 8);

    const auto program = dialog.onPath + "/zenity";
    const std::string preload = std::string ("LD_PRELOAD=") + MARLOCK_FORK_PAUSE;
    char* const argv[] = { const_cast<char*> (program.c_str()), nullptr };
    std::vector<char*> plain, paused;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "LD_PRELOAD=", 11) != 0)
            plain.push_back (*e);
    paused = plain;
    paused.push_back (const_cast<char*> (preload.c_str()));
    plain.push_back (nullptr);
    paused.push_back (nullptr);

    int n = 0;
    for (auto* env : { plain.data(), paused.data() })
    {
        pid_t pid = 0;
        int status = -1;
        ASSERT_EQ (::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, env), 0);
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        ++n;
        EXPECT_EQ (dialog.run (n).inheritedFds, std::vector<std::string> { "7 -> " + handed })
            << "run " << n << (env == paused.data() ? ", held up after each fork" : "");
    }
    posix_spawn_file_actions_destroy (&actions);
    ::close (file);
}

// The host's descriptors as the tests above compare them: one is the same while its number
// holds the same open file, whatever that file is called by now, and another once its number
// holds another file, even of the same name.
TEST (StandInDialog, AHostDescriptorIsTheSameWhileItsNumberHoldsTheSameFile)
{
    const auto folder = juce::File::createTempFile ("host-fds");
    ASSERT_TRUE (folder.createDirectory());
    const auto log = folder.getFullPathName().toStdString() + "/log.tmp";
    const int fd = ::open (log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (fd, 0);
    const auto before = testing_support::HostState::now();

    ASSERT_EQ (::rename (log.c_str(), (folder.getFullPathName().toStdString() + "/log").c_str()), 0);
    EXPECT_EQ (testing_support::HostState::now(), before) << "renamed, still the same file";

    const int other = ::open (log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::dup3 (other, fd, O_CLOEXEC), fd);
    ::close (other);
    EXPECT_FALSE (testing_support::HostState::now() == before) << "another file of the first one's name";

    ::close (fd);
    folder.deleteRecursively();
}
