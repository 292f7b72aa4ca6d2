#pragma once
// Size hints of an X window, without the framework's headers (Xlib's names clash with them).
#include <memory>

namespace lv2ui
{
struct SizeHints
{
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0, baseWidth = 0, baseHeight = 0;
};

// Keeps minimum, maximum and base size in one window's WM_NORMAL_HINTS, over a connection of
// its own: it writes them, and writes them again whenever another client of the display (the
// framework, which writes the window's size alone there) replaces them. The connection's file
// descriptor is to be watched for reading, and handleEvents called when it is readable.
class WindowHints
{
public:
    WindowHints();
    ~WindowHints();

    int fd() const;
    void write (unsigned long window, const SizeHints& hints);
    void handleEvents();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace lv2ui
