#!/usr/bin/env bash
# Builds the benchmark corpus from real files already on the machine:
#   CORPUS/tree   copies of /usr/include and /usr/share/doc (links left as they are), ~300 MB
#   CORPUS/large  one file of about 300 MB, made by concatenating shared libraries
#   CORPUS/many   100,000 one-byte files in 100 folders, for peak memory at many entries
# Usage: make_corpus.sh [CORPUS_DIR]   (default /tmp/morvane-bench-corpus); parts present are reused.
set -euo pipefail
corpus="${1:-/tmp/morvane-bench-corpus}"
mkdir -p "$corpus"
if [ ! -f "$corpus/tree.done" ] && [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus/tree"
  mkdir -p "$corpus/tree"
  cp -a /usr/include "$corpus/tree/include"
  cp -a /usr/share/doc "$corpus/tree/doc"
  touch "$corpus/tree.done"
fi
if [ ! -f "$corpus/large.done" ] && [ ! -f "$corpus/.complete" ]; then
  rm -rf "$corpus/large"
  mkdir -p "$corpus/large"
  target=$((300 * 1024 * 1024))
  : > "$corpus/large/libraries.bin"
  while IFS= read -r -d '' lib; do
    cat "$lib" >> "$corpus/large/libraries.bin"
    [ "$(stat -c %s "$corpus/large/libraries.bin")" -ge "$target" ] && break
  done < <(find /usr/lib/x86_64-linux-gnu -maxdepth 2 -type f -name '*.so*' -print0 | sort -z)
  touch "$corpus/large.done"
fi
if [ ! -f "$corpus/many.done" ]; then
  rm -rf "$corpus/many"
  for ((d = 0; d < 100; d++)); do
    mkdir -p "$corpus/many/d$d"
    (cd "$corpus/many/d$d" && for ((i = 0; i < 1000; i++)); do printf x > "f$i"; done)
  done
  touch "$corpus/many.done"
fi
echo "$corpus"
