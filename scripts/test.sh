#!/usr/bin/env bash
# The test command: installs what is missing (running, building and testing),
# builds everything, starts the local Firebird server and runs every test
# with ctest; then the threaded pieces' tests under ThreadSanitizer
# (scripts/sanitizers.sh tsan) and each fuzz target over its seeds
# (scripts/fuzz.sh 0). Arguments go to ctest and pick tests: with any, only
# ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
bash scripts/build.sh
bash scripts/firebird-start.sh
eval "$(bash scripts/firebird-env.sh)"
export LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j2 --timeout 600 "$@")
if [[ $# -eq 0 ]]; then
  # The 4 GiB archive checks sizes, not threads (the smaller archives run the
  # same threads); under ThreadSanitizer it alone takes minutes.
  bash scripts/sanitizers.sh tsan -j2 -E 'PassaDe4GiB'
  bash scripts/fuzz.sh 0
fi
