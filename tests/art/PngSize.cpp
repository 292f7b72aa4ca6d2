/*
 * Reads a PNG's width and height from the IHDR chunk right after its 8-byte signature. It returns
 * false on null, short or non-PNG data, or on a zero or negative size.
 */
#include "PngSize.h"

#include <cstring>

bool pngSize (const char* data, int size, int& width, int& height)
{
    static const unsigned char signature[8] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (data == nullptr || size < 24 || std::memcmp (data, signature, 8) != 0 || std::memcmp (data + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [data] (int at)
    {
        auto* b = reinterpret_cast<const unsigned char*> (data + at);
        // Width and height are big-endian 32-bit words at byte offsets 16 and 20.
        return (int) ((unsigned) b[0] << 24 | (unsigned) b[1] << 16 | (unsigned) b[2] << 8 | (unsigned) b[3]);
    };
    width = be32 (16);
    height = be32 (20);
    return width > 0 && height > 0;
}
