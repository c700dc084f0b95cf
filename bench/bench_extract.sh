#!/usr/bin/env bash
# Extraction time and memory of `mzip extract` against the usual tools, on the benchmark corpus.
#   ZIP:  mzip vs bsdtar -xf, unzip -q                         (archive: zip -6)
#   TGZ:  mzip vs tar -xzf, tar -I pigz -xf, bsdtar -xf        (archive: tar | gzip -9)
#   TBZ2: mzip vs tar -xjf, tar -I lbzip2 -xf, bsdtar -xf      (archive: tar | bzip2 -9)
#   TXZ:  mzip vs tar -xJf, bsdtar -xf                         (archive: tar | xz -6 -T0)
# Each part of the corpus (tree: many real files; large: one file; many) is packed in each format
# once. Runs alternate between the tools after one warm-up round; the figures are the median
# wall time, the peak resident memory of the worst run, and the ratio of ours to the
# reference peer (the first one listed) and to the fastest. Prints figures, never fails on them.
# Usage: bench_extract.sh [MZIP] [REPS] [FORMATS...]   (defaults: build-tests/src/mzip/mzip, 3, zip tgz tbz2 txz)
# Environment: CORPUS (default /tmp/morvane-bench-corpus), MORVANE_BENCH_WORK (archives and
# output), PARTS (default "tree large many"; many: 100,000 one-byte files, for peak memory).
# Archives hold only folders and regular files: extraction refuses links by design, and
# the corpus copies links from /usr, so names come from find, not from zip -r / tar's walk.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
mzip="$(realpath "${1:-$root/build-tests/src/mzip/mzip}")"
reps="${2:-3}"
shift 2 2>/dev/null || shift $#
formats=("$@")
[ ${#formats[@]} -eq 0 ] && formats=(zip tgz tbz2 txz)
corpus="$(bash "$root/bench/make_corpus.sh" "${CORPUS:-/tmp/morvane-bench-corpus}")"
work="${MORVANE_BENCH_WORK:-/tmp/morvane-bench-archives}"
out="$work/out"
mkdir -p "$work"

[ -x "$mzip" ] || { echo "mzip not found: $mzip (build it first)"; exit 0; }

read -r -a parts <<< "${PARTS:-tree large many}"

# Archives, made once per corpus and reused.
for part in "${parts[@]}"; do
  list="$work/$part.list"
  if [ ! -f "$work/$part.done" ]; then
    echo "packing $part ..." >&2
    (cd "$corpus/$part" && find . -mindepth 1 \( -type d -o -type f \) -printf '%P\n' | sort) > "$list"
    rm -f "$work/$part".{zip,tgz,tbz2,txz}
    (cd "$corpus/$part" && zip -6 -q -@ "$work/$part.zip" < "$list")
    (cd "$corpus/$part" && tar --no-recursion -cf - -T "$list" | gzip -9 > "$work/$part.tgz")
    (cd "$corpus/$part" && tar --no-recursion -cf - -T "$list" | bzip2 -9 > "$work/$part.tbz2")
    (cd "$corpus/$part" && tar --no-recursion -cf - -T "$list" | xz -6 -T0 > "$work/$part.txz")
    touch "$work/$part.done"
  fi
done

# Runs one extraction into a fresh $out; prints "seconds peak_kb" (or "fail").
run_one() {
  rm -rf "$out"; mkdir -p "$out"; sync
  if /usr/bin/time -o "$work/time.txt" -f '%e %M' "$@" >/dev/null 2>&1; then
    tail -1 "$work/time.txt"
  else
    echo "fail"
  fi
}

median() { sort -g | awk '{a[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a == a + 0) printf "%.2f", a / b; else print "nan" }'; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); corpus $corpus; $reps runs each"
printf '%-6s %-6s %-14s %9s %9s %8s %8s\n' part format tool median_s peak_mb vs_ref vs_best
for part in "${parts[@]}"; do
  for format in "${formats[@]}"; do
    archive="$work/$part.$format"
    case "$format" in
      zip)  tools=(bsdtar unzip) target=0.8 ;;
      tgz)  tools=("tar-xzf" "tar-pigz" bsdtar) target=1.0 ;;
      tbz2) tools=("tar-xjf" "tar-lbzip2" bsdtar) target=1.0 ;;
      txz)  tools=("tar-xJf" bsdtar) target=1.0 ;;
    esac
    tools=(mzip "${tools[@]}")
    declare -A times=() peaks=()
    for tool in "${tools[@]}"; do times[$tool]=""; peaks[$tool]=0; done
    for ((rep = 0; rep <= reps; rep++)); do
      for tool in "${tools[@]}"; do
        case "$tool" in
          mzip)       cmd=("$mzip" extract "$archive" "$out/x") ;;
          unzip)      cmd=(unzip -q -o "$archive" -d "$out/x") ;;
          bsdtar)     cmd=(bsdtar -xf "$archive" -C "$out") ;;
          tar-xzf)    cmd=(tar -xzf "$archive" -C "$out") ;;
          tar-xjf)    cmd=(tar -xjf "$archive" -C "$out") ;;
          tar-xJf)    cmd=(tar -xJf "$archive" -C "$out") ;;
          tar-pigz)   cmd=(tar -I pigz -xf "$archive" -C "$out") ;;
          tar-lbzip2) cmd=(tar -I lbzip2 -xf "$archive" -C "$out") ;;
        esac
        r=$(run_one "${cmd[@]}")
        [ "$rep" -eq 0 ] && continue   # warm-up
        if [ "$r" = fail ]; then echo "  $tool failed on $archive" >&2; continue; fi
        times[$tool]+="${r% *} "
        kb=${r#* }
        [ "$kb" -gt "${peaks[$tool]}" ] && peaks[$tool]=$kb
      done
    done
    declare -A medians=()
    best=""
    for tool in "${tools[@]}"; do
      medians[$tool]=$(printf '%s\n' ${times[$tool]} | median)
      if [ "$tool" != mzip ] && { [ -z "$best" ] || smaller "${medians[$tool]}" "$best"; }; then
        best=${medians[$tool]}
      fi
    done
    reference=${medians[${tools[1]}]}
    for tool in "${tools[@]}"; do
      printf '%-6s %-6s %-14s %9s %9d %8s %8s\n' "$part" "$format" "$tool" "${medians[$tool]}" \
        "$((peaks[$tool] / 1024))" "$(ratio "${medians[$tool]}" "$reference")" "$(ratio "${medians[$tool]}" "$best")"
    done
    echo "$part $format: mzip / ${tools[1]} = $(ratio "${medians[mzip]}" "$reference") (target <= $target)"
  done
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$out"
exit 0
