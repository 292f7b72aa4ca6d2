#pragma once
// Keeps JUCE's message loop running inside a CLAP host.
//
// While no editor is attached to a host that offers timer and fd support, a
// message thread of our own dispatches JUCE's events. When an editor opens in a
// host with both, the host's main thread becomes JUCE's message thread: JUCE's
// file descriptors and a timer are registered with the host, and our thread stops.
// When the last such editor closes, our own thread takes over again.

#include "ClapAbi.h"
#include <JuceHeader.h>

namespace mkclap
{
class EventLoop
{
public:
    // One reference per plug-in instance; the first starts JUCE, the last shuts it down.
    static void acquire();
    static void release();

    // True when the calling thread is the thread JUCE treats as its message thread.
    static bool onMessageThread();

    // Host-driven mode for an instance whose editor is open (main thread only).
    // attach returns false when the host lacks timer or fd support.
    static bool attach (const clap_plugin* plugin, const clap_host* host);
    static void detach (const clap_plugin* plugin);

    // Host callbacks routed from the plug-in's extensions.
    static void onTimer (const clap_plugin* plugin, clap_id timerId);
    static void onFd (const clap_plugin* plugin, int fd);
};

// Locks JUCE's message manager unless the caller already is the message thread.
struct ScopedMessageLock
{
    juce::MessageManagerLock lock;
};
} // namespace mkclap
