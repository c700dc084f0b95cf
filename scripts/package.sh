#!/usr/bin/env bash
# Builds the Debian package (morvanezip_<version>_<arch>.deb in build-package/) from a
# release build installed under /usr; prints its control data and file list.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
build="$root/build-package"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB)
package="$(ls -t "$build"/morvanezip_*.deb | head -n 1)"
dpkg-deb --info "$package"
dpkg-deb --contents "$package"
echo "$package"
