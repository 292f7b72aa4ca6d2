#pragma once
// The framework's size-prefixed Base64 (juce::MemoryBlock::toBase64Encoding): "<bytes>.<data>",
// six bits a character from the lowest bit of each byte up, in the alphabet
// ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+". Read strictly: only
// exactly what the encoder writes is accepted, and then reads as the framework reads it.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace rkamp
{
struct FrameworkBase64
{
    const char* data; // the characters after the dot
    size_t bytes;     // the size the prefix gives
};

// The text's parts when it is a prefix of one to ten digits, a dot, and exactly as many
// characters as the encoder writes for that size (not checked: which characters they are).
std::optional<FrameworkBase64> frameworkBase64Parts (const char* text, size_t length) noexcept;

// Decodes the parts into out (parts.bytes of room). False at a character outside the alphabet.
bool decodeFrameworkBase64 (const FrameworkBase64& parts, unsigned char* out) noexcept;

// The bytes of a text exactly as the encoder writes it, of at most maxBytes; false, with out
// empty, for any other text.
bool readFrameworkBase64 (const char* text, size_t length, size_t maxBytes, juce::MemoryBlock& out);
} // namespace rkamp
