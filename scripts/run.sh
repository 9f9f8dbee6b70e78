#!/usr/bin/env bash
# The main job on a fresh machine: install what running and building need,
# build the three programs (not the test suite), start the server, create
# the demo installation, start the tray program against it, then run one
# backup of the demo database from the command line. What it starts is noted
# in demo/*.pid; scripts/demo-stop.sh stops exactly that.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
bash scripts/build.sh programs
mkdir -p demo
port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }
# A server that already answers is left alone (it may be shared; an ordinary
# user cannot tell its guard's process from the pid file).
if ! port_open; then
  bash scripts/firebird-start.sh
  echo started >demo/firebird.started
fi
vSaida=$(bash scripts/demo-setup.sh build/bin)
echo "$vSaida"
vDemo=$(sed -n 's/^Demo folder: //p' <<<"$vSaida")
eval "$(bash scripts/firebird-env.sh)"
export LANG=pt_BR.UTF-8

# The tray program (one per user). Without a desktop it gets a virtual
# screen with a notification area (Xvfb + trayer) so that its icon has
# somewhere to live.
if ! pgrep -u "$(id -u)" -x orvobackup >/dev/null; then
  if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:77
    if ! pgrep -f "Xvfb :77" >/dev/null; then
      Xvfb :77 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      echo $! >demo/xvfb.pid
      sleep 1
      trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
      echo $! >demo/trayer.pid
      sleep 1
    fi
  fi
  nohup build/bin/orvobackup >demo/orvobackup.log 2>&1 &
  echo $! >demo/orvobackup.pid
  echo "Tray program started (pid $!, DISPLAY=$DISPLAY); it lives in the notification area."
else
  echo "Tray program already running."
fi
# One backup of the demo database with the command-line front end. The
# summary repeats the archive's path (the front end's last line) as the very
# last line.
set +e
build/bin/orvobackup-cli | tee demo/orvobackup-cli.log
vCodigo=${PIPESTATUS[0]}
set -e
echo
echo "Demo database and copies: $vDemo (db/, copias/, copias2/)"
echo "To stop what this started: bash scripts/demo-stop.sh"
grep '^Arquivo: ' demo/orvobackup-cli.log | tail -n 1 || true
exit "$vCodigo"
