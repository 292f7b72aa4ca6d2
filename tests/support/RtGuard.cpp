#include "RtGuard.h"

#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

// glibc's own entry points, so the interposed functions below can forward to them.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}

namespace
{
thread_local bool watching = false;
thread_local rtguard::Counts current;

inline void noteAlloc (size_t bytes) noexcept
{
    if (watching)
    {
        ++current.allocations;
        current.bytes += bytes;
    }
}
} // namespace

namespace rtguard
{
Scope::Scope() noexcept { current = {}; watching = true; }
Scope::~Scope() noexcept { watching = false; }
Counts Scope::counts() const noexcept { return current; }
} // namespace rtguard

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer its own allocator serves every allocation: count through its hooks
// (the runtimes of gcc and clang both have this entry point).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, size_t n) { noteAlloc (n); }
void onFree (const volatile void* p)
{
    if (watching && p != nullptr) ++current.frees;
}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

extern "C"
{
#else
// operator new and delete end up here, and so does every C allocation.
extern "C"
{
void* malloc (size_t n) { noteAlloc (n); return __libc_malloc (n); }
void* calloc (size_t n, size_t s) { noteAlloc (n * s); return __libc_calloc (n, s); }
void* realloc (void* p, size_t n) { noteAlloc (n); return __libc_realloc (p, n); }
void free (void* p)
{
    if (watching && p != nullptr) ++current.frees;
    __libc_free (p);
}
void* memalign (size_t a, size_t n) { noteAlloc (n); return __libc_memalign (a, n); }
void* aligned_alloc (size_t a, size_t n) { noteAlloc (n); return __libc_memalign (a, n); }
int posix_memalign (void** out, size_t a, size_t n)
{
    noteAlloc (n);
    void* p = __libc_memalign (a, n);
    if (p == nullptr) return 12; // ENOMEM
    *out = p;
    return 0;
}
#endif

int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (watching) ++current.locks;
    return real (m);
}
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    if (watching) ++current.locks;
    return real (m);
}
}
