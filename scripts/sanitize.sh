#!/usr/bin/env bash
# Builds the codec and the archive service with sanitizers and runs their tests, each build
# in a folder of its own beside build-tests:
#   build-asan   address and undefined behaviour: the codec tests and the service's tests
#                that are quick (the large-file, peer and platform tests run in test.sh only)
#   build-tsan   threads: the codec tests, where every encoder and decoder runs on workers
# Usage: sanitize.sh [asan|tsan]...   (default: both)
# The tests are chosen by their CTest labels (tests/CMakeLists.txt): "codec", and "service"
# less those labelled "slow".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The peer tools that judge our streams are started after the test's threads (die_after_fork);
# Qt's own threads are not instrumented (the suppressions).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/tests/tsan_suppressions.txt"
# Qt keeps a few allocations until the process ends; a leak check would report those, not ours.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1

run() {  # run KIND SANITIZERS LABELS [EXCLUDED_LABELS]
  local kind="$1" sanitizers="$2" labels="$3" excluded="${4:-^$}"
  local build="$root/build-$kind"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_TESTS=ON \
    -DMORVANE_SANITIZE="$sanitizers" >/dev/null
  # A test's program has the test's name: the programs to build are the tests the labels pick.
  local tests
  mapfile -t tests < <(cd "$build" && ctest -N -L "$labels" -LE "$excluded" | sed -n 's/^ *Test *#[0-9]*: //p')
  [ ${#tests[@]} -gt 0 ] || { echo "no test labelled $labels" >&2; exit 1; }
  cmake --build "$build" --parallel "$(nproc)" --target "${tests[@]}"
  (cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -L "$labels" -LE "$excluded")
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    asan) run asan address,undefined '^(codec|service)$' '^slow$' ;;
    tsan) run tsan thread '^codec$' ;;
    *) echo "unknown sanitizer run: $kind (asan or tsan)" >&2; exit 2 ;;
  esac
done
