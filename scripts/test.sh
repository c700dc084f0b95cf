#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build="$root/build-tests"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600

# The Windows build and its tests under wine, where the prefix of Windows libraries is at hand
# (../shared/windows/win64-prefix.tar.xz; without it scripts/windows-build.sh builds one in about
# an hour, which a test run does not wait for).
if [ -n "$(windows_prefix_tarball "$root")" ]; then
  "$root/scripts/windows-test.sh"
else
  echo "Windows tests skipped: no prefix tarball at ../shared/windows/win64-prefix.tar.xz"
fi
