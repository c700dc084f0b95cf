#!/usr/bin/env bash
# Retakes the pictures in docs/ as a person sees the application: under Xvfb with the
# openbox window manager, on a 1280×720 screen and on a 2560×1440 screen at 200 %.
# Usage: tools/screenshots.sh [BUILD_DIR]   (a configured build tree; build-tests by default)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-tests}"
source "$root/scripts/packages.sh"
ensure_packages xvfb xauth openbox fonts-noto-cjk fonts-noto-color-emoji qt6-translations-l10n
cmake --build "$build" --target screenshot >/dev/null

# A small list to show: Korean names, a folder and files of a few sizes.
# A fixed folder, so the pictures show the same path each time.
sample=/tmp/morvane-screenshots
rm -rf "$sample"
trap 'rm -rf "$sample"' EXIT
mkdir -p "$sample/문서/사진 모음" "$sample/문서/발표 자료"
head -c 1572864 /dev/zero >"$sample/문서/보고서 2026.pdf"
head -c 30800 /dev/zero >"$sample/문서/회의록.txt"
items=("$sample/문서/사진 모음" "$sample/문서/보고서 2026.pdf" "$sample/문서/회의록.txt" "$sample/문서/발표 자료")

# shoot SCREEN SCALE MODE OUTPUT [PROGRAM]   (PROGRAM: the screenshot tool by default)
shoot() {
  local screen="$1" scale="$2" mode="$3" output="$4" display=":97"
  Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  DISPLAY="$display" openbox >/dev/null 2>&1 &
  local wm=$!
  sleep 1
  DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    "$build/tools/screenshot" "$mode" "$output" "${items[@]}" || echo "screenshot $mode failed" >&2
  kill "$wm" "$xvfb"
  wait "$wm" "$xvfb" 2>/dev/null || true
}

shoot 1280x720 1 screen "$root/docs/screenshot.png"
shoot 1280x720 1 progress "$root/docs/screenshot-progress.png"
shoot 1280x720 1 success "$root/docs/screenshot-success.png"
shoot 2560x1440 2 screen "$root/docs/screenshot-200.png"
