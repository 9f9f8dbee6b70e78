#!/usr/bin/env bash
# Stops the server that firebird-start.sh started, by its own process id.
set -euo pipefail
PIDFILE=/run/firebird3.0/orvo-fbguard.pid
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
if [ -f "$PIDFILE" ]; then
  pid=$(cat "$PIDFILE")
  $SUDO kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  $SUDO rm -f "$PIDFILE"
  echo "Firebird stopped"
else
  echo "Firebird was not started by these scripts"
fi
