#!/bin/sh
# Our plug-in against x42's EBU R128 meter (Debian's x42-plugins, its default:
# no true peak), both loaded by the project's host on the same programme in
# the same run: three pairs of CPU times, ours with and without true peak.
#
#     bench/x42_bench.sh [SECONDS]      (default 600: ten minutes)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
host="$root/build/release/tools/dorvik-host/dorvik-host_artefacts/Release/dorvik-host"
plugin="$root/build/release/source/Dorvik_artefacts/Release/VST/Dorvik2.so"
exec "$host" cpu "$plugin" "http://gareus.org/oss/lv2/meters#EBUr128" "${1:-600}"
