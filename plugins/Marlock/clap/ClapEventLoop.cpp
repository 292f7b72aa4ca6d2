/*
 * Keeps JUCE's Linux message loop running for every plug-in instance through one shared Loop
 * reached by current. The first acquire starts JUCE and an own thread that pumps messages. The
 * first instance to attach hands the message thread role to its host's main thread, which gets a
 * 10 ms timer and JUCE's descriptors, and onTimer and onFd then pump from those callbacks. When
 * that owner detaches, the next attached host takes over, or the own thread restarts; the last
 * release tears everything down.
 */
#include "ClapEventLoop.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace juce
{
// JUCE's Linux message pump (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace mkclap
{
namespace
{
// Returns as soon as the queue reports nothing pending, so most calls do far fewer than 1000
// rounds.
void dispatchPending()
{
    // Bounded, so a flood of messages cannot hold the host's thread forever.
    for (int i = 0; i < 1000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

class OwnMessageThread final : public juce::Thread
{
public:
    OwnMessageThread() : juce::Thread ("Marlock CLAP messages") {}

    void begin()
    {
        // Clearing ready first stops a signal left from an earlier run from letting wait return
        // before the new thread has claimed the message thread; the wait gives up after 10
        // seconds.
        ready.reset();
        startThread();
        ready.wait (10000);
    }

    void end()
    {
        signalThreadShouldExit();
        // stopThread (-1) waits with no time limit for run to see the exit flag and return.
        stopThread (-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ready.signal();

        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

private:
    juce::WaitableEvent ready;
};

struct Attached
{
    const clap_plugin* plugin;
    const clap_host* host;
};

class Loop final : private juce::LinuxEventLoopInternal::Listener
{
public:
    void acquire()
    {
        // Only the first of nested acquires sets anything up; later ones just count.
        if (refs++ > 0)
            return;

        juce::initialiseJuce_GUI();
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        thread = std::make_unique<OwnMessageThread>();
        thread->begin();
    }

    // True when the last reference went.
    bool release()
    {
        // A release with no matching acquire returns false instead of taking refs below zero.
        if (refs == 0 || --refs > 0)
            return false;

        unregisterAll();
        attached.clear();
        if (thread != nullptr)
        {
            thread->end();
            thread.reset();
        }
        // With the own thread gone, the releasing thread claims the message thread role before
        // JUCE's listener and GUI are shut down on it.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        juce::shutdownJuce_GUI();
        return true;
    }

    bool attach (const clap_plugin* plugin, const clap_host* host)
    {
        if (refs == 0 || host == nullptr || host->get_extension == nullptr)
            return false;

        auto* timers = static_cast<const clap_host_timer_support*> (host->get_extension (host, MK_CLAP_EXT_TIMER_SUPPORT));
        auto* fds = static_cast<const clap_host_posix_fd_support*> (host->get_extension (host, MK_CLAP_EXT_POSIX_FD_SUPPORT));
        if (timers == nullptr || fds == nullptr || timers->register_timer == nullptr || timers->unregister_timer == nullptr
            || fds->register_fd == nullptr || fds->unregister_fd == nullptr)
            return false;

        for (auto& a : attached)
            if (a.plugin == plugin)
                return true;

        attached.push_back ({ plugin, host });

        // Only the first attachment changes who pumps; later ones wait in the list until the owner
        // detaches.
        if (attached.size() == 1)
        {
            // The host's main thread takes over from our own thread.
            if (thread != nullptr)
            {
                thread->end();
                thread.reset();
            }
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            registerWith (attached.front());
        }
        return true;
    }

    void detach (const clap_plugin* plugin)
    {
        auto it = std::find_if (attached.begin(), attached.end(), [plugin] (const Attached& a) { return a.plugin == plugin; });
        if (it == attached.end())
            return;

        // The owner's timer and descriptors are dropped before it leaves the list, while owner
        // still names its host.
        const bool wasOwner = it == attached.begin();
        if (wasOwner)
            unregisterAll();
        attached.erase (it);

        if (! wasOwner)
            return;

        if (! attached.empty())
        {
            registerWith (attached.front());
        }
        else if (refs > 0)
        {
            // Messages queued while the host drove the loop are drained here before the own thread
            // starts again.
            dispatchPending();
            thread = std::make_unique<OwnMessageThread>();
            thread->begin();
        }
    }

    void onTimer (const clap_plugin* plugin, clap_id id)
    {
        // Timers of other instances and ids other than timerId are ignored, so each tick pumps
        // once.
        if (! attached.empty() && attached.front().plugin == plugin && id == timerId)
            dispatchPending();
    }

    void onFd (const clap_plugin* plugin, int fd)
    {
        if (! attached.empty() && attached.front().plugin == plugin)
        {
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
            dispatchPending();
        }
    }

private:
    void fdCallbacksChanged() override
    {
        // JUCE added or removed a descriptor (the X display, for one): follow it.
        if (! attached.empty() && EventLoop::onMessageThread())
            syncFds();
    }

    void registerWith (const Attached& a)
    {
        owner = a;
        timers = static_cast<const clap_host_timer_support*> (a.host->get_extension (a.host, MK_CLAP_EXT_TIMER_SUPPORT));
        fdSupport = static_cast<const clap_host_posix_fd_support*> (a.host->get_extension (a.host, MK_CLAP_EXT_POSIX_FD_SUPPORT));
        timerId = CLAP_INVALID_ID;
        // The host may refuse the 10 ms timer; timerId then stays invalid, so unregisterAll skips
        // it.
        if (! timers->register_timer (a.host, 10, &timerId))
            timerId = CLAP_INVALID_ID;
        syncFds();
    }

    void syncFds()
    {
        // Two passes: drop the descriptors JUCE no longer has, then register new ones for reading.
        // Registered {5, 7} with wanted {7, 9} unregisters 5 and registers 9, leaving {7, 9}; a
        // descriptor the host refuses is not recorded and is tried again on the next sync.
        auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        for (auto it = registeredFds.begin(); it != registeredFds.end();)
        {
            if (std::find (wanted.begin(), wanted.end(), *it) == wanted.end())
            {
                fdSupport->unregister_fd (owner.host, *it);
                it = registeredFds.erase (it);
            }
            else
            {
                ++it;
            }
        }
        for (int fd : wanted)
            if (std::find (registeredFds.begin(), registeredFds.end(), fd) == registeredFds.end())
                if (fdSupport->register_fd (owner.host, fd, CLAP_POSIX_FD_READ))
                    registeredFds.push_back (fd);
    }

    void unregisterAll()
    {
        // A null owner host means nothing was registered; clearing owner at the end makes a
        // repeated call do nothing.
        if (owner.host == nullptr)
            return;
        for (int fd : registeredFds)
            fdSupport->unregister_fd (owner.host, fd);
        registeredFds.clear();
        if (timerId != CLAP_INVALID_ID)
            timers->unregister_timer (owner.host, timerId);
        timerId = CLAP_INVALID_ID;
        owner = {};
    }

    int refs = 0;
    std::unique_ptr<OwnMessageThread> thread;
    std::vector<Attached> attached;
    Attached owner {};
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* fdSupport = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> registeredFds;
};

// Exists from the first instance's init to the last one's destroy, and is never destroyed by the
// process's exit handlers: an exit may start on our own message thread, or while the host's
// thread waits in release for that thread to end, and nothing may then wait for it.
Loop* current = nullptr;
} // namespace

void EventLoop::acquire()
{
    if (current == nullptr)
        current = new Loop();
    current->acquire();
}

void EventLoop::release()
{
    // std::exchange clears current before delete runs, so the wrappers below see null from then
    // on.
    if (current != nullptr && current->release())
        delete std::exchange (current, nullptr);
}

bool EventLoop::onMessageThread()
{
    // getInstanceWithoutCreating keeps this query from creating a MessageManager; before JUCE
    // starts it gives false.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Each wrapper does nothing when no Loop exists, and attach then returns false.
bool EventLoop::attach (const clap_plugin* p, const clap_host* h) { return current != nullptr && current->attach (p, h); }
void EventLoop::detach (const clap_plugin* p) { if (current != nullptr) current->detach (p); }
void EventLoop::onTimer (const clap_plugin* p, clap_id id) { if (current != nullptr) current->onTimer (p, id); }
void EventLoop::onFd (const clap_plugin* p, int fd) { if (current != nullptr) current->onFd (p, fd); }
} // namespace mkclap
