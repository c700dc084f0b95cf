#!/usr/bin/env bash
# Builds MorvaneZIP for Windows (scripts/windows-build.sh) and runs its tests under wine in a
# throw-away WINEPREFIX: every test program through CTest (the GUI ones on Qt's offscreen
# platform), then tests/windows/check_windows.sh: mzip.exe judged by the host's peer tools, the
# real window on Xvfb with its screenshot, first-run question and extraction, and the installer.
# Usage: scripts/windows-test.sh [BUILD]        (default: build-windows in the source tree)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}"
out="${1:-$root/build-windows}"
# The tests run as on a Korean Windows (wine takes its code page and language from the locale).
locale -a | grep -qi '^ko_KR.utf8$' || localedef -i ko_KR -c -f UTF-8 ko_KR.UTF-8
"$root/scripts/windows-build.sh" "$out" >/dev/null
out="$(cd "$out" && pwd)"

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/morvane-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
# No window of wine's own during the set-up, whatever DISPLAY says.
DISPLAY= wineboot --init >/dev/null 2>&1 || true
wineserver -w
# One server for the whole run: test programs started in parallel otherwise race a server that
# is ending after the last one left, and a program can fail before it starts, with no output.
# wine's own services start now, away from CTest's pipes: started by the first test they would
# keep its output open for as long as the server lives, and CTest would wait for it.
wineserver -p
DISPLAY= wineboot </dev/null >/dev/null 2>&1 || true

cd "$out/build"
started=$SECONDS
# Every test program: the codec, the service, mzip, the registration, and the window's on Qt's
# offscreen platform.
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
echo "wine test programs: $((SECONDS - started)) s"
wineserver -k >/dev/null 2>&1 || true
started=$SECONDS
"$root/tests/windows/check_windows.sh" "$out"
echo "wine checks: $((SECONDS - started)) s"
