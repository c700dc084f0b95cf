# The Debian packages this project needs, in one place, and small helpers the scripts share.
# Sourced by the scripts in this folder and by tests/windows/check_windows.sh.

# Building the application and the command-line tool (lrelease builds the application's
# Korean catalogue of Qt's own texts).
BUILD_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
  libarchive-dev zlib1g-dev libbz2-dev libicu-dev liblzma-dev libisal-dev libdeflate-dev libdivsufsort-dev
)

# Showing the Korean interface with its symbols.
RUN_PACKAGES=(
  fonts-noto-cjk fonts-noto-color-emoji qt6-translations-l10n
)

# The layout gate (scripts/format.sh): the formatter whose output the tree keeps.
FORMAT_PACKAGES=(
  clang-format
)

# Building the Debian package (scripts/package.sh): CPack's DEB generator, the dependency
# computation it runs on the binaries, the distribution's build flags, and the checker.
PACKAGE_PACKAGES=(
  dpkg-dev file lintian
)

# Running the test suite: peer tools that check our archives (minizip, linked into the tests,
# writes ZIP fixtures and reads our archives back), the cross-built Windows layer under wine,
# and the validators, XDG tools and Debian package tools (cpack's DEB generator, lintian) the
# installation checks use.
TEST_PACKAGES=(
  libminizip-dev python3 unzip zip p7zip-full libarchive-tools tar gzip bzip2 xz-utils lbzip2 pigz
  fonts-noto-cjk qt6-translations-l10n
  g++-mingw-w64-x86-64 wine wine64 googletest
  desktop-file-utils appstream xdg-utils strace xvfb xauth x11-utils
  "${PACKAGE_PACKAGES[@]}"
)

# The Windows cross build (scripts/windows-build.sh): mingw-w64 with POSIX threads, the host's
# Qt tools (moc, rcc, uic of the same Qt 6.4) and Qt's Korean catalogue to ship.
WINDOWS_BUILD_PACKAGES=(
  cmake ninja-build g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 xz-utils
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
)

# Running the Windows build under wine (scripts/windows-test.sh): the tests, the real window
# on Xvfb with a window manager and its screenshot, and the installer (NSIS).
WINDOWS_TEST_PACKAGES=(
  wine wine64 locales xvfb xauth openbox x11-apps xdotool xclip imagemagick nsis icoutils
  fonts-dejavu-core fonts-liberation2 fonts-noto-cjk python3 unzip p7zip-full
)

# Benchmarks: the peers we measure against and the timing tools.
BENCH_PACKAGES=(
  time bc zip unzip libarchive-tools tar gzip bzip2 xz-utils lbzip2 pigz p7zip-full
)

# The project's one version: project(MorvaneZIP VERSION ...) in the top CMakeLists.
project_version() {
  sed -n 's/^project(MorvaneZIP VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt"
}

# The Windows prefix tarball when one is at hand: MORVANE_WIN64_PREFIX_TARBALL, or the copy in
# ../shared/windows beside the source tree. Prints nothing when there is none.
windows_prefix_tarball() {
  local root="$1" candidate
  for candidate in "${MORVANE_WIN64_PREFIX_TARBALL:-}" "$root/../shared/windows/win64-prefix.tar.xz"; do
    if [ -n "$candidate" ] && [ -f "$candidate" ]; then
      (cd "$(dirname "$candidate")" && echo "$(pwd)/$(basename "$candidate")")
      return 0
    fi
  done
}

# Installs whichever of the named packages are missing (as root, or through sudo).
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
