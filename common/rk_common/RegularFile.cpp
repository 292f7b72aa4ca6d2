#include "RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

bool moveNoReplace (const juce::File& from, const juce::File& to)
{
    const auto fromPath = from.getFullPathName();
    const auto toPath = to.getFullPathName();
    const char* src = fromPath.toRawUTF8();
    const char* dst = toPath.toRawUTF8();
    if (::renameat2 (AT_FDCWD, src, AT_FDCWD, dst, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;

    // File systems without the flag: a hard link fails when the name is taken.
    if (from.existsAsFile())
    {
        if (::link (src, dst) != 0)
            return false;
        if (::unlink (src) == 0)
            return true;
        ::unlink (dst);
        return false;
    }
    if (to.exists())
    {
        errno = EEXIST;
        return false;
    }
    return ::rename (src, dst) == 0;
}

bool isOtherThanRegularFile (const juce::File& file)
{
    struct stat st {};
    return ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && ! S_ISREG (st.st_mode);
}
} // namespace rk
