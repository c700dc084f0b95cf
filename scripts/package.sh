#!/usr/bin/env bash
# Builds the Debian package (morvanezip_<version>_<arch>.deb in build-package/) from a
# release build installed under /usr, with the distribution's build flags (hardening
# included); prints its control data, its file list and what lintian says of it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build="$root/build-package"
# Debian's own flags: fortified functions, stack protector, read-only relocations bound at
# start-up. Passed explicitly so that a configured build directory takes them too.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB)
package="$(ls -t "$build"/morvanezip_*.deb | head -n 1)"
dpkg-deb --info "$package"
dpkg-deb --contents "$package"
lintian --pedantic --display-info "$package" || true
echo "$package"
