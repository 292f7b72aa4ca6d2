// One build of the engine behind a small interface. EngineCases.cpp is compiled against this
// tree's engine and, when a reference tree is configured, against that tree's engine with its
// namespaces renamed (mk becomes mkref), so one process runs both builds side by side.
// No include guard: a program includes this once for each build it links.
#include "BenchSettings.h"

namespace mk::bench
{
struct Renderer;

// The engine's own defaults.
benchset::Settings defaults();

// An engine prepared at rate and snapped to s.
Renderer* create (const benchset::Settings& s, double rate);
void destroy (Renderer* r);

// Prepares again and snaps to s (same memory, cleared state).
void restart (Renderer* r, const benchset::Settings& s, double rate);

// Runs n samples (any length, in chunks of at most 64) of numIn input channels in place;
// the first numOut channels hold the output.
void render (Renderer* r, float* const* channels, int numIn, int numOut, int n);
} // namespace mk::bench
