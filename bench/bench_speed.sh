#!/usr/bin/env bash
# Every job of the speed work side by side with the tool a speed-minded user picks instead, on
# the same machine, held to the same two cores on both sides (taskset, BENCH_CPUS):
#   zip     mzip create --format zip    vs  zip -6 -r -q -y (Info-ZIP)
#   tgz     mzip create --format tgz    vs  tar --format=pax -cf - . | pigz -9 -p 2
#   tbz2    mzip create --format tbz2   vs  tar --format=pax -cf - . | lbzip2 -9 -n 2
#   x-zip   mzip extract                vs  bsdtar -xf           (archive: zip -6)
#   x-tgz   mzip extract                vs  tar -xzf             (archive: pigz -9)
#   x-tbz2  mzip extract                vs  tar -I lbzip2 -xf    (archive: lbzip2 -9)
#   x-txz   mzip extract                vs  tar -xJf             (archive: xz -6, one block)
#   x-txz2  mzip extract                vs  tar -xJf             (archive: xz -6 -T2, blocks of 24 MiB)
# Each part of the corpus (make_corpus.sh) is packed or unpacked on its own; the archives to
# extract are made once per part from its folders and regular files (extraction refuses links,
# which the corpus copies from /usr). Runs alternate between the tools, the first one rotating,
# so drift in the machine's load hits all alike. Prints for each job the median wall time of
# each tool and its median CPU time (user and system, the command and its children, which a
# machine shared with other work disturbs less), the ratios ours / peer, both output sizes
# (creation) and the peak resident memory of the largest process. With MZIP_BEFORE set to an
# older mzip, that one runs in the same rotation and gets a row of its own, for before/after
# figures. It only prints figures; it never fails on them.
#
# Usage: bench_speed.sh [REPETITIONS] [JOBS...]      (default: 5, every job above)
# Environment: MZIP (default build/src/mzip/mzip), MZIP_BEFORE (none), CORPUS (default
# /tmp/morvane-bench-corpus), BENCH_OUT (default /tmp/morvane-bench-out), PARTS (default
# "tree large"), BENCH_CPUS (default 0,1).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
reps="${1:-5}"
shift || true
jobs=("$@")
[ ${#jobs[@]} -eq 0 ] && jobs=(zip tgz tbz2 x-zip x-tgz x-tbz2 x-txz x-txz2)
cores="${BENCH_CPUS:-0,1}"
mzip="$(realpath "${MZIP:-$root/build/src/mzip/mzip}")"
before="${MZIP_BEFORE:+$(realpath "$MZIP_BEFORE")}"
out="${BENCH_OUT:-/tmp/morvane-bench-out}"
for program in "$mzip" ${before:+"$before"}; do
  if [ ! -x "$program" ]; then
    echo "mzip not found at $program (build first or set MZIP / MZIP_BEFORE)" >&2
    exit 2
  fi
done
corpus="$(bash "$root/bench/make_corpus.sh" "${CORPUS:-/tmp/morvane-bench-corpus}")"
read -r -a parts <<< "${PARTS:-tree large}"
mkdir -p "$out"

echo "corpus: $corpus; machine: $(nproc) cores, runs held to cores $cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for part in "${parts[@]}"; do
  echo "  $part: $(du -sh "$corpus/$part" | cut -f1), $(find "$corpus/$part" -type f | wc -l) files"
done
# Warm the page cache so that every run reads from memory.
find "$corpus" -type f -print0 | xargs -0 cat > /dev/null

# Runs one command in the part's folder under /usr/bin/time, on the chosen cores; prints
# "wall_s cpu_s peak_kb", cpu being user and system time of the command and its children.
measure() {
  local log
  log="$(mktemp)"
  (cd "$corpus/$part" && taskset -c "$cores" /usr/bin/time -o "$log" -f '%e %U %S %M' "$@" > /dev/null)
  tail -1 "$log" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }'
  rm -f "$log"
}

# The archives that the extraction jobs read, made once per part (on every core).
archives="$out/archives"
mkdir -p "$archives"
make_archives() {
  local list="$archives/$part.list"
  [ -f "$archives/$part.done" ] && return
  echo "packing $part for the extraction jobs ..." >&2
  (cd "$corpus/$part" && find . -mindepth 1 \( -type d -o -type f \) -printf '%P\n' | sort) > "$list"
  rm -f "$archives/$part".{zip,tar,tgz,tbz2,txz,txz2}
  (cd "$corpus/$part" && zip -6 -q -@ "$archives/$part.zip" < "$list")
  (cd "$corpus/$part" && tar --format=pax --no-recursion -cf "$archives/$part.tar" -T "$list")
  pigz -9 -c "$archives/$part.tar" > "$archives/$part.tgz"
  lbzip2 -9 -c "$archives/$part.tar" > "$archives/$part.tbz2"
  xz -6 -c "$archives/$part.tar" > "$archives/$part.txz"
  xz -6 -T2 -c "$archives/$part.tar" > "$archives/$part.txz2"
  rm -f "$archives/$part.tar"
  touch "$archives/$part.done"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "nan" }'; }

run_tool() {  # run_tool TOOL JOB OUTPUT
  rm -rf "$3"
  local archive="$archives/$part.${2#x-}"
  case "$1:$2" in
    ours:x-*)   measure "$mzip" extract -q "$archive" "$3" ;;
    before:x-*) measure "$before" extract -q "$archive" "$3" ;;
    ours:*)     measure "$mzip" create --format "$2" "$3" . ;;
    before:*)   measure "$before" create --format "$2" "$3" . ;;
    zip6:*)     measure zip -6 -r -q -y "$3" . ;;
    pigz9:*)    measure bash -c 'tar --format=pax -cf - . | pigz -9 -p 2 > "$0"' "$3" ;;
    lbzip29:*)  measure bash -c 'tar --format=pax -cf - . | lbzip2 -9 -n 2 > "$0"' "$3" ;;
    bsdtar:*)   mkdir -p "$3" && measure bsdtar -xf "$archive" -C "$3" ;;
    tar:x-tgz)  mkdir -p "$3" && measure tar -xzf "$archive" -C "$3" ;;
    tar:x-txz*) mkdir -p "$3" && measure tar -xJf "$archive" -C "$3" ;;
    lbzip2x:*)  mkdir -p "$3" && measure tar -I "lbzip2 -n 2" -xf "$archive" -C "$3" ;;
  esac
}

# What a job left: the archive's size, or for an extraction the bytes of the files written.
output_size() {
  if [ -d "$1" ]; then du -sb --apparent-size "$1" | cut -f1; else stat -c %s "$1"; fi
}

printf '\n%-6s %-4s %-7s %7s %7s %8s %12s %9s %8s %9s\n' part job tool wall_s cpu_s peak_mb bytes wall/peer cpu/peer size/peer
for part in "${parts[@]}"; do
  for job in "${jobs[@]}"; do
    case "$job" in
      zip) peer=zip6 goal="time <= 0.25, size <= 1.0" ;;
      tgz) peer=pigz9 goal="time <= 0.35, size <= 1.0" ;;
      tbz2) peer=lbzip29 goal="time <= 1.0, size <= 1.0" ;;
      x-zip) peer=bsdtar goal="time <= 0.40" ;;
      x-tgz) peer=tar goal="time <= 0.50" ;;
      x-tbz2) peer=lbzip2x goal="time <= 1.0" ;;
      x-txz | x-txz2) peer=tar goal="time <= 1.0" ;;
      *) echo "unknown job $job" >&2; exit 2 ;;
    esac
    [[ $job == x-* ]] && make_archives
    tools=(ours "$peer")
    [ -n "$before" ] && tools+=(before)
    declare -A times=() cpus=() peaks=() sizes=()
    for tool in "${tools[@]}"; do times[$tool]=""; cpus[$tool]=""; peaks[$tool]=0; done
    for ((i = 1; i <= reps; i++)); do
      for ((k = 0; k < ${#tools[@]}; k++)); do
        tool=${tools[$(((k + i) % ${#tools[@]}))]}
        output="$out/$tool.$job"
        read -r seconds cpu kb < <(run_tool "$tool" "$job" "$output")
        echo "  run $i $part $job $tool: ${seconds}s wall ${cpu}s cpu ${kb}KB" >&2
        times[$tool]+="$seconds "
        cpus[$tool]+="$cpu "
        ((kb > peaks[$tool])) && peaks[$tool]=$kb
        sizes[$tool]=$(output_size "$output")
      done
    done
    declare -A medians=() cpu_medians=()
    for tool in "${tools[@]}"; do
      # shellcheck disable=SC2086
      medians[$tool]=$(median ${times[$tool]})
      # shellcheck disable=SC2086
      cpu_medians[$tool]=$(median ${cpus[$tool]})
    done
    for tool in "${tools[@]}"; do
      printf '%-6s %-4s %-7s %7s %7s %8d %12s %9s %8s %9s\n' "$part" "$job" "$tool" "${medians[$tool]}" \
        "${cpu_medians[$tool]}" "$((peaks[$tool] / 1024))" "${sizes[$tool]}" \
        "$(ratio "${medians[$tool]}" "${medians[$peer]}")" "$(ratio "${cpu_medians[$tool]}" "${cpu_medians[$peer]}")" \
        "$(ratio "${sizes[$tool]}" "${sizes[$peer]}")"
    done
    echo "$part $job: ours / $peer = $(ratio "${medians[ours]}" "${medians[$peer]}") in time, $(ratio "${sizes[ours]}" "${sizes[$peer]}") in size (goal $goal)"
    for tool in "${tools[@]}"; do rm -rf "$out/$tool.$job"; done
  done
done
echo "(medians of $reps rotating runs; peak: resident memory of the largest process in the worst run; load at the end $(cut -d' ' -f1-3 /proc/loadavg))"
