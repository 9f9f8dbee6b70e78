#!/usr/bin/env bash
# Leaves the real tray program (offscreen) running against the real server
# for MINUTES, with a copy made due again and again and faults brought in on
# a schedule (see soak/soak_bandeja.cpp), and prints what became of every due
# check and the program's memory, descriptors and threads over time.
#
#   bash scripts/soak.sh MINUTES [INTERVAL_MS [FAULT_FREE_CYCLES]]
#
# INTERVAL_MS: the schedule check's interval (default 5000); FAULT_FREE_CYCLES:
# cycles without a fault after each fault (default 1). The report also
# goes to soak-relatorio.txt in the build tree. Exit status 0 when no due
# check was missed, every fault-free cycle after a fault ended OK, the
# program lived to the end and nothing was left behind. Restarting the
# server and the full destination need root. Environment: ORVO_BUILD (build
# tree, default build).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -lt 1 || ! $1 =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "uso: $0 MINUTOS [INTERVALO_MS]" >&2
  exit 2
fi
vBuild=${ORVO_BUILD:-build}
cmake -S . -B "$vBuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$vBuild" -j"${ORVO_JOBS:-2}" --target soak_bandeja >/dev/null
bash scripts/firebird-start.sh
eval "$(bash scripts/firebird-env.sh)"
exec "$vBuild/bin/soak_bandeja" --minutos "$1" --intervalo-ms "${2:-5000}" --sem-falha "${3:-1}" \
  --relatorio "$vBuild/soak-relatorio.txt"
