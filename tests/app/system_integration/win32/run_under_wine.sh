#!/usr/bin/env bash
# Runs a cross-built test program under wine in a fresh, throw-away prefix.
# Usage: run_under_wine.sh TEST.exe FAKE_IE4UINIT.exe
set -euo pipefail
prefix="$(mktemp -d "${TMPDIR:-/tmp}/morvane-wine.XXXXXX")"
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix"; }
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
export MORVANE_FAKE_IE4UINIT="Z:$(readlink -f "$2" | sed 's|/|\\|g')"
wineboot --init >/dev/null 2>&1 || true
wineserver -w
wine "$1" 2> >(grep -v -e 'wine32 is missing' -e 'multiarch needs' -e 'dpkg --add-architecture' -e 'apt-get install wine32' >&2)
