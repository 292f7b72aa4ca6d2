#pragma once
// An environment variable set for a scope, and put back as it was after it (no other thread of
// the test reads the environment meanwhile).

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support
{
// An environment variable set to `value` (or unset, given none) for the scope.
class ScopedVariable
{
public:
    ScopedVariable (const char* variable, const char* value) : name (variable)
    {
        if (const char* v = ::getenv (name))
            old = v;
        value != nullptr ? ::setenv (name, value, 1) : ::unsetenv (name);
    }
    ScopedVariable (const char* variable, const std::string& value) : ScopedVariable (variable, value.c_str()) {}
    ~ScopedVariable() { old ? ::setenv (name, old->c_str(), 1) : ::unsetenv (name); }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> old;
};
} // namespace testing_support
