#pragma once
// The one comparison of names saved by the version before the framework's UTF-8 reading was
// mended with names as read now; plain UTF-8, so that code which knows nothing of the
// framework (the MIDI restorer) uses it too. Made in Names.cpp, beside validName.

namespace rkamp
{
// Whether two names (UTF-8, each ending at its zero) are the same with each run of U+FFFD read
// as one. That version read each sequence of bytes that is no character (a surrogate's form,
// a value above U+10FFFF, an overlong form) as one U+FFFD, where each of its bytes now reads as
// one, and so wrote the names of devices and presets into settings and states. A name so saved
// stands for a present one that it equals so, only where none equals it exactly: names that
// differ now stay apart wherever an exact match is to be had.
bool sameWithReplacementRunsAsOne (const char* a, const char* b) noexcept;
} // namespace rkamp
