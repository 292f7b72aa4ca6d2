#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each briefly,
# starting from the seeds in fuzz/corpus/<target>.
#   FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   FUZZ_SECONDS    seconds per target (default 20)
#   FUZZ_SEED       libFuzzer seed (default 1: a short run is a prefix of a longer one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
seed=${FUZZ_SEED:-1}
jobs=${FUZZ_JOBS:-4}
export CCACHE_BASEDIR=$root
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -g -O1"
# shellcheck source=art-from-main.sh
source "$root/tools/art-from-main.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" \
    -DMARLOCK_BUILD_FUZZ=ON -DMARLOCK_BUILD_TESTS=OFF -DMARLOCK_BUILD_BENCH=OFF "${art[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target marlock_fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    # New findings go to the build folder's corpus; the seeds kept in the tree are read too.
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    echo "== $name for ${seconds}s"
    MARLOCK_FUZZ_SEEDS="$corpus" "$exe" "$corpus" "${seeds[@]}" \
        -seed="$seed" -max_total_time="$seconds" -max_len=16384 -timeout=30 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$name-" -print_final_stats=1 2>"$build/$name.log" \
        || { tail -n 60 "$build/$name.log"; echo "$name found a failure (see $build/$name.log)"; exit 1; }
    grep -E "stat::number_of_executed_units" "$build/$name.log" || true
done
