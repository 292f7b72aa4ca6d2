#pragma once
// Counts the signals this process sends through kill() while a Scope lives, the C library's
// kill() being interposed in the test program (link SignalsSent.cpp into it). A signal to a
// process already reaped cannot be seen from outside: its pid may name another process by then.

#include <sys/types.h>

namespace signalssent
{
class Scope
{
public:
    Scope() noexcept;
    ~Scope() noexcept;
    int count() const noexcept;   // kill() calls made, on any thread
};
} // namespace signalssent
