#!/usr/bin/env bash
# Starts the standalone program headless (private X display, ALSA on a null
# device), checks that it stays up, then stops it with Ctrl-C and expects a clean exit.
set -u
program=$1
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

printf 'pcm.!default { type plug; slave.pcm "null" }\nctl.!default { type hw; card 0 }\n' > "$work/.asoundrc"

# A display of our own.
for attempt in 1 2 3 4 5; do
    n=$((500 + RANDOM % 400))
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -S "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=
done
[ -n "${display:-}" ] || { echo "could not start Xvfb"; exit 1; }

# Under AddressSanitizer: whole stacks for leak reports, so that the suppression of Xlib's
# own caches (Xlib is loaded and unloaded at run time) sees who called into it.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
HOME=$work DISPLAY=$display XDG_CONFIG_HOME=$work/.config "$program" >"$work/app.log" 2>&1 &
app_pid=$!

sleep 4
if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid"; rc=$?
    echo "the program ended early (exit $rc)"; cat "$work/app.log"
    app_pid=
    exit 1
fi

# It has a window on the display (checked when x11-utils is installed).
if command -v xwininfo >/dev/null && ! xwininfo -display "$display" -root -tree 2>/dev/null | grep -q "Marlock Amplifier"; then
    echo "no window named Marlock Amplifier"; xwininfo -display "$display" -root -tree | head -30
    exit 1
fi

kill -INT "$app_pid"
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "the program did not stop within 15 s of Ctrl-C"
    exit 1
fi
wait "$app_pid"; rc=$?
app_pid=
if [ "$rc" -ne 0 ]; then
    echo "the program exited with $rc"; cat "$work/app.log"
    exit 1
fi
[ -f "$work/.config/Marlock Amplifier.settings" ] && echo "settings file written"
echo "standalone ran headless and stopped cleanly"
