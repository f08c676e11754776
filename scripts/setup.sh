#!/bin/sh
# Installs every Debian package that building, running and testing Vellanor needs.
# Safe to run again: apt-get skips what is already installed.
set -eu

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to raise real-time limits for the audio group: the test
# server runs without real-time scheduling, so no.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config git ca-certificates \
    juce-modules-source \
    libgtest-dev libgmock-dev libbenchmark-dev \
    libasound2-dev libjack-jackd2-dev jackd2 \
    libfreetype-dev libfontconfig1-dev \
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev \
    libgl-dev libgtk-3-dev libwebkit2gtk-4.0-dev \
    libcurl4-openssl-dev \
    libflac-dev libvorbis-dev libogg-dev \
    clang clang-22 libclang-rt-22-dev \
    xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core \
    python3 ccache
# The engine cross-compiled for 64-bit ARM, its tests run under qemu-user.
$SUDO apt-get install -y --no-install-recommends g++-aarch64-linux-gnu qemu-user googletest
