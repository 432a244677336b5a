#!/usr/bin/env bash
# Installs what is missing, builds the release, installs the plug-ins into the
# user's plug-in folders and then starts the Standalone meter (with a display)
# or measures the demo signal through the plug-in's processor and renders the
# plug-in window after it into a PNG (without one).
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

"$ROOT/scripts/install-deps.sh" --no-i386
build_release

install_plugin() {
    local from="$1" folder="$2"
    mkdir -p "$folder"
    rm -rf "$folder/$(basename "$from")"
    cp -R "$from" "$folder/"
    echo "  $folder/$(basename "$from")"
}

echo "Dorvik 2 installed:"
install_plugin "$ARTEFACTS/VST/Dorvik2.so" "$HOME/.vst"
install_plugin "$ARTEFACTS/VST3/Dorvik2.vst3" "$HOME/.vst3"
install_plugin "$ARTEFACTS/LV2/Dorvik2.lv2" "$HOME/.lv2"
echo "Standalone meter: $ARTEFACTS/Standalone/Dorvik2"

if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1; then
    exec "$ARTEFACTS/Standalone/Dorvik2"
fi

echo
echo "No display: measuring the demo signal through the plug-in's processor."
exec "$BUILD_RELEASE/tools/dorvik-measure/dorvik-measure" --png "$BUILD_RELEASE/dorvik-demo.png" --demo
