/*
 * Stands in for setlocale and dlopen, passing each call on to the next definition found through
 * dlsym with RTLD_NEXT, after counting locale changes or refusing libxkbcommon.
 */
#include "LibraryCalls.h"

#include <dlfcn.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

std::atomic<int> keys_test::localeSets { 0 };

bool keys_test::withoutXkbcommon() { return std::getenv ("MARLOCK_KEYS_WITHOUT_XKBCOMMON") != nullptr; }

extern "C" char* setlocale (int category, const char* locale) noexcept
{
    static const auto real = reinterpret_cast<char* (*) (int, const char*)> (dlsym (RTLD_NEXT, "setlocale"));
    // A null locale only asks for the current one and sets nothing, so it is not counted.
    if (locale != nullptr)
        ++keys_test::localeSets;
    return real (category, locale);
}

extern "C" void* dlopen (const char* file, int mode) noexcept
{
    static const auto real = reinterpret_cast<void* (*) (const char*, int)> (dlsym (RTLD_NEXT, "dlopen"));
    if (file != nullptr && std::strstr (file, "libxkbcommon") != nullptr && keys_test::withoutXkbcommon())
        return nullptr;
    return real (file, mode);
}
