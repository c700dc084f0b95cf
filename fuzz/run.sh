#!/usr/bin/env bash
# Builds a fuzzer with clang, ASan and UBSan in its own folder and runs it.
# Usage: [FUZZ_TARGET=fuzz_codec] fuzz/run.sh [SECONDS] [extra libFuzzer options...]   (default 600 s, one core)
#   fuzz_extract (default): arbitrary bytes as an archive; nothing may land outside the output folder.
#   fuzz_codec: the decoders against zlib, libbz2 and liblzma, on valid and on any input, and
#     our bzip2 encoder's output decoded by libbz2 and by our decoder.
# Not part of CI. Findings land in $build/findings-TARGET, the growing corpus in $build/corpus-TARGET.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORVANE_FUZZ_BUILD:-/tmp/morvane-fuzz-build}"
seconds="${1:-600}"
shift || true
cc="$(command -v clang-14 || command -v clang)"
cxx="$(command -v clang++-14 || command -v clang++)"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_TESTS=OFF -DMORVANE_FUZZ=ON \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
target="${FUZZ_TARGET:-fuzz_extract}"
cmake --build "$build" --target "$target" -j2

# Seeds: one small archive of every kind that extraction reads.
corpus="$build/corpus-$target"
findings="$build/findings-$target"
mkdir -p "$corpus" "$findings"
if [ "$target" = fuzz_codec ] && [ -z "$(ls -A "$corpus")" ]; then
  # Seeds: a kind byte, two setting bytes and some data, valid and raw for every kind.
  for kind in 0 1 2 3 128 129 130 131 64 65; do
    printf "\\$(printf %o $kind)\\001\\007hello hello hello, a few words to compress" > "$corpus/seed-$kind"
  done
fi
if [ "$target" = fuzz_extract ] && [ -z "$(ls -A "$corpus")" ]; then
  seed="$(mktemp -d)"
  mkdir -p "$seed/tree/sub"
  printf 'hello\n' > "$seed/tree/a.txt"
  printf 'world\n' > "$seed/tree/sub/b.txt"
  (cd "$seed/tree" && zip -qr "$corpus/plain.zip" . && zip -qr -Z bzip2 "$corpus/bzip2.zip" . 2>/dev/null || true)
  (cd "$seed/tree" && ln -s a.txt link && zip -qry "$corpus/symlink.zip" . && rm link)
  (cd "$seed/tree" && 7z a -tzip -mm=LZMA "$corpus/lzma.zip" . >/dev/null 2>&1 || true)
  (cd "$seed/tree" && printf 'x%.0s' $(seq 1 70000) > big.txt && zip -qr "$corpus/zip64.zip" . -fz && rm big.txt) || true

  tar -C "$seed/tree" -cf "$corpus/plain.tar" .
  tar -C "$seed/tree" --format=gnu -czf "$corpus/gnu.tgz" .
  tar -C "$seed/tree" --format=pax -cjf "$corpus/pax.tbz2" .
  tar -C "$seed/tree" --format=v7 -cJf "$corpus/v7.txz" .
  cat "$corpus/gnu.tgz" "$corpus/gnu.tgz" > "$corpus/two-members.tgz"
  head -c 512 /dev/zero > "$corpus/zeros.tar"
  rm -rf "$seed"
fi

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$findings"
exec "$build/fuzz/$target" -jobs=1 -workers=1 -max_total_time="$seconds" -max_len=65536 \
  -artifact_prefix="$findings/" "$@" "$corpus"
