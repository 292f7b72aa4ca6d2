#pragma once
// The X server's PRIMARY selection, read as a client of its own (Xlib stays out of the tests'
// units, whose names its macros clash with).
#include <optional>
#include <string>

namespace testing_support
{
// The text the PRIMARY selection holds, as UTF-8 (a GTK entry holds it while text in it is
// selected, as its inline completion is); none while no window holds it or its holder does not
// answer within a few seconds.
std::optional<std::string> primarySelectionText();
} // namespace testing_support
