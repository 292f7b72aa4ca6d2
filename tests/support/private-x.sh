#!/usr/bin/env bash
# Runs one test program under an X server of its own, so that tests which open windows, move the
# pointer or take screenshots can run side by side without covering or disturbing each other.
set -uo pipefail
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
    sleep 0.05
done
[ -s "$dir/display" ] || { echo "private-x: no X server" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
