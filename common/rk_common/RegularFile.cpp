#include "RegularFile.h"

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
} // namespace rk
