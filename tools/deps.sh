#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (only what is missing).
set -euo pipefail
pkgs=(build-essential patch cmake ninja-build ccache pkg-config git
      juce-modules-source juce-tools
      libasound2-dev libfreetype-dev libfontconfig1-dev
      libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
      libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
      lv2-dev liblilv-dev lilv-utils sordi libgtest-dev libbenchmark-dev
      clang libclang-rt-14-dev
      xvfb xauth twm xdotool x11-utils x11-xkb-utils xclip libxkbcommon0 imagemagick zam-plugins
      librsvg2-bin fonts-dejavu-core fonts-dejavu-extra python3 locales
      libexpat1-dev gdb dosfstools fusefat
      zenity) # the desktop's file dialog most users have: the choosers' tests run with it too
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# German in UTF-8, as a German desktop has it: the desktop dialog's test checks that a host in
# German Latin-1 takes it (a row it leaves out where the machine has none).
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; then
    if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    else
        echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null
fi
