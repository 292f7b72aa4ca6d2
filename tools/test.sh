#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/tools/deps.sh"
"$root/tools/build.sh"

# Tests run against a private HOME (ALSA's configuration is their own: see tests/CMakeLists.txt).
# Those that open X start an X server of their own; nothing else may reach the caller's display.
testhome=$(mktemp -d)
trap 'rm -rf "$testhome"' EXIT
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export HOME=$testhome
export DISPLAY=:none

# CI also fuzzes the readers of outside input for a short while, and runs the tests
# under sanitizers in build folders of their own (SANITIZE=1 does that outside CI too).
if [ "${CI:-}" = "true" ]; then
    FUZZ_SECONDS=${FUZZ_SECONDS:-20} "$root/tools/fuzz.sh"
fi
if [ "${CI:-}" = "true" ] || [ "${SANITIZE:-}" = "1" ]; then
    "$root/tools/sanitize.sh"
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
