// A host process that ends while marlock.clap is loaded: the exit starts on the thread and at
// the moment a case names (see ClapExitTest.cpp). It returns only by that exit.
//
//   clap_exit_child CASE
//
// An X connection is broken the way a lost X server breaks it: reads from it find its end, and
// Xlib, on the thread reading it, reports the loss and calls exit (1).

#include "HostedEditor.h"
#include "Eventually.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>

using namespace testhost;
using testing_support::eventually;

// Left alive, and in reach for leak checkers: only the exit ends it.
Instance* alive = nullptr;

namespace
{
constexpr int exitCode = 3;

std::thread::id mainThread;
std::atomic<bool> exitStarted { false }, destroyEntered { false };

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "clap_exit_child: %s\n", what);
    std::_Exit (100);
}

[[noreturn]] void idle()
{
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

// Ends reading on the process's connections to the X server, but for the host's own.
void breakPluginXConnection (int hostFd)
{
    DIR* dir = opendir ("/proc/self/fd");
    if (dir == nullptr)
        fail ("no /proc/self/fd");
    int broken = 0;
    while (auto* e = readdir (dir))
    {
        const int fd = std::atoi (e->d_name);
        struct stat st {};
        sockaddr_storage addr {};
        socklen_t len = sizeof (addr);
        if (fd <= 2 || fd == hostFd || fd == dirfd (dir) || fstat (fd, &st) != 0 || ! S_ISSOCK (st.st_mode)
            || getpeername (fd, reinterpret_cast<sockaddr*> (&addr), &len) != 0 || addr.ss_family != AF_UNIX)
            continue;
        // The server's socket, by path or in the abstract namespace (a leading NUL).
        const auto& un = reinterpret_cast<const sockaddr_un&> (addr);
        const size_t pathLen = len - offsetof (sockaddr_un, sun_path);
        if (pathLen < 2 || std::string (un.sun_path + 1, pathLen - 1).find (".X11-unix/X") == std::string::npos)
            continue;
        if (shutdown (fd, SHUT_RD) == 0)
            ++broken;
    }
    closedir (dir);
    if (broken == 0)
        fail ("the plug-in has no X connection");
}

// The first exit handler to run (registered last): an exit under way on another thread than the
// host's waits until the host's thread is inside the plug-in's destroy.
void holdExitForDestroy()
{
    if (std::this_thread::get_id() == mainThread)
        return;
    exitStarted = true;
    eventually ([] { return destroyEntered.load(); });
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
}

// The editor shown, or the child ends saying why not.
struct Editor : HostedEditor
{
    Editor (Host& host, Instance& inst, bool hostLoop) : HostedEditor (host, inst, hostLoop, 800, 600)
    {
        if (failed != nullptr)
            fail (failed);
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        fail ("usage: clap_exit_child CASE");
    const std::string which = argv[1];
    mainThread = std::this_thread::get_id();

    Library lib (marlockClapPath());
    if (! lib.ok())
        fail (lib.error().c_str());
    const bool hostLoop = which.rfind ("host-loop", 0) == 0;
    Host host (hostLoop);
    auto* inst = alive = new Instance (lib, host);
    if (! inst->ok())
        fail ("no instance");

    // Our own message thread loses the X server while nothing else happens.
    if (which == "message-thread")
    {
        Editor editor (host, *inst, false);
        breakPluginXConnection (ConnectionNumber (editor.win.display));
        idle();
    }

    // Our own message thread loses the X server; once its exit is under way the host destroys
    // the instance.
    if (which == "message-thread-during-destroy")
    {
        Editor editor (host, *inst, false);
        std::atexit (holdExitForDestroy);
        breakPluginXConnection (ConnectionNumber (editor.win.display));
        if (! eventually ([] { return exitStarted.load(); }))
            fail ("no exit began");
        destroyEntered = true;
        inst->plugin->destroy (inst->plugin);
        idle();
    }

    // The host's thread, our own message thread running.
    if (which == "host-thread")
        std::exit (exitCode);

    // The host's thread runs the editor's loop and loses the X server.
    if (which == "host-loop-x")
    {
        Editor editor (host, *inst, true);
        breakPluginXConnection (ConnectionNumber (editor.win.display));
        for (;;)
            host.pump (inst->plugin, 100);
    }

    // The host's thread, inside destroy with the editor open on its loop.
    if (which == "host-loop-during-destroy")
    {
        Editor editor (host, *inst, true);
        host.destroying = true;
        host.whileDestroying = [] { std::exit (exitCode); };
        inst->plugin->destroy (inst->plugin);
        fail ("destroy asked the host for nothing");
    }

    // A thread of the host's other than its main thread.
    if (which == "other-thread")
    {
        std::thread ([] { std::exit (exitCode); }).detach();
        idle();
    }

    fail ("unknown case");
}
