#!/usr/bin/env bash
# Starts the Firebird 3 server (Debian package) on loopback without systemd.
# -onetime: the guard does not restart the server, so stopping it by pid ends it.
# The guard process id goes to /run/firebird3.0/orvo-fbguard.pid so that
# firebird-stop.sh can end exactly this server.
set -euo pipefail
CONF=/etc/firebird/3.0/firebird.conf
PIDDIR=/run/firebird3.0
PIDFILE=$PIDDIR/orvo-fbguard.pid
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# Listen on loopback only.
if grep -qE '^\s*RemoteBindAddress' "$CONF"; then
  $SUDO sed -i -E 's/^\s*RemoteBindAddress.*/RemoteBindAddress = 127.0.0.1/' "$CONF"
else
  echo 'RemoteBindAddress = 127.0.0.1' | $SUDO tee -a "$CONF" >/dev/null
fi

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

if [ -f "$PIDFILE" ] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null && port_open; then
  echo "Firebird already running (pid $(cat "$PIDFILE"))"
  exit 0
fi
$SUDO mkdir -p "$PIDDIR"
$SUDO chown firebird:firebird "$PIDDIR"
$SUDO runuser -u firebird -- /usr/sbin/fbguard -daemon -onetime -pidfile "$PIDFILE"
for _ in $(seq 1 100); do
  port_open && { echo "Firebird started (pid $(cat "$PIDFILE" 2>/dev/null))"; exit 0; }
  sleep 0.1
done
echo "Firebird did not open port 3050" >&2
exit 1
