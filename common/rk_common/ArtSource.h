#pragma once

namespace rk
{
// A compiled-in art catalogue as the kit sees it: the identifier list, its length and its
// lookup. The catalogue is static data; the record owns nothing. The address of `names`
// is the key under which a process shares one art store per catalogue.
struct ArtSource
{
    const char* const* names = nullptr;
    int count = 0;
    const char* (*getter) (const char* identifier, int& size) = nullptr;
};
} // namespace rk
