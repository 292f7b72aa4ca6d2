#pragma once
// Texts fuzzing found that the framework's XML parser mishandles: it never returns from
// the first, and reads past the end of the second.

#include <string>

namespace fuzzed
{
inline const std::string loopingXml = "<?\?><E s=\"\"c=\"\"><m\"\"\"<?\?>'";
inline const std::string overreadingXml = std::string ("<:>&#]X&<:>&#X;;;") + '\x10';

// As the framework's XML-to-binary blob, with no terminating zero.
inline std::string framed (const std::string& text)
{
    std::string blob = "VC2!";
    for (int i = 0; i < 4; ++i)
        blob += (char) ((text.size() >> (8 * i)) & 0xff);
    return blob + text;
}
} // namespace fuzzed
