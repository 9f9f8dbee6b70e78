#!/usr/bin/env bash
# The test command: installs what is missing (running, building and testing),
# builds everything, starts the local Firebird server and runs every test
# with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
bash scripts/build.sh
bash scripts/firebird-start.sh
eval "$(bash scripts/firebird-env.sh)"
export LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j2 --timeout 600 "$@"
