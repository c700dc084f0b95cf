#!/usr/bin/env bash
# Extraction throughput of `mzip extract` against the usual tools, on the benchmark corpus.
#   ZIP:  mzip vs unzip -q, bsdtar -xf        (archive: zip -6)
#   TGZ:  mzip vs tar -xzf, bsdtar -xf        (archive: tar | gzip -9)
#   TBZ2: mzip vs tar -xjf, bsdtar -xf        (archive: tar | bzip2 -9)
# Each part of the corpus (tree: many small files; large: one 400 MB file) is packed in each
# format. Runs alternate between the tools; the figures are medians of wall time and the
# peak resident memory, with the ratio ours / fastest peer. Prints figures, never fails on them.
# Usage: bench_extract.sh [MZIP] [REPS]   (defaults: build-tests/src/mzip/mzip, 3)
# Archives hold only folders and regular files: extraction refuses links by design, and
# the corpus copies links from /usr, so names come from find, not from zip -r / tar's walk.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
mzip="$(realpath "${1:-$root/build-tests/src/mzip/mzip}")"
reps="${2:-3}"
corpus="$("$root/bench/make_corpus.sh")"
work="${MORVANE_BENCH_WORK:-/tmp/morvane-bench-archives}"
out="$work/out"
mkdir -p "$work"

[ -x "$mzip" ] || { echo "mzip not found: $mzip (build it first)"; exit 0; }

# Archives, made once and reused.
for part in tree large; do
  list="$work/$part.list"
  if [ ! -f "$work/$part.done" ]; then
    echo "packing $part ..." >&2
    (cd "$corpus/$part" && find . -mindepth 1 \( -type d -o -type f \) -printf '%P\n' | sort) > "$list"
    rm -f "$work/$part.zip" "$work/$part.tgz" "$work/$part.tbz2"
    (cd "$corpus/$part" && zip -6 -q -@ "$work/$part.zip" < "$list")
    (cd "$corpus/$part" && tar --no-recursion -cf - -T "$list" | gzip -9 > "$work/$part.tgz")
    (cd "$corpus/$part" && tar --no-recursion -cf - -T "$list" | bzip2 -9 > "$work/$part.tbz2")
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

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

declare -A commands
printf '%-6s %-6s %-10s %10s %12s\n' part format tool median_s peak_rss_mb
for part in tree large; do
  for format in zip tgz tbz2; do
    archive="$work/$part.$format"
    case "$format" in
      zip)  tools=(mzip unzip bsdtar) ;;
      tgz)  tools=(mzip "tar-xzf" bsdtar) ;;
      tbz2) tools=(mzip "tar-xjf" bsdtar) ;;
    esac
    declare -A times=() peaks=()
    for tool in "${tools[@]}"; do times[$tool]=""; peaks[$tool]=0; done
    for ((rep = 0; rep <= reps; rep++)); do
      for tool in "${tools[@]}"; do
        case "$tool" in
          mzip)    cmd=("$mzip" extract "$archive" "$out/x") ;;
          unzip)   cmd=(unzip -q -o "$archive" -d "$out/x") ;;
          bsdtar)  cmd=(bsdtar -xf "$archive" -C "$out") ;;
          tar-xzf) cmd=(tar -xzf "$archive" -C "$out") ;;
          tar-xjf) cmd=(tar -xjf "$archive" -C "$out") ;;
        esac
        r=$(run_one "${cmd[@]}")
        [ "$rep" -eq 0 ] && continue   # warm-up
        if [ "$r" = fail ]; then echo "  $tool failed on $archive" >&2; continue; fi
        times[$tool]+="${r% *} "
        kb=${r#* }
        [ "$kb" -gt "${peaks[$tool]}" ] && peaks[$tool]=$kb
      done
    done
    best_peer=""
    for tool in "${tools[@]}"; do
      m=$(printf '%s\n' ${times[$tool]} | median)
      printf '%-6s %-6s %-10s %10s %12.1f\n' "$part" "$format" "$tool" "$m" "$(echo "${peaks[$tool]} / 1024" | bc -l)"
      if [ "$tool" = mzip ]; then ours=$m
      elif [ -z "$best_peer" ] || [ "$(echo "$m < $best_peer" | bc -l)" = 1 ]; then best_peer=$m; fi
    done
    printf '%-6s %-6s ratio ours/fastest peer: %s (target <= 1.10)\n' "$part" "$format" \
      "$(echo "scale=3; $ours / $best_peer" | bc -l 2>/dev/null || echo nan)"
  done
done
rm -rf "$out"
exit 0
