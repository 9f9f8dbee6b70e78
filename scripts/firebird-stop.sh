#!/usr/bin/env bash
# Stops the server that firebird-start.sh started, by its own process id.
# A server that has not ended 20 seconds after SIGTERM is killed: a Firebird 3
# server can stop answering SIGTERM for good (seen on the shared test server),
# and one left running beside a removed pid file would be started twice.
set -euo pipefail
PIDFILE=/run/firebird3.0/orvo-fbguard.pid
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
# Gone, or a zombie nobody reaps (its guard may have ended before it).
ended() {
  ! $SUDO kill -0 "$1" 2>/dev/null || [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = Z ]
}
wait_end() {
  for _ in $(seq 1 "$2"); do ended "$1" && return 0; sleep 0.1; done
  ended "$1"
}
if [ ! -f "$PIDFILE" ]; then
  echo "Firebird was not started by these scripts"
  exit 0
fi
pid=$(cat "$PIDFILE")
$SUDO kill "$pid" 2>/dev/null || true
if ! wait_end "$pid" 200; then
  echo "Firebird did not end on SIGTERM within 20 s; killing it" >&2
  $SUDO kill -KILL "$pid" 2>/dev/null || true
  if ! wait_end "$pid" 100; then
    echo "Firebird (pid $pid) did not end" >&2
    exit 1
  fi
fi
$SUDO rm -f "$PIDFILE"
echo "Firebird stopped"
