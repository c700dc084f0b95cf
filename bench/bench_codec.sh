#!/usr/bin/env bash
# Throughput of the codec layer against the usual tools, on a mixed sample of the
# benchmark corpus (shared libraries and C headers). Decoders: ours vs gzip -dc,
# pigz -dc, bzip2 -dc, lbzip2 -dc, xz -dc, on files those tools wrote. Encoders: ours
# vs gzip -9, pigz -9, bzip2 -9, lbzip2 -9, with output sizes. Figures are MB/s of
# uncompressed data (median of REPS runs) and peak resident memory; prints figures, never
# fails on them.
# Usage: bench_codec.sh [BUILD_DIR] [REPS] [SAMPLE_MB]   (defaults: build, 3, 96)
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
build="$(realpath "${1:-$root/build}")"
reps="${2:-3}"
sample_mb="${3:-96}"
cmake --build "$build" --target bench_codec >/dev/null || { echo "could not build bench_codec in $build"; exit 0; }
codec="$build/src/app/zip_service/codec/bench_codec"
corpus="$("$root/bench/make_corpus.sh")"
work="${MORVANE_BENCH_WORK:-/tmp/morvane-bench-codec}"
mkdir -p "$work"

sample="$work/sample.bin"
if [ ! -f "$sample" ] || [ "$(stat -c %s "$sample")" -ne $((sample_mb * 1024 * 1024)) ]; then
  half=$((sample_mb * 1024 * 1024 / 2))
  { head -c "$half" "$corpus/large/libraries.bin"; tar -cf - -C "$corpus/tree" include | head -c "$half"; } > "$sample"
fi
size=$(stat -c %s "$sample")
[ -f "$work/sample.gz" ] || gzip -9 -c "$sample" > "$work/sample.gz"
[ -f "$work/sample.bz2" ] || bzip2 -9 -c "$sample" > "$work/sample.bz2"
[ -f "$work/sample.lbz2" ] || lbzip2 -9 -c "$sample" > "$work/sample.lbz2"
[ -f "$work/sample.xz" ] || xz -6 -T0 -c "$sample" > "$work/sample.xz"

# Runs a command reading $1 and writing $2 REPS times; prints "seconds peak_kb" of the
# median run, or "fail".
timed() {
  local input="$1" output="$2"; shift 2
  local runs=()
  for _ in $(seq "$reps"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" < "$input" > "$output" || { echo fail; return; }
    runs+=("$(cat "$work/time")")
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n "$(( (reps + 1) / 2 ))p"
}

rate() { echo "scale=1; $size / 1048576 / $1" | bc; }

echo "sample: $((size / 1048576)) MiB, $(nproc) cores, Deflate core: $(grep -q 'MORVANE_USE_ISAL:BOOL=ON' "$build/CMakeCache.txt" && echo isa-l || echo zlib)"
echo
printf '%-34s %10s %10s\n' "decoder" "MB/s" "peak MB"
decode_row() {
  local name="$1" input="$2"; shift 2
  local t; t=$(timed "$input" /dev/null "$@")
  [ "$t" = fail ] && { printf '%-34s %10s\n' "$name" fail; return; }
  printf '%-34s %10s %10s\n' "$name" "$(rate "${t% *}")" "$(( ${t#* } / 1024 ))"
}
decode_row "ours gzip"              "$work/sample.gz"   "$codec" -d gz
decode_row "gzip -dc"               "$work/sample.gz"   gzip -dc
decode_row "pigz -dc"               "$work/sample.gz"   pigz -dc
decode_row "ours bzip2 (bzip2 -9 file)"  "$work/sample.bz2"  "$codec" -d bz2
decode_row "ours bzip2, one thread" "$work/sample.bz2"  "$codec" -d bz2 1
decode_row "bzip2 -dc"              "$work/sample.bz2"  bzip2 -dc
decode_row "lbzip2 -dc"             "$work/sample.bz2"  lbzip2 -dc
decode_row "ours bzip2 (lbzip2 file)" "$work/sample.lbz2" "$codec" -d bz2
decode_row "ours xz"                "$work/sample.xz"   "$codec" -d xz
decode_row "xz -dc"                 "$work/sample.xz"   xz -dc

echo
printf '%-34s %10s %10s %14s\n' "encoder" "MB/s" "peak MB" "bytes"
encode_row() {
  local name="$1"; shift
  local t; t=$(timed "$sample" "$work/out" "$@")
  [ "$t" = fail ] && { printf '%-34s %10s\n' "$name" fail; return; }
  printf '%-34s %10s %10s %14s\n' "$name" "$(rate "${t% *}")" "$(( ${t#* } / 1024 ))" "$(stat -c %s "$work/out")"
}
encode_row "ours gzip -9"     "$codec" gz 9
encode_row "gzip -9"          gzip -9 -c
encode_row "pigz -9"          pigz -9 -c
encode_row "ours gzip -6"     "$codec" gz 6
encode_row "gzip -6"          gzip -6 -c
encode_row "ours bzip2 -9"    "$codec" bz2 9
encode_row "bzip2 -9"         bzip2 -9 -c
encode_row "lbzip2 -9"        lbzip2 -9 -c
rm -f "$work/out" "$work/time"
