#!/usr/bin/env bash
# Writes the streamed and interrupted files the loader's tests read, with the tools people
# use: each writer to a pipe (so it cannot go back to fill in its lengths), and the same
# writer to a regular file (the seekable twin holding the same samples); and the layouts
# other writers choose, each with libsndfile's decode of it. Needs sox, ffmpeg, flac,
# arecord (alsa-utils), ecasound, gst-launch-1.0 (gstreamer1.0-tools, -plugins-good),
# sndfile-convert (sndfile-programs) and a C compiler with libsndfile1-dev. Run it here;
# the files are committed.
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

# 20 ms, 48 kHz stereo, 24 bits, as a plain PCM WAV (ecasound reads no other).
sox -R -n -r 48000 -c 2 -b 24 "$tmp/short.wav" synth 0.02 sine 110 sine 277 gain -2
sndfile-convert -pcm24 "$tmp/short.wav" "$tmp/short-pcm.wav"

# AIFC whose samples are plain integers under other names: ecasound's default AIFF at 24 and
# 32 bits ('42n1', '23ni': little-endian) and its big-endian ones ('in24', 'in32'); libsndfile's
# unsigned 8-bit AIFF ('raw ') and its B-format ambisonic WAV of floats.
eca() { ecasound -q -f:"$1",2,48000 -i "$tmp/short-pcm.wav" -o "$2" >/dev/null; }
eca 24 ecasound-42n1.aiff
eca s24_be ecasound-in24.aiff
eca 32 ecasound-23ni.aiff
eca s32_be ecasound-in32.aiff
cc -O2 -o "$tmp/sfwrite" sfwrite.c -lsndfile
"$tmp/sfwrite" "$tmp/short-pcm.wav" libsndfile-raw.aiff aiff-u8
"$tmp/sfwrite" "$tmp/short-pcm.wav" libsndfile-ambisonic-float.wav wavex-ambisonic-float
# libsndfile's decodes, as 32-bit float WAV files: one stands for files of the same samples
# (checked here). ecasound rounds its 24-bit samples apart from the source's.
decoded() {
    local out=$1 first=$2
    shift 2
    "$tmp/sfwrite" "$first" "$out" decoded
    for f in "$@"; do
        "$tmp/sfwrite" "$f" "$tmp/decoded.wav" decoded
        cmp "$tmp/decoded.wav" "$out"
    done
}
decoded libsndfile-decoded-24.wav ecasound-in24.aiff ecasound-42n1.aiff
decoded libsndfile-decoded-32.wav ecasound-in32.aiff ecasound-23ni.aiff libsndfile-ambisonic-float.wav
decoded libsndfile-decoded-raw.wav libsndfile-raw.aiff

# ffmpeg's RF64 to a pipe: "ds64" all 0, the data length all ones.
ffmpeg -nostdin -v error -bitexact -i "$tmp/short-pcm.wav" -c:a pcm_s24le -rf64 always -f wav pipe:1 | cat > ffmpeg-pipe-rf64.wav
ffmpeg -nostdin -v error -bitexact -i "$tmp/short-pcm.wav" -c:a pcm_s24le -rf64 always ffmpeg-file-rf64.wav

# GStreamer's wavenc to a pipe: lengths of 0x7fff0000 and an empty "LIST" chunk after the audio.
# At the end it fails to seek back to the header, and says so.
for format in S16LE S24LE F32LE; do
    gst() { gst-launch-1.0 -q filesrc location="$tmp/short-pcm.wav" ! wavparse ! audioconvert ! "audio/x-raw,format=$format" ! wavenc ! "$@"; }
    { gst fdsink fd=1 2>/dev/null || true; } | cat > "gstreamer-pipe-${format,,}.wav"
    gst filesink location="gstreamer-file-${format,,}.wav"
done
