// Loaded into the stand-in dialog's shell by a test (LD_PRELOAD): after each fork the shell is
// held up for a tenth of a second while its child goes on, as a shell may be on a busy machine.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <time.h>
#include <unistd.h>

pid_t fork (void)
{
    static pid_t (*next) (void);
    if (next == NULL)
        next = (pid_t (*) (void)) dlsym (RTLD_NEXT, "fork");
    const pid_t pid = next();
    if (pid > 0)
    {
        struct timespec pause = { 0, 100 * 1000 * 1000 };
        while (nanosleep (&pause, &pause) != 0)
            ;
    }
    return pid;
}
