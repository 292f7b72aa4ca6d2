// The share of one core a process takes while its message loop waits for events, as a host's
// loop does: blocked in the event wait, woken only by what the process itself schedules.
#pragma once

#include <juce_events/juce_events.h>

#include <sys/resource.h>

namespace bench
{
inline double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Runs the message loop for `seconds` and returns the process's CPU time over that wall time,
// in percent of one core.
inline double idleCoreShare (double seconds)
{
    const double wallStart = juce::Time::getMillisecondCounterHiRes();
    const double cpuStart = processCpuSeconds();
    bool done = false;
    juce::Thread::launch ([seconds, &done]
    {
        juce::Thread::sleep ((int) (seconds * 1000.0));
        juce::MessageManager::callAsync ([&done] { done = true; });
    });
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
    const double cpu = processCpuSeconds() - cpuStart;
    return 100.0 * cpu / (1e-3 * (juce::Time::getMillisecondCounterHiRes() - wallStart));
}
} // namespace bench
