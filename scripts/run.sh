#!/usr/bin/env bash
# The main job on a fresh machine: install what running and building need,
# build the three programs (not the test suite), start the server, create
# the demo installation, start the tray program against it, then run one
# backup of the demo database from the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
bash scripts/build.sh programs
bash scripts/firebird-start.sh
bash scripts/demo-setup.sh build/bin
eval "$(bash scripts/firebird-env.sh)"
export LANG=pt_BR.UTF-8

# The tray program. Without a desktop it gets a virtual screen with a
# notification area (Xvfb + trayer) so that its icon has somewhere to live.
if ! pgrep -x orvobackup >/dev/null; then
  if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:77
    if ! pgrep -f "Xvfb :77" >/dev/null; then
      Xvfb :77 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      sleep 1
      trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
      sleep 1
    fi
  fi
  nohup build/bin/orvobackup >demo/orvobackup.log 2>&1 &
  echo "Tray program started (pid $!, DISPLAY=$DISPLAY); it lives in the notification area."
else
  echo "Tray program already running."
fi

# One backup of the demo database with the command-line front end; it ends
# by printing where the archive is.
build/bin/orvobackup-cli
