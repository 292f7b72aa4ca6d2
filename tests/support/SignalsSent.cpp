#include "SignalsSent.h"

#include <atomic>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<bool> watching { false };
std::atomic<int> sent { 0 };
} // namespace

namespace signalssent
{
Scope::Scope() noexcept { sent = 0; watching = true; }
Scope::~Scope() noexcept { watching = false; }
int Scope::count() const noexcept { return sent; }
} // namespace signalssent

// <signal.h> is left out: it declares kill() with the C library's attributes.
extern "C" int kill (pid_t pid, int sig) noexcept
{
    if (watching)
        ++sent;
    return static_cast<int> (::syscall (SYS_kill, pid, sig));
}
