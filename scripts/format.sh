#!/usr/bin/env bash
# Lays out every C++ file of the tree with clang-format and the .clang-format at the root.
# Usage: format.sh            reformat in place
#        format.sh --check    change nothing; list the files whose layout differs and fail
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${FORMAT_PACKAGES[@]}"
cd "$root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  differ=()
  for file in "${files[@]}"; do
    clang-format --style=file "$file" | cmp -s - "$file" || differ+=("$file")
  done
  if [ ${#differ[@]} -gt 0 ]; then
    printf 'not laid out as clang-format lays it out (scripts/format.sh mends it):\n' >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
  fi
  echo "layout: ${#files[@]} files as clang-format lays them out"
else
  clang-format --style=file -i "${files[@]}"
fi
