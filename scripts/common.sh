# Shared by run.sh and test.sh: paths and the build steps.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_RELEASE="$ROOT/build/release"
BUILD_I386="$ROOT/build/i386"
BUILD_ASAN="$ROOT/build/asan"
BUILD_TSAN="$ROOT/build/tsan"
BUILD_FUZZ="$ROOT/build/fuzz"
ARTEFACTS="$BUILD_RELEASE/source/Dorvik_artefacts/Release"

# ccache keys on paths relative to the checkout, so another clone of the
# repository reuses what this machine compiled before.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
# The targets with many files of ours compile the framework's headers once,
# into a precompiled header, which ccache takes only with these.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

JOBS="$(nproc)"
# One job more than there are cores: while one waits on the disk (ccache, the
# headers it reads, the objects it writes), another computes.
BUILD_JOBS=$((JOBS + 1))

configure_and_build() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || {
        cat "$dir.configure.log"; return 1; }
    ninja -C "$dir" -j "$BUILD_JOBS"
}

build_release() {
    mkdir -p "$ROOT/build"
    configure_and_build "$BUILD_RELEASE" -DCMAKE_BUILD_TYPE=Release "$@"
}
