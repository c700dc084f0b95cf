#!/usr/bin/env bash
# Builds the Windows installer: build-windows/MorvaneZIP-<version>-setup.exe, a per-user NSIS
# installer of the cross build's dist folder (scripts/windows-build.sh). Prints its path.
# Usage: scripts/package-windows.sh [BUILD]      (default: build-windows in the source tree)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages nsis
out="${1:-$root/build-windows}"
dist="$("$root/scripts/windows-build.sh" "$out" | tail -n 1)"
out="$(cd "$out" && pwd)"
# The project's one version: project(... VERSION ...) in the top CMakeLists.
version="$(sed -n 's/^project(MorvaneZIP VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
setup="$out/MorvaneZIP-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDIST="$dist" -DOUTFILE="$setup" \
  -DICON="$root/assets/app_icon.ico" "$root/packaging/windows/installer.nsi" >&2
echo "$setup"
