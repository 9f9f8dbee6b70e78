#!/usr/bin/env bash
# Stops what scripts/run.sh started, by the process ids it noted in demo/:
# the tray program, and the virtual screen and its notification area when
# run.sh started them. A process whose id now belongs to another program is
# left alone. The Firebird server is stopped only when run.sh started it;
# a server that was already running (it may be shared) stays.
# The demo folder (database and copies) stays too.
set -euo pipefail
cd "$(dirname "$0")/.."

# Ends the process noted in demo/<pPid>.pid when it still is pNome.
parar() {
  local vArquivo=demo/$1.pid vNome=$2 vPid
  [ -f "$vArquivo" ] || return 0
  vPid=$(cat "$vArquivo")
  if [ -n "$vPid" ] && [ "$(cat "/proc/$vPid/comm" 2>/dev/null)" = "$vNome" ]; then
    kill -TERM "$vPid" 2>/dev/null || true
    for _ in $(seq 1 200); do
      kill -0 "$vPid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$vPid" 2>/dev/null; then
      echo "$vNome (pid $vPid) did not end within 20 s; still running." >&2
      return 1
    fi
    echo "Stopped $vNome (pid $vPid)."
  else
    echo "$vNome (pid $vPid) is no longer running."
  fi
  rm -f "$vArquivo"
}

vFalha=0
parar orvobackup orvobackup || vFalha=1
parar trayer trayer || vFalha=1
parar xvfb Xvfb || vFalha=1
if [ -f demo/firebird.started ]; then
  bash scripts/firebird-stop.sh && rm -f demo/firebird.started || vFalha=1
else
  echo "The Firebird server was not started by run.sh: left running."
fi
exit "$vFalha"
