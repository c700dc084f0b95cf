#!/usr/bin/env bash
# Redraws assets/app_icon.png and assets/logo_mark.png (512 px) from tools/draw_icons.cpp,
# and the Windows icon assets/app_icon.ico from the new app_icon.png (ImageMagick).
# Usage: tools/draw_icons.sh [BUILD_DIR]   (a configured build tree; build-tests by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-tests}"
cmake --build "$build" --target draw_icons >/dev/null
QT_QPA_PLATFORM=offscreen "$build/tools/draw_icons" "$root/assets" 512
convert "$root/assets/app_icon.png" -define icon:auto-resize=256,128,64,48,32,24,16 "$root/assets/app_icon.ico"
