#pragma once
// The test program's own setlocale and dlopen, which take the place of the C library's for the
// program and every library it loads (the framework, a plug-in, the X library): setlocale counts
// the calls that set a locale, and dlopen loads no libxkbcommon where the process is to be without
// it (MARLOCK_KEYS_WITHOUT_XKBCOMMON set), as on a machine that lacks it.
#include <atomic>

namespace keys_test
{
extern std::atomic<int> localeSets;
bool withoutXkbcommon();
} // namespace keys_test
