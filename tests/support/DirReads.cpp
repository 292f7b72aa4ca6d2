#include "DirReads.h"

#include <dlfcn.h>

// <dirent.h> is left out on purpose: it may rename readdir to readdir64, and both are
// interposed here under their own names.
namespace
{
thread_local bool watching = false;
thread_local dirreads::Counts current;

template <typename Fn>
Fn next (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace dirreads
{
Scope::Scope() noexcept { current = {}; watching = true; }
Scope::~Scope() noexcept { watching = false; }
Counts Scope::counts() const noexcept { return current; }
} // namespace dirreads

extern "C"
{
void* opendir (const char* path)
{
    static const auto real = next<void* (*) (const char*)> ("opendir");
    if (watching)
        ++current.opened;
    return real (path);
}

void* fdopendir (int fd)
{
    static const auto real = next<void* (*) (int)> ("fdopendir");
    if (watching)
        ++current.opened;
    return real (fd);
}

void* readdir (void* dir)
{
    static const auto real = next<void* (*) (void*)> ("readdir");
    if (watching)
        ++current.entries;
    return real (dir);
}

void* readdir64 (void* dir)
{
    static const auto real = next<void* (*) (void*)> ("readdir64");
    if (watching)
        ++current.entries;
    return real (dir);
}
}
