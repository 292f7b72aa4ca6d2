// The writer every saved file goes through: on a disk that fills up at any byte, on a real
// small disk at every level, through symbolic links, with the file's permissions, and after
// saves that died half way; and renames that never replace, where the file system has no such
// rename nor hard links.

#include "DirReads.h"
#include "SavedFiles.h"

#include <ctime>
#include <memory>
#include <sys/stat.h>

using namespace testing_support;

namespace
{
// A fresh folder, removed with everything in it.
struct Folder
{
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File dir = juce::File::createTempFile ("saved-file");
};

// Bytes no two calls with other seeds share at any place.
std::string bytes (size_t size, char seed)
{
    std::string s (size, 0);
    for (size_t i = 0; i < size; ++i)
        s[i] = (char) (seed + (char) (i * 7 + i / 251));
    return s;
}

bool save (const juce::File& f, const std::string& text)
{
    return rk::replaceFileContents (f, text.data(), text.size());
}

std::string linkOf (const juce::File& f)
{
    char target[4096];
    const auto n = ::readlink (f.getFullPathName().toRawUTF8(), target, sizeof (target));
    return n < 0 ? std::string ("(not a link)") : std::string (target, (size_t) n);
}

bool link (const std::string& target, const juce::File& at)
{
    return ::symlink (target.c_str(), at.getFullPathName().toRawUTF8()) == 0;
}

mode_t modeOf (const juce::File& f)
{
    struct stat st {};
    ::lstat (f.getFullPathName().toRawUTF8(), &st);
    return st.st_mode & 07777;
}
} // namespace

// A disk that takes any number of bytes up to the whole file, then is full: the save fails,
// says why, and the earlier file stays byte for byte with nothing else left in its folder.
TEST (SavedFile, AWriteCutShortAnywhereKeepsTheEarlierFile)
{
    Folder f;
    const auto target = f.dir.getChildFile ("Marlock Amplifier.settings");
    const auto earlier = bytes (30000, 'a'), newer = bytes (30720, 'b');
    ASSERT_TRUE (save (target, earlier));

    std::vector<size_t> budgets { 0, 1, 511, 4095, 4096, 20480, 24576, newer.size() - 1 };
    for (size_t b = 997; b < newer.size(); b += 997)
        budgets.push_back (b);
    for (const auto budget : budgets)
        for (const size_t step : { (size_t) 0, (size_t) 1000 })
        {
            SCOPED_TRACE (std::to_string (budget) + " bytes taken, " + std::to_string (step) + " at most at a time");
            const ShortWrites full (budget, step);
            errno = 0;
            EXPECT_FALSE (save (target, newer));
            EXPECT_EQ (errno, ENOSPC);
            EXPECT_EQ (contentsOf (target), earlier);
            EXPECT_EQ (entriesOf (f.dir), std::vector<std::string> { "Marlock Amplifier.settings" });
        }

    // Written a few bytes at a time but whole: every count is carried on from.
    {
        const ShortWrites piecemeal (newer.size(), 7);
        EXPECT_TRUE (save (target, newer));
    }
    EXPECT_EQ (contentsOf (target), newer);

    // A flush the disk fails is a failed save too.
    {
        const FailingFlush failing;
        errno = 0;
        EXPECT_FALSE (save (target, earlier));
        EXPECT_EQ (errno, EIO);
    }
    EXPECT_EQ (contentsOf (target), newer);
    EXPECT_EQ (entriesOf (f.dir), std::vector<std::string> { "Marlock Amplifier.settings" });
}

// A real 256 KB disk with anything from nothing to more than the file free: the file is
// replaced whole when the new one fits beside it, and otherwise stays as it was.
TEST (SavedFile, ASmallDiskAtEveryLevelKeepsTheEarlierFileOrTakesTheNewWhole)
{
    SmallDisk disk (256 * 1024);
    if (! disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    const auto target = disk.folder.getChildFile ("saved.state");
    const auto earlier = bytes (30000, 'a'), newer = bytes (30720, 'b');
    const size_t page = 4096, pagesNeeded = (newer.size() + page - 1) / page;

    int fitted = 0, refused = 0;
    for (size_t pages = 0; pages <= pagesNeeded + 2; ++pages)
    {
        disk.leaveFree (disk.freeBytes() + 999999); // the filler removed
        ASSERT_TRUE (save (target, earlier));
        const auto left = disk.leaveFree (pages * page);
        SCOPED_TRACE (std::to_string (left) + " bytes free");
        errno = 0;
        const bool saved = save (target, newer);
        EXPECT_EQ (saved, left >= pagesNeeded * page);
        ++(saved ? fitted : refused);
        if (saved)
            EXPECT_EQ (contentsOf (target), newer);
        else
        {
            EXPECT_EQ (errno, ENOSPC);
            EXPECT_EQ (contentsOf (target), earlier);
        }
        EXPECT_EQ (entriesOf (disk.folder), (std::vector<std::string> { ".filler", "saved.state" }));
    }
    EXPECT_EQ (refused, (int) pagesNeeded) << "the disk filled to each level";
    EXPECT_EQ (fitted, 3);
}

// A saved file that is a link (into a synced folder, say) stays a link, and the file it leads
// to takes the new bytes, also through a chain of links and a link to a file not made yet;
// the temporary file lies beside the file written, and none is left anywhere.
TEST (SavedFile, ThroughLinksTheLinkStaysAndTheFileItLeadsToTakesTheBytes)
{
    Folder f;
    const auto synced = f.dir.getChildFile ("synced"), app = f.dir.getChildFile ("app");
    ASSERT_TRUE (synced.createDirectory());
    ASSERT_TRUE (app.createDirectory());
    ASSERT_TRUE (save (synced.getChildFile ("tone.marlock"), "earlier"));
    ASSERT_TRUE (save (synced.getChildFile ("other.marlock"), "earlier"));
    ASSERT_TRUE (link ("../synced/tone.marlock", app.getChildFile ("relative.marlock")));
    ASSERT_TRUE (link (synced.getChildFile ("other.marlock").getFullPathName().toStdString(), app.getChildFile ("absolute.marlock")));
    ASSERT_TRUE (link ("relative.marlock", app.getChildFile ("chain.marlock")));
    ASSERT_TRUE (link ("../synced/new.marlock", app.getChildFile ("dangling.marlock")));

    const struct
    {
        const char* saved;
        const char* link;
        const char* written;
    } cases[] = {
        { "relative.marlock", "../synced/tone.marlock", "tone.marlock" },
        { "absolute.marlock", nullptr, "other.marlock" },
        { "chain.marlock", "relative.marlock", "tone.marlock" },
        { "dangling.marlock", "../synced/new.marlock", "new.marlock" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        const auto saved = app.getChildFile (c.saved);
        const auto before = linkOf (saved);
        const auto text = bytes (5000, c.saved[0]);
        EXPECT_TRUE (save (saved, text));
        EXPECT_EQ (linkOf (saved), before);
        if (c.link != nullptr)
            EXPECT_EQ (linkOf (saved), c.link);
        EXPECT_EQ (contentsOf (synced.getChildFile (c.written)), text);
    }
    EXPECT_EQ (entriesOf (app), (std::vector<std::string> { "absolute.marlock", "chain.marlock", "dangling.marlock", "relative.marlock" }));
    EXPECT_EQ (entriesOf (synced), (std::vector<std::string> { "new.marlock", "other.marlock", "tone.marlock" }));

    // Through a link onto a full disk: the link and its file's earlier bytes stay.
    const auto kept = contentsOf (synced.getChildFile ("tone.marlock"));
    {
        const ShortWrites full (100);
        EXPECT_FALSE (save (app.getChildFile ("relative.marlock"), bytes (5000, 'z')));
    }
    EXPECT_EQ (linkOf (app.getChildFile ("relative.marlock")), "../synced/tone.marlock");
    EXPECT_EQ (contentsOf (synced.getChildFile ("tone.marlock")), kept);
    EXPECT_EQ (entriesOf (synced), (std::vector<std::string> { "new.marlock", "other.marlock", "tone.marlock" }));

    // Links that lead round in a circle lead to no file.
    ASSERT_TRUE (link ("loop-b", app.getChildFile ("loop-a")));
    ASSERT_TRUE (link ("loop-a", app.getChildFile ("loop-b")));
    errno = 0;
    EXPECT_FALSE (save (app.getChildFile ("loop-a"), "text"));
    EXPECT_EQ (errno, ELOOP);
    EXPECT_EQ (linkOf (app.getChildFile ("loop-a")), "loop-b");
}

// Only a regular file is replaced: a folder or a pipe where the file should be (or where a
// link leads) is left alone, at once, and the save fails.
TEST (SavedFile, OnlyARegularFileIsReplaced)
{
    Folder f;
    const auto folder = f.dir.getChildFile ("folder.state"), pipe = f.dir.getChildFile ("pipe.state");
    ASSERT_TRUE (folder.getChildFile ("inside").createDirectory());
    ASSERT_TRUE (f.dir.getChildFile ("empty.state").createDirectory());
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (link ("pipe.state", f.dir.getChildFile ("to-pipe.state")));
    ASSERT_TRUE (link ("empty.state", f.dir.getChildFile ("to-folder.state")));
    const auto before = entriesOf (f.dir);

    for (const auto* name : { "folder.state", "empty.state", "pipe.state", "to-pipe.state", "to-folder.state" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (save (f.dir.getChildFile (name), "state"));
    }
    EXPECT_EQ (entriesOf (f.dir), before);
    EXPECT_TRUE (f.dir.getChildFile ("empty.state").isDirectory());
    struct stat st {};
    ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISFIFO (st.st_mode));
    EXPECT_EQ (linkOf (f.dir.getChildFile ("to-pipe.state")), "pipe.state");
}

// A replaced file keeps its permissions (a file only its owner may read stays so); a new one
// gets what the user's file mask gives any new file.
TEST (SavedFile, AReplacedFileKeepsItsModeAndANewOneTakesTheMasksMode)
{
    Folder f;
    for (const mode_t mode : { 0600, 0640, 0644, 0664, 0400 })
    {
        SCOPED_TRACE (mode);
        const auto target = f.dir.getChildFile ("kept-" + juce::String::toHexString ((int) mode));
        ASSERT_TRUE (save (target, "earlier"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        EXPECT_TRUE (save (target, "newer"));
        EXPECT_EQ (modeOf (target), mode);
        EXPECT_EQ (contentsOf (target), "newer");
    }

    for (const auto& [mask, mode] : { std::pair<mode_t, mode_t> (022, 0644), { 077, 0600 }, { 002, 0664 } })
    {
        SCOPED_TRACE (mask);
        const auto old = ::umask (mask);
        const auto target = f.dir.getChildFile ("new-" + juce::String::toHexString ((int) mask));
        EXPECT_TRUE (save (target, "first"));
        ::umask (old);
        EXPECT_EQ (modeOf (target), mode);
    }
}

// On a vfat disk through FUSE, which keeps neither owners nor modes, saves work all the same.
TEST (SavedFile, AFatDiskTakesSavesWithoutModes)
{
    FatDisk disk;
    if (! disk.mounted())
        GTEST_SKIP() << "no vfat disk can be mounted here (needs root, /dev/fuse, mkfs.vfat and fusefat)";
    const auto target = disk.folder.getChildFile ("Marlock Amplifier.settings");
    EXPECT_TRUE (save (target, bytes (9000, 'a')));
    EXPECT_TRUE (save (target, bytes (7000, 'b')));
    EXPECT_EQ (contentsOf (target), bytes (7000, 'b'));
    EXPECT_EQ (entriesOf (disk.folder), std::vector<std::string> { "Marlock Amplifier.settings" });
}

// Saves killed half way leave their temporary files beside the file; the next save removes
// them, but not that of a save another process is still writing, which then ends whole.
TEST (SavedFile, TheNextSaveRemovesWhatKilledSavesLeftButNoLiveSavesFile)
{
    Folder f;
    const auto target = f.dir.getChildFile ("Zust\xc3\xa4nde.state");
    ASSERT_TRUE (save (target, bytes (1000, 'a')));
    const auto large = bytes (3 << 20, 'b');

    PausedSave live (target, large, 1 << 20);
    ASSERT_TRUE (live.paused());
    const auto liveEntries = entriesOf (f.dir);
    ASSERT_EQ (liveEntries.size(), 2u) << "the file and the live save's";
    const auto liveFile = f.dir.getChildFile (liveEntries[0]);
    {
        // All held at once: each save would remove what the ones before it left.
        std::vector<std::unique_ptr<PausedSave>> killed;
        for (const size_t written : { 1, 65536, 200000 })
        {
            killed.push_back (std::make_unique<PausedSave> (target, large, written));
            ASSERT_TRUE (killed.back()->paused());
        }
        for (auto& k : killed)
            k->kill();
    }
    ASSERT_EQ (entriesOf (f.dir).size(), 5u) << "and three leftovers";

    const auto third = bytes (2000, 'c');
    EXPECT_TRUE (save (target, third));
    EXPECT_EQ (contentsOf (target), third);
    EXPECT_EQ (entriesOf (f.dir), liveEntries);
    EXPECT_EQ (contentsOf (liveFile), large.substr (0, 1 << 20)) << "the live save's file untouched";

    live.kill();
    EXPECT_TRUE (save (target, bytes (100, 'd')));
    EXPECT_EQ (entriesOf (f.dir), std::vector<std::string> { target.getFileName().toStdString() });
}

// What only looks like a leftover of this file stays: another file's leftovers (also of a long
// name that begins as this one does, where temporary names are cut), a folder, a link and its
// file, names of other lengths or letters, and an empty file just made, as a save makes it
// before it locks it. A file of the name that is not new is a leftover even when empty. All
// from one listing of the folder, however many files it holds.
TEST (SavedFile, OnlyThisFilesOwnLeftoversGoAndTheFolderIsListedOnce)
{
    Folder f;
    const auto at = [&] (const std::string& name) { return f.dir.getChildFile (juce::String::fromUTF8 (name.c_str())); };
    const auto leftoverOf = [&] (const std::string& name)
    {
        const auto before = entriesOf (f.dir);
        PausedSave killed (at (name), bytes (500000, 'k'), 4096);
        EXPECT_TRUE (killed.paused());
        killed.kill();
        std::vector<std::string> made;
        for (const auto& e : entriesOf (f.dir))
            if (std::find (before.begin(), before.end(), e) == before.end())
                made.push_back (e);
        EXPECT_EQ (made.size(), 1u) << name;
        return made.empty() ? std::string() : made[0];
    };
    const auto aged = [&] (const std::string& name)
    {
        const timespec times[2] = { { 0, UTIME_OMIT }, { ::time (nullptr) - 60, 0 } };
        EXPECT_EQ (::utimensat (AT_FDCWD, at (name).getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    const auto stale = [&] (const std::string& name, const std::string& text)
    {
        EXPECT_TRUE (at (name).replaceWithText (text));
        aged (name);
    };

    const std::string longStart (210, 'x');
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE (save (at ("preset " + std::to_string (i) + ".marlock"), "p"));

    for (const auto& saved : std::vector<std::string> { "tone.state", longStart + "-one.state" })
    {
        SCOPED_TRACE (saved.substr (0, 20));
        const auto sibling = saved == "tone.state" ? std::string ("tone") : longStart + "-two.state";
        ASSERT_TRUE (save (at (saved), "earlier"));
        const auto own = leftoverOf (saved), other = leftoverOf (sibling);
        ASSERT_NE (own.substr (0, own.size() - 6), other.substr (0, other.size() - 6));
        const auto stem = own.substr (0, own.size() - 6); // the six letters of each attempt
        stale (stem + "Empty0", "");
        stale (stem + "Abc12", "x");
        stale (stem + "Abc1234", "x");
        stale (stem + "Abc12_", "x");
        stale (stem.substr (1) + "Abc123", "x");
        EXPECT_TRUE (at (stem + "Fresh0").create().wasOk());
        EXPECT_TRUE (at (stem + "Folder").createDirectory().wasOk());
        aged (stem + "Folder");
        stale ("outside", "kept");
        EXPECT_EQ (::symlink ("outside", at (stem + "Linked").getFullPathName().toRawUTF8()), 0);
        aged (stem + "Linked");

        auto kept = entriesOf (f.dir);
        kept.erase (std::remove_if (kept.begin(), kept.end(), [&] (const std::string& e)
        {
            return e == own || e == stem + "Empty0";
        }), kept.end());
        dirreads::Counts reads;
        {
            const dirreads::Scope counting;
            EXPECT_TRUE (save (at (saved), "newer"));
            reads = counting.counts();
        }
        EXPECT_EQ (entriesOf (f.dir), kept);
        EXPECT_EQ (contentsOf (at (saved)), "newer");
        EXPECT_EQ (contentsOf (at ("outside")), "kept");
        EXPECT_EQ (linkOf (at (stem + "Linked")), "outside");
        EXPECT_EQ (reads.opened, 1);
        EXPECT_EQ (reads.entries, (long) kept.size() + 2 + 3) << "every entry, the two gone, . and .. and the end";
    }
}

//==============================================================================
// Where the file system has no rename that refuses to replace nor hard links, a file or a
// folder still moves to a free name, and never over anything that is there.
TEST (MoveNoReplace, WithoutNoReplaceRenameOrHardLinksNothingIsReplaced)
{
    Folder f;
    const auto at = [&] (const char* name) { return f.dir.getChildFile (name); };
    ASSERT_TRUE (save (at ("moved"), "moved"));
    ASSERT_TRUE (save (at ("taken"), "taken"));
    ASSERT_TRUE (at ("folder").getChildFile ("inside").createDirectory());
    ASSERT_TRUE (at ("empty folder").createDirectory());
    ASSERT_TRUE (link ("taken", at ("link")));
    ASSERT_TRUE (link ("nowhere", at ("dangling")));
    const NoRenameNoReplaceNorLinks refused;

    for (const auto* name : { "taken", "empty folder", "link", "dangling" })
    {
        SCOPED_TRACE (name);
        errno = 0;
        EXPECT_FALSE (rk::moveNoReplace (at ("moved"), at (name)));
        EXPECT_EQ (errno, EEXIST);
        errno = 0;
        EXPECT_FALSE (rk::moveNoReplace (at ("folder"), at (name)));
        EXPECT_EQ (errno, EEXIST);
    }
    EXPECT_EQ (contentsOf (at ("moved")), "moved");
    EXPECT_EQ (contentsOf (at ("taken")), "taken");
    EXPECT_TRUE (at ("empty folder").isDirectory());
    EXPECT_EQ (linkOf (at ("link")), "taken");
    EXPECT_EQ (linkOf (at ("dangling")), "nowhere");
    EXPECT_TRUE (at ("folder").getChildFile ("inside").isDirectory());

    EXPECT_TRUE (rk::moveNoReplace (at ("moved"), at ("free")));
    EXPECT_TRUE (rk::moveNoReplace (at ("folder"), at ("free folder")));
    EXPECT_EQ (contentsOf (at ("free")), "moved");
    EXPECT_TRUE (at ("free folder").getChildFile ("inside").isDirectory());
    EXPECT_EQ (entriesOf (f.dir), (std::vector<std::string> { "dangling", "empty folder", "free", "free folder", "link", "taken" }));
}

// The same on a real vfat disk through FUSE, whose refusals are its own.
TEST (MoveNoReplace, OnAFatDiskNothingIsReplaced)
{
    FatDisk disk;
    if (! disk.mounted())
        GTEST_SKIP() << "no vfat disk can be mounted here (needs root, /dev/fuse, mkfs.vfat and fusefat)";
    const auto at = [&] (const char* name) { return disk.folder.getChildFile (name); };
    ASSERT_TRUE (save (at ("settings"), "unreadable"));
    ASSERT_TRUE (save (at ("settings.unreadable"), "kept before"));
    errno = 0;
    EXPECT_FALSE (rk::moveNoReplace (at ("settings"), at ("settings.unreadable")));
    EXPECT_EQ (errno, EEXIST);
    EXPECT_TRUE (rk::moveNoReplace (at ("settings"), at ("settings.unreadable-2")));
    EXPECT_EQ (contentsOf (at ("settings.unreadable")), "kept before");
    EXPECT_EQ (contentsOf (at ("settings.unreadable-2")), "unreadable");
    EXPECT_EQ (entriesOf (disk.folder), (std::vector<std::string> { "settings.unreadable", "settings.unreadable-2" }));
}
