// The LV2 wrapper's message thread, found on the include path before the framework's own.
// It differs in one thing: the thread reports itself started once it is the message thread,
// before it connects to the X server, so instantiate does not wait for X11 to load. Anything
// that needs the display (an editor, which the host opens on its own thread after stopping
// this one) reaches the window system through its locked singleton, or after this thread ends.
#pragma once

#if JUCE_LINUX || JUCE_BSD

namespace juce
{

bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

class MessageThread : public Thread
{
public:
    MessageThread() : Thread ("JUCE Plugin Message Thread") { start(); }

    ~MessageThread() override
    {
        MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }

    void start()
    {
        startThread (Priority::high);
        threadInitialised.wait (10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

    bool isRunning() const noexcept { return isThreadRunning(); }

    void run() override
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        threadInitialised.signal();
        XWindowSystem::getInstance();

        while (! threadShouldExit())
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
    }

private:
    WaitableEvent threadInitialised;
    JUCE_DECLARE_NON_MOVEABLE (MessageThread)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThread)
};

class HostDrivenEventLoop
{
public:
    HostDrivenEventLoop()
    {
        messageThread->stop();
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void processPendingEvents()
    {
        MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        for (;;)
            if (! dispatchNextMessageOnSystemQueue (true))
                return;
    }

    ~HostDrivenEventLoop() { messageThread->start(); }

private:
    SharedResourcePointer<MessageThread> messageThread;
};

} // namespace juce

#endif
