#!/usr/bin/env bash
# Times `mzip create` against the usual tools on the same input, in alternating runs:
#   zip   mzip create --format zip    vs  zip -6 -r -q -y (Info-ZIP), 7z a -tzip -mx=5 -mmt
#   tgz   mzip create --format tgz    vs  tar | pigz -9, tar | gzip -9
#   tbz2  mzip create --format tbz2   vs  tar | bzip2 -9, tar | lbzip2 -9
# (tar is GNU tar --format=pax.) Each part of the corpus is packed on its own: tree (many
# real files), large (one file), many (100,000 one-byte files, for peak memory). Prints the
# median wall time of each tool, its peak resident memory over the runs, the output size and
# the ratios of ours to the reference peer (listed first) in time and size. It only prints
# figures; it never fails on them.
#
# Usage: bench_create.sh [REPETITIONS] [FORMATS...]      (default: 3 zip tgz tbz2)
# Environment: MZIP (default build-tests/src/mzip/mzip), CORPUS (default
# /tmp/morvane-bench-corpus, built by make_corpus.sh), BENCH_OUT (default /tmp/morvane-bench-out),
# PARTS (default "tree large many").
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
mzip="$(realpath "${MZIP:-$root/build-tests/src/mzip/mzip}")"
out="${BENCH_OUT:-/tmp/morvane-bench-out}"
if [ ! -x "$mzip" ]; then
  echo "mzip not found at $mzip (build first or set MZIP)" >&2
  exit 2
fi
corpus="$(bash "$root/bench/make_corpus.sh" "${CORPUS:-/tmp/morvane-bench-corpus}")"
read -r -a parts <<< "${PARTS:-tree large many}"
mkdir -p "$out"

echo "corpus: $corpus ($(du -sh "$corpus" | cut -f1)); machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
# Warm the page cache so that every run reads from memory.
find "$corpus" -type f -print0 | xargs -0 cat > /dev/null

# Runs one command in the part's folder under /usr/bin/time; prints "seconds peak_kb".
measure() {
  local log
  log="$(mktemp)"
  (cd "$corpus/$part" && /usr/bin/time -o "$log" -f '%e %M' "$@" > /dev/null)
  tail -1 "$log"
  rm -f "$log"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "nan" }'; }

run_tool() {  # run_tool TOOL FORMAT OUTPUT
  rm -f "$3"
  case "$1" in
    mzip)   measure "$mzip" create --format "$2" "$3" . ;;
    zip6)   measure zip -6 -r -q -y "$3" . ;;
    7z)     measure 7z a -tzip -mx=5 -mmt -bd -bso0 "$3" . ;;
    gzip9)  measure bash -c 'tar --format=pax -cf - . | gzip -9 > "$0"' "$3" ;;
    pigz9)  measure bash -c 'tar --format=pax -cf - . | pigz -9 > "$0"' "$3" ;;
    bzip29) measure bash -c 'tar --format=pax -cf - . | bzip2 -9 > "$0"' "$3" ;;
    lbzip29) measure bash -c 'tar --format=pax -cf - . | lbzip2 -9 > "$0"' "$3" ;;
  esac
}

printf '\n%-6s %-5s %-8s %9s %9s %13s %8s %8s\n' part format tool median_s peak_mb bytes time/ref size/ref
for part in "${parts[@]}"; do
  for format in "${formats[@]}"; do
    case "$format" in
      zip)  tools=(mzip zip6 7z) target="time <= 0.55, size within 1%" ;;
      tgz)  tools=(mzip pigz9 gzip9) target="time <= 1.0" ;;
      tbz2) tools=(mzip bzip29 lbzip29) target="time <= 0.55, size within 1%" ;;
    esac
    declare -A times=() peaks=() sizes=()
    for tool in "${tools[@]}"; do times[$tool]=""; peaks[$tool]=0; done
    for ((i = 1; i <= reps; i++)); do
      # Rotate which tool goes first, so drift in the machine's load hits all alike.
      for ((k = 0; k < ${#tools[@]}; k++)); do
        tool=${tools[$(((k + i) % ${#tools[@]}))]}
        output="$out/$tool.$format"
        read -r seconds kb < <(run_tool "$tool" "$format" "$output")
        echo "  run $i $part $format $tool: ${seconds}s ${kb}KB" >&2
        times[$tool]+="$seconds "
        ((kb > peaks[$tool])) && peaks[$tool]=$kb
        sizes[$tool]=$(stat -c %s "$output")
      done
    done
    declare -A medians=()
    for tool in "${tools[@]}"; do
      # shellcheck disable=SC2086
      medians[$tool]=$(median ${times[$tool]})
    done
    reference=${tools[1]}
    for tool in "${tools[@]}"; do
      printf '%-6s %-5s %-8s %9s %9d %13s %8s %8s\n' "$part" "$format" "$tool" "${medians[$tool]}" \
        "$((peaks[$tool] / 1024))" "${sizes[$tool]}" "$(ratio "${medians[$tool]}" "${medians[$reference]}")" \
        "$(ratio "${sizes[$tool]}" "${sizes[$reference]}")"
    done
    echo "$part $format: mzip / $reference = $(ratio "${medians[mzip]}" "${medians[$reference]}") in time, $(ratio "${sizes[mzip]}" "${sizes[$reference]}") in size (target $target)"
  done
done
echo "(median wall seconds of $reps rotating runs; peak: resident memory of the worst run; load at the end $(cut -d' ' -f1-3 /proc/loadavg))"
