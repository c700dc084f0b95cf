#!/usr/bin/env bash
# Cross-builds MorvaneZIP for Windows x86_64 with mingw-w64 and deploys it into a folder that
# runs as it is on Windows: BUILD/dist holds morvanezip.exe, mzip.exe, the Qt, ICU, libarchive
# and mingw runtime DLLs they load, Qt's plugins, Qt's Korean catalogue and the assets.
# The test programs stay in BUILD/build (scripts/windows-test.sh runs them under wine).
#
# Usage: scripts/windows-build.sh [BUILD]        (default: build-windows in the source tree)
#
# The dependency prefix (Qt 6.4, ICU, libarchive, zlib, minizip for the tests, bzip2, liblzma,
# libdeflate, libdivsufsort for Windows) comes from MORVANE_WIN64_PREFIX_TARBALL, or ../shared/windows/win64-prefix.tar.xz beside the
# source tree, when one is at hand; otherwise scripts/windows-prefix.sh builds it from Debian's
# source packages into BUILD/prefix (about an hour on 2 cores, once).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}"
out="$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)"
prefix="$out/prefix/win64-prefix"
build="$out/build"
dist="$out/dist"

# The prefix: unpacked from the tarball (again when the tarball changes), or built here.
tarball="$(windows_prefix_tarball "$root")"
if [ -n "$tarball" ]; then
  stamp="$(stat -c '%s %Y' "$tarball") $tarball"
  if [ ! -f "$prefix/mingw-toolchain.cmake" ] || [ "$(cat "$out/prefix/.unpacked" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$out/prefix" && mkdir -p "$out/prefix"
    tar -xJf "$tarball" -C "$out/prefix"
    echo "$stamp" >"$out/prefix/.unpacked"
  fi
elif [ ! -f "$prefix/mingw-toolchain.cmake" ]; then
  echo "No prefix tarball at hand: building the Windows prefix from Debian's sources (about an hour)" >&2
  "$root/scripts/windows-prefix.sh" "$prefix"
fi
# A tarball made before libdivsufsort joined the prefix lacks it: built from Debian's source into the
# unpacked prefix (a few seconds; the source stays in BUILD/prefix-sources for the next unpacking).
"$root/scripts/windows-divsufsort.sh" "$prefix" "$prefix/mingw-toolchain.cmake" "$out/prefix-sources"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DMORVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# Qt's Korean catalogue beside the GUI test programs too, where the application finds it.
mkdir -p "$build/tests/gui/translations"
cp /usr/share/qt6/translations/qtbase_ko.qm "$build/tests/gui/translations/"

# Deploy: the executables, then every DLL of the prefix that they or the plugins load.
rm -rf "$dist" && mkdir -p "$dist/platforms" "$dist/styles" "$dist/imageformats" "$dist/translations"
cp "$build/src/main/morvanezip.exe" "$build/src/mzip/mzip.exe" "$dist/"
cp "$prefix/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp "$prefix/plugins/imageformats/"{qgif,qico,qjpeg}.dll "$dist/imageformats/"
cp /usr/share/qt6/translations/qtbase_ko.qm "$dist/translations/"
mkdir -p "$dist/assets" && cp "$root"/assets/*.png "$dist/assets/"
pending=("$dist"/*.exe "$dist"/*/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
  file="${pending[0]}"
  pending=("${pending[@]:1}")
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    if [ -f "$prefix/bin/$dll" ] && [ ! -f "$dist/$dll" ]; then
      cp "$prefix/bin/$dll" "$dist/"
      pending+=("$dist/$dll")
    fi
  done
done
echo "$dist"
