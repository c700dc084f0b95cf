#!/bin/bash
# Builds libdivsufsort (static, 32-bit indices, no OpenMP) for Windows x86_64 from Debian 12's source
# package into a mingw prefix, with a pkg-config file that names the prefix by its own place.
# Usage: scripts/windows-divsufsort.sh PREFIX TOOLCHAIN [WORK]   (WORK default /tmp/win64-build; needs root for apt)
# scripts/windows-prefix.sh runs it as one of its steps; scripts/windows-build.sh runs it on an unpacked prefix
# tarball made before the step existed. Takes a few seconds.
set -eu
P=$1; TC=$2; B=${3:-/tmp/win64-build}
[ -f "$P/lib/libdivsufsort.a" ] && exit 0
mkdir -p "$B" "$P/lib/pkgconfig"; cd "$B"
# The source package through a private apt list with deb-src, so the machine's own apt set-up stays untouched.
src_list=$B/src.sources; lists=$B/lists; mkdir -p "$lists/partial"
sed 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources > "$src_list"
O="-o Dir::Etc::sourcelist=$src_list -o Dir::Etc::sourceparts=/dev/null -o Dir::State::Lists=$lists"
if ! ls libdivsufsort_*.orig.tar.* >/dev/null 2>&1; then
  ls "$lists"/*Sources* >/dev/null 2>&1 || apt-get update $O -qq
  apt-get source --download-only libdivsufsort $O >/dev/null 2>&1
fi
[ -d libdivsufsort ] || { mkdir -p libdivsufsort && tar -xf "$(ls libdivsufsort_*.orig.tar.* | grep -v "\.asc$" | head -1)" -C libdivsufsort --strip-components=1; }
cmake -S libdivsufsort -B divsufsort-build -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DIVSUFSORT64=OFF -DUSE_OPENMP=OFF -Wno-dev >/dev/null 2>&1
cmake --build divsufsort-build -j"$(nproc)" >/dev/null
cmake --install divsufsort-build >/dev/null
mkdir -p "$P/share/doc/libdivsufsort"; cp libdivsufsort/COPYING "$P/share/doc/libdivsufsort/"
printf 'prefix=${pcfiledir}/../..\nName: libdivsufsort\nDescription: A lightweight suffix sorting library\nVersion: 2.0.1\nLibs: -L${prefix}/lib -ldivsufsort\nCflags: -I${prefix}/include\n' > "$P/lib/pkgconfig/libdivsufsort.pc"
