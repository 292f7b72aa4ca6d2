#pragma once
// For tests of what the product writes: a small real disk to fill up, writes cut short and
// file systems that refuse renames without replacing and hard links (through the writer's
// seam, rk::fileCalls), a save held half way in another process, and a look at a folder's
// entries.

#include "rk_common/RegularFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{
// A tmpfs of `bytes` mounted while alive on `at` (an empty folder that it makes), or on a
// fresh folder. Mounting needs root; where it is not allowed, mounted() is false and the test
// skips.
class SmallDisk
{
public:
    explicit SmallDisk (size_t bytes, const juce::File& at = {})
    {
        if (at != juce::File())
            folder = at.createDirectory() ? at : juce::File();
        else if (char pattern[] = "/tmp/small-disk-XXXXXX"; ::mkdtemp (pattern) != nullptr)
            folder = juce::File (pattern);
        if (folder == juce::File())
            return;
        const auto options = "size=" + std::to_string (bytes) + ",mode=0755";
        isMounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (isMounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        if (folder != juce::File())
            ::rmdir (folder.getFullPathName().toRawUTF8());
    }

    bool mounted() const { return isMounted; }

    size_t freeBytes() const
    {
        struct statvfs st {};
        ::statvfs (folder.getFullPathName().toRawUTF8(), &st);
        return (size_t) st.f_bavail * st.f_frsize;
    }

    // Fills the disk with a file of its own until `bytes` are left (in whole pages), or as
    // near as the disk allows; returns what is left.
    size_t leaveFree (size_t bytes)
    {
        const auto filler = folder.getChildFile (".filler").getFullPathName().toStdString();
        ::unlink (filler.c_str());
        const size_t fill = freeBytes() > bytes ? freeBytes() - bytes : 0;
        const int fd = ::open (filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char> block (4096, 'f');
        for (size_t done = 0; fd >= 0 && done < fill;)
        {
            const auto n = ::write (fd, block.data(), std::min (block.size(), fill - done));
            if (n <= 0)
                break;
            done += (size_t) n;
        }
        if (fd >= 0)
            ::close (fd);
        return freeBytes();
    }

    juce::File folder;

private:
    bool isMounted = false;
};

// A vfat image mounted through FUSE (fusefat) on a fresh folder while alive: a file system
// with neither hard links nor a rename that refuses to replace, as the product meets on
// memory cards and network disks. mounted() is false where the tools or the rights to mount
// are missing, and the test skips.
class FatDisk
{
public:
    FatDisk()
    {
        char pattern[] = "/tmp/fat-disk-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            return;
        folder = juce::File (pattern);
        image = folder.getSiblingFile (folder.getFileName() + ".img");
        const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName().toStdString() + "'"; };
        if (::access ("/dev/fuse", R_OK | W_OK) != 0
            || std::system (("mkfs.vfat -C " + quoted (image) + " 4096 >/dev/null 2>&1").c_str()) != 0
            || std::system (("fusefat -o rw+ " + quoted (image) + " " + quoted (folder) + " >/dev/null 2>&1").c_str()) != 0)
            return;
        struct statfs st {};
        isMounted = ::statfs (pattern, &st) == 0 && st.f_type == 0x65735546; // FUSE
    }
    ~FatDisk()
    {
        if (isMounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        if (folder != juce::File())
            ::rmdir (folder.getFullPathName().toRawUTF8());
        image.deleteFile();
    }

    bool mounted() const { return isMounted; }

    juce::File folder, image;

private:
    bool isMounted = false;
};

// While alive, the writer's writes go to the disk until `budget` bytes in all are taken, then
// stop short as on a full disk: the write that crosses the budget writes what fits and returns
// that count, the next fails with ENOSPC. `step`, when not 0, also cuts every write to at most
// that many bytes, as a disk may take less than it was given.
class ShortWrites
{
public:
    explicit ShortWrites (size_t budgetBytes, size_t stepBytes = 0)
    {
        budget() = budgetBytes;
        step() = stepBytes;
        rk::fileCalls().write = write;
    }
    ~ShortWrites() { rk::fileCalls().write = rk::systemFileCalls().write; }

private:
    static size_t& budget()
    {
        static size_t b = 0;
        return b;
    }
    static size_t& step()
    {
        static size_t s = 0;
        return s;
    }
    static ssize_t write (int fd, const void* data, size_t size)
    {
        if (budget() == 0)
        {
            errno = ENOSPC;
            return -1;
        }
        size = std::min (size, budget());
        if (step() > 0)
            size = std::min (size, step());
        const auto n = rk::systemFileCalls().write (fd, data, size);
        if (n > 0)
            budget() -= (size_t) n;
        return n;
    }
};

// While alive, flushing fails as a disk that reports an error on it does.
class FailingFlush
{
public:
    FailingFlush() { rk::fileCalls().fsync = [] (int) { errno = EIO; return -1; }; }
    ~FailingFlush() { rk::fileCalls().fsync = rk::systemFileCalls().fsync; }
};

// While alive, the file system has no rename that refuses to replace (EINVAL, as FUSE answers
// for a program without it) and no hard links (EPERM, as vfat answers).
class NoRenameNoReplaceNorLinks
{
public:
    NoRenameNoReplaceNorLinks()
    {
        rk::fileCalls().renameNoReplace = [] (const char*, const char*) { errno = EINVAL; return -1; };
        rk::fileCalls().link = [] (const char*, const char*) { errno = EPERM; return -1; };
    }
    ~NoRenameNoReplaceNorLinks()
    {
        rk::fileCalls().renameNoReplace = rk::systemFileCalls().renameNoReplace;
        rk::fileCalls().link = rk::systemFileCalls().link;
    }
};

// A save of `text` into `file` in a child process, held in its write once `written` bytes are
// in its temporary file: while it lives, that is another process's live save; kill() ends it
// there, as a save killed half way. paused() is false when the child ended or failed instead.
class PausedSave
{
public:
    PausedSave (const juce::File& file, const std::string& text, size_t written)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        child = ::fork();
        if (child == 0)
        {
            ::close (fds[0]);
            pauseAfter() = written;
            told() = fds[1];
            rk::fileCalls().write = writeThenWait;
            rk::replaceFileContents (file, text.data(), text.size());
            std::_Exit (1); // never held
        }
        ::close (fds[1]);
        pollfd p { fds[0], POLLIN, 0 };
        char c = 0;
        isPaused = child > 0 && ::poll (&p, 1, 60000) == 1 && ::read (fds[0], &c, 1) == 1;
        ::close (fds[0]);
    }
    ~PausedSave() { kill(); }

    bool paused() const { return isPaused; }

    void kill()
    {
        if (child <= 0)
            return;
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
        child = -1;
    }

private:
    static size_t& pauseAfter()
    {
        static size_t n = 0;
        return n;
    }
    static int& told()
    {
        static int fd = -1;
        return fd;
    }
    static ssize_t writeThenWait (int fd, const void* data, size_t size)
    {
        const auto n = rk::systemFileCalls().write (fd, data, std::min (size, pauseAfter()));
        if (n > 0)
            pauseAfter() -= (size_t) n;
        if (pauseAfter() == 0)
        {
            [[maybe_unused]] const auto said = ::write (told(), "p", 1);
            for (;;)
                ::pause();
        }
        return n;
    }

    pid_t child = -1;
    bool isPaused = false;
};

// The names in a folder, sorted, hidden ones included.
inline std::vector<std::string> entriesOf (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.push_back (f.getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

inline std::string contentsOf (const juce::File& f)
{
    juce::MemoryBlock data;
    if (! f.loadFileAsData (data))
        return "(unreadable)";
    return { static_cast<const char*> (data.getData()), data.getSize() };
}
} // namespace testing_support
