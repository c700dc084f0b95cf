#!/usr/bin/env bash
# Builds the Windows installer: build-windows/MorvaneZIP-<version>-setup.exe, a per-user NSIS
# installer of the cross build's dist folder (scripts/windows-build.sh). Prints its path.
# Usage: scripts/package-windows.sh [--built] [BUILD]   (default: build-windows in the source tree)
#   --built: package BUILD/dist as it stands, right after scripts/windows-build.sh made it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages nsis
built=false
[ "${1:-}" = "--built" ] && { built=true; shift; }
out="${1:-$root/build-windows}"
if $built; then
  dist="$(cd "$out/dist" && pwd)"
else
  dist="$("$root/scripts/windows-build.sh" "$out" | tail -n 1)"
fi
out="$(cd "$out" && pwd)"
version="$(project_version "$root")"
setup="$out/MorvaneZIP-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDIST="$dist" -DOUTFILE="$setup" \
  -DICON="$root/assets/app_icon.ico" -DSIDE_IMAGE="$root/assets/installer_side.bmp" \
  "$root/packaging/windows/installer.nsi" >&2
echo "$setup"
