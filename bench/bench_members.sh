#!/usr/bin/env bash
# Peak memory of `mzip list`, `mzip test` and `mzip extract` over archives of many small
# members, and what each member adds to it:
#   TAR  100,000 and 1,000,000 one-byte members, names of about 60 bytes in folders of
#        1,000, written by Python's tarfile (pax format), plain and through gzip, bzip2, xz
#   ZIP  100,000 one-byte entries of the same names, written by Python's zipfile (Deflate)
# For each archive and command it prints the peak resident memory (/usr/bin/time's maximum
# resident set size) and the wall time; for TAR it then prints the growth per member between
# the two counts, (peak at 1,000,000 - peak at 100,000) / 900,000. Last, the same commands on
# a .tar.gz of 1.3 MB whose one old GNU sparse header runs on in 614,400 extension blocks (the
# header check's memory whatever the chain; bsdtar -t for comparison). It prints figures and
# never fails on them.
# Usage: bench_members.sh [MZIP] [COUNTS...]     (defaults: build/src/mzip/mzip, 100000 1000000)
# Environment: MORVANE_BENCH_WORK (default /tmp/morvane-bench-members: archives, kept between
# runs, and the extraction folder), FORMATS (default "tar tgz tbz2 txz zip"), COMMANDS
# (default "list test extract"), NAME_LENGTH (default 60). Runs may share the work folder.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
mzip="$(realpath "${1:-$root/build/src/mzip/mzip}")"
shift 2>/dev/null || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100000 1000000)
read -r -a formats <<< "${FORMATS:-tar tgz tbz2 txz zip}"
read -r -a commands <<< "${COMMANDS:-list test extract}"
name_length="${NAME_LENGTH:-60}"
work="${MORVANE_BENCH_WORK:-/tmp/morvane-bench-members}"
mkdir -p "$work"
run="$(mktemp -d "$work/run.XXXXXX")"
trap 'rm -rf "$run"' EXIT
[ -x "$mzip" ] || { echo "mzip not found: $mzip (build it first)"; exit 0; }

# Writes COUNT members as a TAR stream to standard output, or a ZIP to the path given.
generate() {
  python3 - "$@" <<'PY'
import io, sys, tarfile, zipfile
kind, count, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def names():
    for i in range(count):
        folder = 'd%04d/' % (i // 1000)
        yield folder + ('member-%07d-' % i).ljust(length - len(folder), 'n')
if kind == 'tar':
    with tarfile.open(fileobj=sys.stdout.buffer, mode='w|', format=tarfile.PAX_FORMAT) as tar:
        for name in names():
            info = tarfile.TarInfo(name)
            info.size, info.mtime = 1, 1700000000
            tar.addfile(info, io.BytesIO(b'x'))
else:
    with zipfile.ZipFile(sys.argv[4], 'w', zipfile.ZIP_DEFLATED) as archive:
        for name in names():
            archive.writestr(name, b'x')
PY
}

archive_for() {  # format count -> path, made once
  local format=$1 count=$2 path="$work/members-$2-$name_length.$1"
  if [ ! -f "$path" ]; then
    echo "writing $path ..." >&2
    case "$format" in
      tar)  generate tar "$count" "$name_length" > "$path.part" ;;
      tgz)  generate tar "$count" "$name_length" | gzip -6 > "$path.part" ;;
      tbz2) generate tar "$count" "$name_length" | bzip2 -9 > "$path.part" ;;
      txz)  generate tar "$count" "$name_length" | xz -6 -T0 > "$path.part" ;;
      zip)  generate zip "$count" "$name_length" "$path.part" ;;
    esac && mv "$path.part" "$path"
  fi
  echo "$path"
}

# Peak memory in KiB and seconds of one mzip command ("fail" when it failed).
measure() {
  local out="$run/out"
  rm -rf "$out"
  local -a command=("$mzip" "$1" "$2")
  [ "$1" = extract ] && command+=("$out")
  if /usr/bin/time -o "$run/time.txt" -f '%M %e' "${command[@]}" >/dev/null 2>"$run/error.txt"; then
    tail -1 "$run/time.txt"
  else
    echo "fail $(head -c 200 "$run/error.txt" | tr '\n' ' ')"
  fi
  rm -rf "$out"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); names of $name_length bytes"
printf '%-5s %9s %-8s %9s %8s\n' format members command peak_mb seconds
declare -A peaks=()
for format in "${formats[@]}"; do
  for count in "${counts[@]}"; do
    [ "$format" = zip ] && [ "$count" -gt 100000 ] && continue
    archive=$(archive_for "$format" "$count")
    for command in "${commands[@]}"; do
      read -r kb seconds rest <<< "$(measure "$command" "$archive")"
      if [ "$kb" = fail ]; then
        printf '%-5s %9d %-8s failed: %s %s\n' "$format" "$count" "$command" "$seconds" "$rest"
        continue
      fi
      peaks[$format.$count.$command]=$kb
      printf '%-5s %9d %-8s %9.1f %8s\n' "$format" "$count" "$command" "$(echo "$kb / 1024" | bc -l)" "$seconds"
    done
  done
done

if [ ${#counts[@]} -ge 2 ]; then
  low=${counts[0]} high=${counts[-1]}
  echo "growth per member between $low and $high members (bytes):"
  for format in "${formats[@]}"; do
    [ "$format" = zip ] && continue
    for command in "${commands[@]}"; do
      a=${peaks[$format.$low.$command]:-} b=${peaks[$format.$high.$command]:-}
      [ -n "$a" ] && [ -n "$b" ] || continue
      printf '  %-5s %-8s %6.1f\n' "$format" "$command" "$(echo "($b - $a) * 1024 / ($high - $low)" | bc -l)"
    done
  done
fi

chain="$work/sparse-chain-614400.tar.gz"
if [ ! -f "$chain" ]; then
  python3 - "$chain.part" <<'PY' && mv "$chain.part" "$chain"
import gzip, sys
def field(block, offset, length, text):
    block[offset:offset + length] = text.ljust(length, b'\0')[:length]
header = bytearray(512)
for offset, length, text in [(0, 100, b'sparse.bin'), (100, 8, b'0000644'), (108, 8, b'0000000'), (116, 8, b'0000000'),
                             (124, 12, b'%011o' % 5), (136, 12, b'14000000000'), (386, 12, b'%011o' % 0),
                             (398, 12, b'%011o' % 5), (483, 12, b'%011o' % 5)]:
    field(header, offset, length, text)
header[156] = ord('S')
header[257:265] = b'ustar  \0'
header[482] = 1
field(header, 148, 8, b'        ')
field(header, 148, 8, b'%06o\0 ' % sum(header))
extended = bytearray(512)
extended[504] = 1
with gzip.open(sys.argv[1], 'wb', 6) as out:
    out.write(bytes(header))
    for i in range(614400):
        out.write(bytes(extended) if i < 614399 else bytes(512))
    out.write(b'hello' + bytes(507) + bytes(1024))
PY
fi
echo "old GNU sparse header with 614,400 extension blocks ($(stat -c %s "$chain") bytes):"
for command in "${commands[@]}"; do
  read -r kb seconds rest <<< "$(measure "$command" "$chain")"
  [ "$kb" = fail ] && { echo "  $command failed: $seconds $rest"; continue; }
  printf '  mzip %-8s %7.1f MB %6s s\n' "$command" "$(echo "$kb / 1024" | bc -l)" "$seconds"
done
/usr/bin/time -o "$run/time.txt" -f '%M %e' bsdtar -tf "$chain" >/dev/null 2>&1 &&
  read -r kb seconds < "$run/time.txt" && printf '  bsdtar -t      %7.1f MB %6s s\n' "$(echo "$kb / 1024" | bc -l)" "$seconds"
exit 0
