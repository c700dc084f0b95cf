#!/usr/bin/env bash
# Builds the benchmark corpus from real files already on the machine:
#   CORPUS/tree   copies of /usr/include and /usr/share/doc (links left as they are)
#   CORPUS/large  one file of about 300 MB, made by concatenating shared libraries
# Usage: make_corpus.sh [CORPUS_DIR]   (default /tmp/morvane-bench-corpus); reused when present.
set -euo pipefail
corpus="${1:-/tmp/morvane-bench-corpus}"
if [ -f "$corpus/.complete" ]; then
  echo "$corpus"
  exit 0
fi
rm -rf "$corpus"
mkdir -p "$corpus/tree" "$corpus/large"
cp -a /usr/include "$corpus/tree/include"
cp -a /usr/share/doc "$corpus/tree/doc"
target=$((300 * 1024 * 1024))
: > "$corpus/large/libraries.bin"
while IFS= read -r -d '' lib; do
  cat "$lib" >> "$corpus/large/libraries.bin"
  [ "$(stat -c %s "$corpus/large/libraries.bin")" -ge "$target" ] && break
done < <(find /usr/lib/x86_64-linux-gnu -maxdepth 2 -type f -name '*.so*' -print0 | sort -z)
touch "$corpus/.complete"
echo "$corpus"
