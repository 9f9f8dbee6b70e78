#!/usr/bin/env bash
# Builds the Debian package orvobackup_<version>_<arch>.deb from the programs
# already built in the build folder (builds them first when needed) and
# prints the package's path on the last line.
# Usage: package.sh [build folder] [output folder]   (defaults: build, build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
OUT=$(realpath -m "${2:-$BUILD}")
if [ ! -f "$BUILD/CPackConfig.cmake" ]; then
  # A tree made for packing has no test suite: GoogleTest need not be there.
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TESTS=OFF >/dev/null
fi
# Only what the package holds; the tests are not packed.
cmake --build "$BUILD" -j"$(nproc)" --target orvobackup orvobackup-cli orvocifra orvo_changelog >&2
mkdir -p "$OUT"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT" >&2
ls -t "$OUT"/orvobackup_*.deb | head -n1
