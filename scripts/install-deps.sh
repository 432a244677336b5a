#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are not touched, apt is only asked
# when something is missing.
set -euo pipefail

need_i386=1
for arg in "$@"; do
    case "$arg" in
        --no-i386) need_i386=0 ;;
    esac
done

native=(
    build-essential cmake ninja-build ccache pkg-config git
    juce-modules-source fst-dev lv2-dev
    libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libcurl4-gnutls-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libebur128-dev liblilv-dev sordi libsuil-dev libgtk2.0-dev ffmpeg libsndfile1-dev bs1770gain ardour
    xvfb xauth imagemagick x11-utils file openbox xdotool
    clang libclang-rt-14-dev
    valgrind gdb
)

i386=(
    g++-multilib
    libfreetype-dev:i386 libfontconfig-dev:i386 libx11-dev:i386 libxext-dev:i386
    libxinerama-dev:i386 libxrandr-dev:i386 libxcursor-dev:i386
    libxcomposite-dev:i386 libasound2-dev:i386 libgl-dev:i386
    libjpeg-dev:i386 libpng-dev:i386 zlib1g-dev:i386
)

missing=()
check() {
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
}

check "${native[@]}"
if [ "$need_i386" = 1 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        missing+=("${i386[@]}")
    else
        check "${i386[@]}"
    fi
fi

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
