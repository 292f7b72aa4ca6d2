#include "DirReads.h"

#include <dlfcn.h>
#include <unordered_map>
#include <vector>

// <dirent.h> is left out on purpose: it may rename readdir to readdir64, and both are
// interposed here under their own names.
extern "C"
{
long telldir (void* dir);
void seekdir (void* dir, long position);
}

namespace
{
thread_local bool watching = false;
thread_local dirreads::Counts current;
thread_local bool reversing = false;

// The place of each entry of a folder being listed in reverse, and how many are still to come.
struct Places
{
    std::vector<long> at;
    size_t left = 0;
};
thread_local std::unordered_map<void*, Places> reversedListings;

template <typename Fn>
Fn next (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

// The next entry as the caller is to see it: the file system's next one, or while reversing,
// the one before the last given (the whole folder is read first, for the places of its entries).
void* nextEntry (void* dir, void* (*real) (void*))
{
    if (! reversing)
        return real (dir);
    auto listing = reversedListings.find (dir);
    if (listing == reversedListings.end())
    {
        Places places;
        for (;;)
        {
            const long at = telldir (dir);
            if (real (dir) == nullptr)
                break;
            places.at.push_back (at);
        }
        places.left = places.at.size();
        listing = reversedListings.emplace (dir, std::move (places)).first;
    }
    auto& places = listing->second;
    if (places.left == 0)
        return nullptr;
    seekdir (dir, places.at[--places.left]);
    return real (dir);
}
} // namespace

namespace dirreads
{
Scope::Scope() noexcept { current = {}; watching = true; }
Scope::~Scope() noexcept { watching = false; }
Counts Scope::counts() const noexcept { return current; }

Reversed::Reversed() noexcept { reversedListings.clear(); reversing = true; }
Reversed::~Reversed() noexcept { reversing = false; reversedListings.clear(); }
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

int closedir (void* dir)
{
    static const auto real = next<int (*) (void*)> ("closedir");
    if (reversing)
        reversedListings.erase (dir);
    return real (dir);
}

void* readdir (void* dir)
{
    static const auto real = next<void* (*) (void*)> ("readdir");
    if (watching)
        ++current.entries;
    return nextEntry (dir, real);
}

void* readdir64 (void* dir)
{
    static const auto real = next<void* (*) (void*)> ("readdir64");
    if (watching)
        ++current.entries;
    return nextEntry (dir, real);
}
}
