#!/usr/bin/env bash
# Configures build/ and builds into it, warnings on.
#
#   build.sh            everything: the programs, the test suite, the benchmarks
#   build.sh programs   only the three programs, what the main job runs
#
# Both share build/. The full build switches the test suite on
# (ORVO_BUILD_TESTS), and it stays on; a tree that "programs" configures
# first has it off, so that building the programs needs no GoogleTest. Either
# way the programs' objects are the same: switching the suite on adds its
# targets and recompiles nothing of the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-all}" in
all)
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TESTS=ON >/dev/null
  cmake --build build -j"$(nproc)"
  ;;
programs)
  suite=()
  [ -f build/CMakeCache.txt ] || suite=(-DORVO_BUILD_TESTS=OFF)
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${suite[@]}" >/dev/null
  cmake --build build -j"$(nproc)" --target orvobackup orvobackup-cli orvocifra
  ;;
*)
  echo "unknown build: $1 (programs, or nothing for everything)" >&2
  exit 2
  ;;
esac
