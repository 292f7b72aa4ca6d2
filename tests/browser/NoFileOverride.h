#pragma once
// While it lives, file permissions hold for the calling thread even when it runs as root:
// the capabilities that override them are taken out of the thread's effective set and put back.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace browsertest
{
class NoFileOverride
{
public:
    NoFileOverride()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active = ::syscall (SYS_capset, &header, reduced) == 0;
    }
    ~NoFileOverride()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool active = false;
};
} // namespace browsertest
