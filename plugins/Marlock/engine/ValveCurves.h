#pragma once
// The engine's five valve curves: the preamp stages V1-V4 and the push-pull power stage.
// They do not depend on the sample rate. The build solves them once (tools/valvecurves) and
// compiles the numbers in, so an engine needs no solving when it is created.

#include "rkamp/Curve.h"

namespace mk::valve
{
enum Index
{
    v1,
    v2,
    v3,
    v4,
    power,
    count
};

// Solves curve k from its circuit values: what the build runs to make `curves`.
void solve (int k, rkamp::Curve& c) noexcept;

// The curves as solved at build time (read-only, shared by every engine of the process).
extern const rkamp::Curve curves[count];
} // namespace mk::valve
