// See EngineCases.h.
#include "EngineCases.h"

#include "engine/Engine.h"

#include <memory>

namespace mk::bench
{
// Owns one engine behind the opaque pointer the bench interface hands out, so callers never depend
// on Engine's layout.
struct Renderer
{
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
};

namespace
{
// Copies every field named in BENCH_SETTINGS_FIELDS by name, so each must exist in
// Engine::Settings with an assignable type.
Engine::Settings toEngine (const benchset::Settings& b)
{
    Engine::Settings s;
#define BENCH_COPY_IN(type, name) s.name = b.name;
    BENCH_SETTINGS_FIELDS (BENCH_COPY_IN)
#undef BENCH_COPY_IN
    return s;
}
} // namespace

benchset::Settings defaults()
{
    const Engine::Settings s;
    benchset::Settings b;
#define BENCH_COPY_OUT(type, name) b.name = s.name;
    BENCH_SETTINGS_FIELDS (BENCH_COPY_OUT)
#undef BENCH_COPY_OUT
    return b;
}

Renderer* create (const benchset::Settings& s, double rate)
{
    auto* r = new Renderer;
    restart (r, s, rate);
    return r;
}

void destroy (Renderer* r)
{
    delete r;
}

void restart (Renderer* r, const benchset::Settings& s, double rate)
{
    // The target is set before prepare, and the engine is then snapped to the same settings, so it
    // starts at s.
    r->engine->target = toEngine (s);
    r->engine->prepare (rate);
    r->engine->snapTo (toEngine (s));
}

void render (Renderer* r, float* const* channels, int numIn, int numOut, int n)
{
    // Splits n into chunks of at most 64 and passes the offset done each time; for example, n =
    // 150 runs 64, 64, then 22.
    for (int done = 0; done < n; done += 64)
        r->engine->processChunk (channels, numIn, numOut, done, n - done < 64 ? n - done : 64);
}
} // namespace mk::bench
