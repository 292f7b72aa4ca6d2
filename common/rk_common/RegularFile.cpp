#include "RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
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

FileRead readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    struct stat info;
    const int fd = openRegularFile (file, &info);
    if (fd < 0)
        return FileRead::unreadable;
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

// A hidden name beside `name` for the file being written, within the longest name a file
// system takes; the last characters are filled in for each attempt.
std::string temporaryName (const std::string& name)
{
    constexpr size_t kept = 200;
    size_t end = std::min (name.size(), kept);
    while (end > 0 && end < name.size() && (name[end] & 0xc0) == 0x80)
        --end; // not in the middle of a character
    return "." + name.substr (0, end) + ".save-";
}

std::string randomLetters (int count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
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
} // namespace

bool replaceFileContents (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File())
    {
        errno = ENOENT;
        return false;
    }
    const auto path = fileBehindLinks (target.getFullPathName().toStdString());
    if (path.empty())
        return false;

    struct stat earlier {};
    const bool replacing = ::lstat (path.c_str(), &earlier) == 0;
    if (replacing && ! S_ISREG (earlier.st_mode))
    {
        errno = S_ISDIR (earlier.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    const auto slash = path.find_last_of ('/');
    const auto folder = path.substr (0, slash + 1);
    const auto stem = folder + temporaryName (path.substr (slash + 1));
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = stem + randomLetters (6);
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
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
    if (::close (fd) != 0 && saved)
    {
        saved = false;
        error = errno;
    }
    if (! saved || ::rename (temporary.c_str(), path.c_str()) != 0)
    {
        if (saved)
            error = errno;
        ::unlink (temporary.c_str());
        errno = error;
        return false;
    }

    // The new name on the disk too.
    const int dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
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
