#include "RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace rk
{
int openRegularFile (const juce::File& file, struct stat* info)
{
    const auto path = file.getFullPathName();
    struct stat st {};
    if (::stat (path.toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return -1;
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        return -1;
    }
    if (info != nullptr)
        *info = st;
    return fd;
}

namespace
{
// Reads the open regular file `fd` (whose status is `info`) whole, as readRegularFile does, and
// closes it.
FileRead readOpenFile (int fd, const struct stat& info, size_t maxBytes, juce::MemoryBlock& data)
{
    if (info.st_size < 0 || (juce::uint64) info.st_size > (juce::uint64) maxBytes)
    {
        ::close (fd);
        return FileRead::tooLarge;
    }

    data.setSize ((size_t) info.st_size);
    size_t got = 0;
    for (;;)
    {
        if (got == data.getSize())
        {
            if (got > maxBytes)
                break;
            data.setSize (juce::jmin (got + 65536, maxBytes + 1));
        }
        const auto n = ::read (fd, static_cast<char*> (data.getData()) + got, data.getSize() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ::close (fd);
            if (n < 0)
                return FileRead::unreadable;
            data.setSize (got);
            return FileRead::read;
        }
        got += (size_t) n;
    }
    ::close (fd);
    return FileRead::tooLarge;
}
} // namespace

FileRead readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    struct stat info;
    const int fd = openRegularFile (file, &info);
    if (fd < 0)
        return FileRead::unreadable;
    return readOpenFile (fd, info, maxBytes, data);
}

FileRead readRegularFileIn (int folder, const char* name, size_t maxBytes, juce::MemoryBlock& data)
{
    const int fd = ::openat (folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return FileRead::unreadable;
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return FileRead::unreadable;
    }
    return readOpenFile (fd, info, maxBytes, data);
}

bool isWithinFolder (int folder, const juce::File& top)
{
    struct stat wanted {};
    if (::stat (top.getFullPathName().toRawUTF8(), &wanted) != 0 || ! S_ISDIR (wanted.st_mode))
        return false;

    // Up from `folder` by its ".." entries, as the file system has them, until `top` or the root.
    int at = ::openat (folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; at >= 0 && depth < PATH_MAX / 2; ++depth)
    {
        struct stat here {}, above {};
        if (::fstat (at, &here) != 0)
            break;
        if (here.st_dev == wanted.st_dev && here.st_ino == wanted.st_ino)
        {
            ::close (at);
            return true;
        }
        const int up = ::openat (at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close (at);
        at = up;
        if (at >= 0 && (::fstat (at, &above) != 0 || (above.st_dev == here.st_dev && above.st_ino == here.st_ino)))
            break; // the root, whose ".." is itself
    }
    if (at >= 0)
        ::close (at);
    return false;
}

namespace
{
int renameNoReplace (const char* from, const char* to)
{
    return ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// What a file system without the call answers (FUSE passes on whatever its program does).
bool isRefused (int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

// Keeps errno across clean-up calls that may set it.
class KeptErrno
{
public:
    KeptErrno() : error (errno) {}
    ~KeptErrno() { errno = error; }

private:
    const int error;
};
} // namespace

const FileCalls& systemFileCalls()
{
    static const FileCalls calls { ::write, ::fsync, renameNoReplace, ::link };
    return calls;
}

FileCalls& fileCalls()
{
    static FileCalls calls = systemFileCalls();
    return calls;
}

bool moveNoReplace (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();
    const char* src = fromPath.toRawUTF8();
    const char* dst = toPath.toRawUTF8();
    const auto& calls = fileCalls();
    if (calls.renameNoReplace (src, dst) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;

    struct stat st {};
    if (::lstat (src, &st) != 0)
        return false;
    if (S_ISDIR (st.st_mode))
    {
        // A folder is never renamed over a file, nor over a folder that holds anything.
        if (::lstat (dst, &st) == 0)
        {
            errno = EEXIST;
            return false;
        }
        return errno == ENOENT && ::rename (src, dst) == 0;
    }

    // Without the flag: a hard link fails when the name is taken.
    if (calls.link (src, dst) == 0)
    {
        if (::unlink (src) == 0)
            return true;
        const KeptErrno kept;
        ::unlink (dst);
        return false;
    }
    if (! isRefused (errno))
        return false;

    // Nor hard links: the name is claimed by creating it, which fails when it is taken, and
    // the entry then takes the place of its own empty claim.
    const int claim = ::open (dst, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0)
        return false;
    ::close (claim);
    if (::rename (src, dst) == 0)
        return true;
    const KeptErrno kept;
    ::unlink (dst);
    return false;
}

namespace
{
// The file a path leads to, following symbolic links (a relative link from its own folder),
// which need not exist yet; empty, with errno set, when the links go round or cannot be read.
std::string fileBehindLinks (std::string path)
{
    for (int links = 0; links <= 40; ++links)
    {
        struct stat st {};
        if (::lstat (path.c_str(), &st) != 0)
            return errno == ENOENT ? path : std::string();
        if (! S_ISLNK (st.st_mode))
            return path;

        std::vector<char> target (PATH_MAX + 1);
        const auto n = ::readlink (path.c_str(), target.data(), target.size());
        if (n < 0)
            return {};
        if ((size_t) n >= target.size() || n == 0)
        {
            errno = ENAMETOOLONG;
            return {};
        }
        const std::string next (target.data(), (size_t) n);
        path = next[0] == '/' ? next : path.substr (0, path.find_last_of ('/') + 1) + next;
    }
    errno = ELOOP;
    return {};
}

// The start of the hidden names beside a file called `name` that its saves write into, within
// the longest name a file system takes; six letters are added for each attempt. A long name is
// cut, and then told from the others that begin alike by a digest of the whole, so that the
// start stands for this one file only.
std::string temporaryStem (const std::string& name)
{
    constexpr size_t kept = 200;
    if (name.size() <= kept)
        return "." + name + ".save-";
    size_t end = kept;
    while (end > 0 && (name[end] & 0xc0) == 0x80)
        --end; // not in the middle of a character
    juce::uint64 digest = 0xcbf29ce484222325ull; // FNV-1a
    for (const auto c : name)
        digest = (digest ^ (unsigned char) c) * 0x100000001b3ull;
    char hex[17];
    std::snprintf (hex, sizeof (hex), "%016llx", (unsigned long long) digest);
    return "." + name.substr (0, end) + ".save-" + hex + "-";
}

constexpr int temporaryLetters = 6;
const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string randomLetters (int count)
{
    static std::atomic<unsigned> sequence { 0 };
    juce::uint64 bits = 0;
    if (::getrandom (&bits, sizeof (bits), GRND_NONBLOCK) != (ssize_t) sizeof (bits))
        bits = (juce::uint64) juce::Time::getHighResolutionTicks() * 0x9e3779b97f4a7c15ull
               ^ ((juce::uint64) ::getpid() << 20) ^ sequence.fetch_add (1);
    std::string s;
    for (int i = 0; i < count; ++i, bits /= 62)
        s += letters[bits % 62];
    return s;
}

bool isTemporaryOf (const char* entry, const std::string& stem)
{
    const auto length = std::strlen (entry);
    if (length != stem.size() + temporaryLetters || std::memcmp (entry, stem.data(), stem.size()) != 0)
        return false;
    for (auto* c = entry + stem.size(); *c != 0; ++c)
        if (std::strchr (letters, *c) == nullptr)
            return false;
    return true;
}

bool isSameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A save holds its temporary file locked from just after making it until it has taken the
// file's name; between the two, the file is empty and new. One whose lock can be taken, and
// that is not that new, is a leftover of a save that died.
constexpr juce::int64 newFileNs = 10 * (juce::int64) 1000000000;

bool isNewAndEmpty (const struct stat& st)
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    const auto ns = [] (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec; };
    return st.st_size == 0 && std::abs (ns (now) - ns (st.st_mtim)) < newFileNs;
}

void removeIfLeftOver (int folder, const char* name)
{
    struct stat seen {};
    if (::fstatat (folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (seen.st_mode) || isNewAndEmpty (seen))
        return;
    int fd = ::openat (folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fd = ::openat (folder, name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened {}, now {};
    if (::fstat (fd, &opened) == 0 && isSameFile (opened, seen) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
        && ::fstatat (folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile (now, seen))
        ::unlinkat (folder, name, 0);
    ::close (fd);
}

// Removes what saves of the file whose temporary names start with `stem` left in `folder` when
// they died, from one listing of the folder; nothing else, and nothing a live save holds.
void removeLeftovers (int folder, const std::string& stem)
{
    const int listing = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir (listing);
    if (dir == nullptr)
    {
        ::close (listing);
        return;
    }
    std::vector<std::string> found;
    while (const auto* entry = ::readdir (dir))
        if (isTemporaryOf (entry->d_name, stem))
            found.emplace_back (entry->d_name);
    ::closedir (dir);
    for (const auto& name : found)
        removeIfLeftOver (folder, name.c_str());
}

// Makes a new temporary file in `folder` and locks it; returns the descriptor, or -1 with errno.
int makeTemporary (int folder, const std::string& stem, std::string& name)
{
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        name = stem + randomLetters (temporaryLetters);
        const int fd = ::openat (folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
        if (fd < 0)
            continue;
        if (::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        {
            ::close (fd); // being removed by another save that took it for a leftover
            continue;
        }
        // (A file system without locks has its saves unlocked, and their leftovers stay.)

        // Still under its name: another save may have removed it before the lock.
        struct stat made {}, named {};
        if (::fstat (fd, &made) == 0 && ::fstatat (folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && isSameFile (made, named))
            return fd;
        ::close (fd);
    }
    errno = EEXIST;
    return -1;
}

bool writeAll (int fd, const char* data, size_t size)
{
    const auto& calls = fileCalls();
    while (size > 0)
    {
        const auto n = calls.write (fd, data, std::min (size, (size_t) 1 << 20));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
        {
            errno = ENOSPC; // nothing taken, and nothing said why
            return false;
        }
        data += n;
        size -= (size_t) n;
    }
    return true;
}

// An open descriptor, closed when it goes.
struct Descriptor
{
    explicit Descriptor (int d) : fd (d) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    const int fd;
};
} // namespace

bool replaceFileContents (const juce::File& target, const void* data, size_t size)
{
    return replaceFileContents (target, data, size, {});
}

bool replaceFileContents (const juce::File& target, const void* data, size_t size, const SaveCheck& allowed)
{
    if (target == juce::File())
    {
        errno = ENOENT;
        return false;
    }
    const auto given = target.getFullPathName().toStdString();
    const auto path = fileBehindLinks (given);
    if (path.empty())
        return false;

    // The links are followed once: from here on the file is reached as a name in its folder,
    // opened, so a link changed meanwhile leads nowhere else.
    const auto slash = path.find_last_of ('/');
    const auto folderPath = path.substr (0, slash + 1);
    const auto name = path.substr (slash + 1);
    int opened = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0 && errno == EACCES)
        opened = ::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); // not listable, but writable
    if (opened < 0)
        return false;
    const Descriptor folder (opened);

    struct stat earlier {};
    const bool replacing = ::fstatat (folder.fd, name.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && ! S_ISREG (earlier.st_mode))
    {
        errno = S_ISDIR (earlier.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (allowed && ! allowed ({ folder.fd, name.c_str(), path != given, replacing }))
    {
        errno = EACCES;
        return false;
    }

    const auto stem = temporaryStem (name);
    removeLeftovers (folder.fd, stem);
    std::string temporary;
    const int fd = makeTemporary (folder.fd, stem, temporary);
    if (fd < 0)
        return false;

    // Before anything is written: a file only its owner may read stays so. What a file system
    // cannot keep (vfat has no owners) it does without.
    if (replacing)
    {
        [[maybe_unused]] const int owned = ::fchown (fd, earlier.st_uid, earlier.st_gid);
        [[maybe_unused]] const int moded = ::fchmod (fd, earlier.st_mode & 07777);
    }

    bool saved = writeAll (fd, static_cast<const char*> (data), size) && fileCalls().fsync (fd) == 0;
    int error = errno;
    // The lock stays with a second descriptor until the file has its name; closing the first
    // reports what the disk could not take.
    const Descriptor held (::fcntl (fd, F_DUPFD_CLOEXEC, 0));
    if (::close (fd) != 0 && saved)
    {
        saved = false;
        error = errno;
    }
    if (! saved || ::renameat (folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0)
    {
        if (saved)
            error = errno;
        ::unlinkat (folder.fd, temporary.c_str(), 0);
        errno = error;
        return false;
    }

    // The new name on the disk too.
    ::fsync (folder.fd);
    return true;
}

int whyNotWritable (const juce::File& target, juce::int64 bytes, juce::String& where)
{
    where = target.getFullPathName();
    const auto path = fileBehindLinks (where.toStdString());
    if (path.empty())
        return errno != 0 ? errno : ELOOP;
    where = juce::String (path);

    struct stat st {};
    if (::lstat (path.c_str(), &st) == 0)
    {
        if (! S_ISREG (st.st_mode))
            return S_ISDIR (st.st_mode) ? EISDIR : EINVAL;
        if (::faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return errno;
    }

    const auto slash = path.find_last_of ('/');
    const auto folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
    where = juce::String (folder);
    if (::stat (folder.c_str(), &st) != 0)
        return errno;
    if (! S_ISDIR (st.st_mode))
        return ENOTDIR;
    if (::faccessat (AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;

    // The superuser may also take the blocks a disk keeps back for it.
    struct statvfs disk {};
    if (::statvfs (folder.c_str(), &disk) != 0)
        return errno;
    const bool superuser = ::geteuid() == 0;
    const auto freeBytes = (juce::uint64) (superuser ? disk.f_bfree : disk.f_bavail) * disk.f_frsize;
    const auto freeFiles = superuser ? disk.f_ffree : disk.f_favail;
    // A file system that counts no blocks or no files (vfat has no limit on files) says
    // nothing about them.
    if ((disk.f_blocks > 0 && freeBytes < (juce::uint64) juce::jmax ((juce::int64) 1, bytes))
        || (disk.f_files > 0 && freeFiles == 0))
        return ENOSPC;
    return 0;
}

bool isOtherThanRegularFile (const juce::File& file)
{
    struct stat st {};
    return ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && ! S_ISREG (st.st_mode);
}
} // namespace rk
