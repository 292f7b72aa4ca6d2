#!/usr/bin/env bash
# Builds the tests with sanitizers, each kind in a build folder of its own, and runs them:
#   ASan + UBSan: every test                                  (SAN_ASAN_DIR, default build-asan)
#   TSan: the tests where threads meet (IR hand-over, loader against restore, preset gate,
#         state save while automating, the soak, an ALSA device closed while its thread is
#         stuck in a write)                                  (SAN_TSAN_DIR, default build-tsan)
# Needs a test HOME as tools/test.sh sets it. SAN_JOBS: jobs (default nproc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SAN_JOBS:-$(nproc)}
supp=$root/tools/sanitizers
export CCACHE_BASEDIR=$root
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}

configure() # folder, sanitizer flags, cmake options...
{
    local dir=$1 flags="$2 -fno-omit-frame-pointer"
    shift 2
    # Programs keep Xlib loaded (the framework loads and unloads it at run time), so that
    # reports from inside it name it and lsan.supp can match them.
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
        -DCMAKE_C_FLAGS_SANITIZE="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1 -DNDEBUG" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags -Wl,--no-as-needed,-lX11,--as-needed" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
        -DMARLOCK_BUILD_BENCH=OFF -DMARLOCK_BUILD_FUZZ=OFF "$@" >/dev/null
}

# shellcheck source=art-from-main.sh
source "$root/tools/art-from-main.sh"

# The undefined-behaviour checks cover our code; in the framework's own sources they
# would multiply the build time (its largest unit compiles for many minutes).
# The build runs instrumented programs too (the LV2 description writer, test discovery):
# leaks at their exit are not the tests' business.
asan=${SAN_ASAN_DIR:-$root/build-asan}
echo "== AddressSanitizer and UndefinedBehaviorSanitizer: every test"
configure "$asan" "-fsanitize=address,undefined" -DMARLOCK_FRAMEWORK_OPTIONS=-fno-sanitize=undefined "${art[@]}"
ASAN_OPTIONS=detect_leaks=0 cmake --build "$asan" -j "$jobs"
(
    cd "$asan"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
    # The art scripts run no compiled code: the main suite runs them.
    ctest --output-on-failure -j "$jobs" --timeout 900 -E '^art_(generators_match|state_pictures_line_up|state_pictures_keep_to_their_processors|layout_merge)$'
)

tsan=${SAN_TSAN_DIR:-$root/build-tsan}
tsanTests=(irslot_tests processor_tests preset_tests concurrency_tests alsa_device_tests)
echo "== ThreadSanitizer: ${tsanTests[*]}"
configure "$tsan" "-fsanitize=thread" "${art[@]}"
cmake --build "$tsan" -j "$jobs" --target "${tsanTests[@]}"
(
    cd "$tsan"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    ctest --output-on-failure -j "$jobs" --timeout 900 \
        -R '^(IrSlot|LoaderShutdown|SwitchFade|PresetGate|GatedLoad|HostState|Concurrency|Soak|StalledAlsaOutput)\.'
)
