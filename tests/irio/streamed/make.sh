#!/usr/bin/env bash
# Writes the streamed and interrupted files the loader's tests read, with the tools people
# use: each writer to a pipe (so it cannot go back to fill in its lengths), and the same
# writer to a regular file (the seekable twin holding the same samples). Needs sox, ffmpeg,
# flac and arecord (alsa-utils). Run it here; the files are committed.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.wav ./*.aiff ./*.aifc ./*.flac ./*.raw
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 50 ms, 48 kHz stereo, 24 bits: sound from the first sample.
sox -R -n -r 48000 -c 2 -b 24 "$tmp/src.wav" synth 0.05 sine 110 sine 277 gain -2
ff() { ffmpeg -nostdin -v error -bitexact -i "$tmp/src.wav" "$@"; }

for codec in s16le s24le f32le; do
    ff -c:a "pcm_$codec" -f wav pipe:1 | cat > "ffmpeg-pipe-$codec.wav"
    ff -c:a "pcm_$codec" "ffmpeg-file-$codec.wav"
done
ff -f aiff pipe:1 | cat > ffmpeg-pipe.aiff
ff ffmpeg-file.aiff

for kind in "signed 16" "signed 24" "floating-point 32"; do
    set -- $kind
    sox -D "$tmp/src.wav" -t raw -e "$1" -b "$2" - \
        | sox -D -t raw -r 48000 -c 2 -e "$1" -b "$2" - -t wav - 2>/dev/null | cat > "sox-pipe-$1-$2.wav"
    sox -D "$tmp/src.wav" -e "$1" -b "$2" "sox-file-$1-$2.wav"
done
for type in aiff aifc; do
    sox -D "$tmp/src.wav" -t "$type" - 2>/dev/null | cat > "sox-pipe.$type"
    sox -D "$tmp/src.wav" "sox-file.$type"
done

# arecord to stdout, stopped with Ctrl-C: its header, and 16-bit samples as it would write them.
timeout -s INT 0.3 arecord -q -D null -f S16_LE -r 48000 -c 2 -t wav | head -c 44 > "$tmp/head" || true
sox -D "$tmp/src.wav" -t raw -e signed -b 16 "$tmp/pcm.raw"
cat "$tmp/head" "$tmp/pcm.raw" > arecord-stopped.wav
sox -D "$tmp/src.wav" -e signed -b 16 arecord-twin.wav

# FLAC cut short inside its second frame (4096 samples a frame), and what ffmpeg decodes of it.
sox -R -n -r 48000 -c 2 -b 16 "$tmp/noise.wav" synth 0.3 sine 110 sine 277 synth 0.3 whitenoise amod 0.3 gain -3
flac -s -c "$tmp/noise.wav" 2>/dev/null | head -c 30000 > flac-cut.flac || true
ffmpeg -nostdin -v quiet -bitexact -i flac-cut.flac -c:a pcm_s16le flac-cut-decoded.wav

# Encodings the loader names rather than reads.
sox -D "$tmp/src.wav" -e ima-adpcm ima-adpcm.wav
sox -D "$tmp/src.wav" -e ms-adpcm ms-adpcm.wav
sox -D "$tmp/src.wav" -r 8000 -c 1 -e gsm-full-rate gsm.wav
ff -c:a adpcm_ima_qt -f aiff ima4.aifc
