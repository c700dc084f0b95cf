#!/usr/bin/env bash
# How long the window stays frozen when a long item list changes: adding 1,000 items at once,
# removing one (its "×", or by path), removing a selection, 전체 비우기. Each figure is the
# call plus everything it leaves to the event loop (layout, column widths, painting, deleting
# widgets), median and slowest of REPS runs, in milliseconds. Runs offscreen and, where
# xvfb-run exists, on an X server as a desktop does; prints figures, never fails on them.
# Usage: bench_item_table.sh [BUILD_DIR] [ITEMS] [REPS]   (defaults: build, 1000, 15)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
items="${2:-1000}"
reps="${3:-15}"
cmake --build "$build" --target bench_item_table >/dev/null || { echo "could not build bench_item_table in $build"; exit 0; }
bench="$build/src/gui/bench_item_table"

echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$bench" "$items" "$reps" 2>/dev/null
if command -v xvfb-run >/dev/null; then
  echo
  echo "== X server (Xvfb)"
  QT_QPA_PLATFORM=xcb xvfb-run -a "$bench" "$items" "$reps" 2>/dev/null
fi
