#!/usr/bin/env bash
# Runs one test program under an X server of its own, so that tests which open windows, move the
# pointer or take screenshots can run side by side without covering or disturbing each other.
# Display numbers come from 1000 up: clear of :0, where a program without DISPLAY connects, and of
# the numbers below 1000 that people and the standalone program's test take.
set -uo pipefail
dir=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }; rm -rf "$dir"' EXIT
for _ in $(seq 20); do
    # Xvfb writes the number once it accepts clients, and ends at once when it is taken.
    Xvfb ":$((1000 + RANDOM % 30000))" -displayfd 3 -screen 0 "${MARLOCK_X_SCREEN:-1920x1080x24}" -noreset -nolisten tcp \
        3>"$dir/display" 2>"$dir/log" &
    xvfb=$!
    for _ in $(seq 200); do
        [ -s "$dir/display" ] && break 2
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.05
    done
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    xvfb=
done
[ -n "$xvfb" ] || { cat "$dir/log" >&2; echo "private-x: no X server" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
