#!/usr/bin/env bash
# Times `mzip create` against the usual tools on the same input, in alternating runs:
#   zip   mzip create --format zip    vs  zip -6 -r -q -y          (Info-ZIP)
#   tgz   mzip create --format tgz    vs  tar --format=pax -c | gzip -9
#   tbz2  mzip create --format tbz2   vs  tar --format=pax -c | bzip2 -9
# Prints the median wall time of each, the ratio ours/theirs, output sizes and peak
# resident memory (from /usr/bin/time -v). It only prints figures; it never fails on them.
#
# Usage: bench_create.sh [REPETITIONS] [FORMATS...]      (default: 3 zip tgz tbz2)
# Environment: MZIP (default build-tests/src/mzip/mzip), CORPUS (default
# /tmp/morvane-bench-corpus, built by make_corpus.sh), BENCH_OUT (default /tmp/morvane-bench-out).
# Info-ZIP gets -y so that it stores links as links instead of following them, as
# mzip and tar leave them out or store them without following.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
reps="${1:-3}"
shift || true
formats=("$@")
[ ${#formats[@]} -eq 0 ] && formats=(zip tgz tbz2)
mzip="${MZIP:-$root/build-tests/src/mzip/mzip}"
out="${BENCH_OUT:-/tmp/morvane-bench-out}"
if [ ! -x "$mzip" ]; then
  echo "mzip not found at $mzip (build first or set MZIP)" >&2
  exit 2
fi
corpus="$(bash "$root/bench/make_corpus.sh" "${CORPUS:-/tmp/morvane-bench-corpus}")"
inputs=(tree large)
mkdir -p "$out"

echo "corpus: $corpus ($(du -sh "$corpus" | cut -f1), $(find "$corpus" -type f | wc -l) files)"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
# Warm the page cache so that every run reads from memory.
find "$corpus" -type f -print0 | xargs -0 cat > /dev/null

# Runs one command under /usr/bin/time -v; prints "seconds peak_kb".
measure() {
  local log
  log="$(mktemp)"
  (cd "$corpus" && /usr/bin/time -v -o "$log" "$@" > /dev/null)
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
    /Maximum resident set size/ { kb = $2 }
    END { printf "%.2f %d\n", s, kb }' "$log"
  rm -f "$log"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours_cmd() {
  rm -f "$out/ours.$1"
  measure "$mzip" create --format "$1" "$out/ours.$1" "${inputs[@]}"
}

theirs_cmd() {
  rm -f "$out/theirs.$1"
  case "$1" in
    zip) measure zip -6 -r -q -y "$out/theirs.zip" "${inputs[@]}" ;;
    tgz) measure bash -c 'tar --format=pax -cf - "${@:2}" | gzip -9 > "$1"' _ "$out/theirs.tgz" "${inputs[@]}" ;;
    tbz2) measure bash -c 'tar --format=pax -cf - "${@:2}" | bzip2 -9 > "$1"' _ "$out/theirs.tbz2" "${inputs[@]}" ;;
  esac
}

printf '\n%-5s %10s %10s %7s %14s %14s %10s %10s\n' format ours_s theirs_s ratio ours_bytes theirs_bytes ours_rss theirs_rss
for format in "${formats[@]}"; do
  ours_times=() theirs_times=() ours_rss=0 theirs_rss=0
  for ((i = 1; i <= reps; i++)); do
    # Alternate which side goes first, so drift in the machine's load hits both alike.
    if ((i % 2)); then order=(ours theirs); else order=(theirs ours); fi
    for side in "${order[@]}"; do
      read -r seconds kb < <("${side}_cmd" "$format")
      echo "  run $i $format $side: ${seconds}s ${kb}KB" >&2
      if [ "$side" = ours ]; then
        ours_times+=("$seconds"); ((kb > ours_rss)) && ours_rss=$kb
      else
        theirs_times+=("$seconds"); ((kb > theirs_rss)) && theirs_rss=$kb
      fi
    done
  done
  ours_median="$(median "${ours_times[@]}")"
  theirs_median="$(median "${theirs_times[@]}")"
  ratio="$(awk -v a="$ours_median" -v b="$theirs_median" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  printf '%-5s %10s %10s %7s %14s %14s %8sMB %8sMB\n' "$format" "$ours_median" "$theirs_median" "$ratio" \
    "$(stat -c %s "$out/ours.$format")" "$(stat -c %s "$out/theirs.$format")" \
    "$((ours_rss / 1024))" "$((theirs_rss / 1024))"
done
echo "(times: median wall seconds of $reps alternating runs; rss: peak resident memory of the worst run)"
