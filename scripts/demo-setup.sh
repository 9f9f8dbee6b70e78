#!/usr/bin/env bash
# Creates the demo installation: a suite database with company data, and
# "orvo.ini" plus the installation settings "orvobackup.ini" beside the built
# executables.
#
# The database and the copies live in /var/tmp/orvobackup-demo-<user>/
# (ORVO_DEMO overrides it), not in the clone: the Firebird server runs as its
# own account, which cannot enter a home folder (Debian makes them 0700), and
# the home stays closed. That folder belongs to the user; its "db" folder is
# shared with the server's group only (the server creates the database and
# writes "orvo.fbk" there), "copias" and "copias2" are the user's alone (the
# programs write them as the user).
# Usage: demo-setup.sh <folder of the executables>
# Prints the demo folder on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
EXE_DIR=${1:-build/bin}
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
USUARIO=$(id -un)
ROOT=${ORVO_DEMO:-/var/tmp/orvobackup-demo-$USUARIO}
DB_DIR=$ROOT/db

# /var/tmp is open to everyone: a name someone else took first (a folder of
# theirs, a link) is refused rather than used.
mkdir -m 0755 "$ROOT" 2>/dev/null || true
if [ -L "$ROOT" ] || [ ! -d "$ROOT" ] || [ "$(stat -c %u "$ROOT")" != "$(id -u)" ]; then
  echo "demo folder $ROOT is not a folder of $USUARIO; remove it or set ORVO_DEMO" >&2
  exit 1
fi
chmod 0755 "$ROOT"
mkdir -p "$DB_DIR" "$ROOT/copias" "$ROOT/copias2" "$EXE_DIR"
chmod 0755 "$ROOT/copias" "$ROOT/copias2"
chmod 0770 "$DB_DIR"
$SUDO chgrp firebird "$DB_DIR"
eval "$(bash scripts/firebird-env.sh)"

if [ ! -f "$DB_DIR/orvo.fdb" ]; then
  {
    echo "SET NAMES UTF8;"
    echo "SET SQL DIALECT 3;"
    echo "CREATE DATABASE '127.0.0.1:$DB_DIR/orvo.fdb' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;"
    grep -v '^--' scripts/schema.sql
    cat <<SQL
INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0);
INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES ('$ROOT/copias/', '');
INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('12345678000190', 'Hotel Demonstração Ltda');
INSERT INTO configuracaovalor (con_nome, con_valor) VALUES ('BACKUP_DESTINO2', '$ROOT/copias2/');
INSERT INTO configuracaovalor (con_nome, con_valor) VALUES ('BACKUP_AGENDAMENTOS', '08:00,12:30,19:00');
INSERT INTO configuracaovalor (con_nome, con_valor) VALUES ('NFE_CERTIFICADO_VALIDADE', '12/31/2027');
COMMIT;
SQL
  } | isql-fb -q -user "$ISC_USER" -password "$ISC_PASSWORD"
  echo "Demo database created: $DB_DIR/orvo.fdb"
fi

printf '[BD]\r\nCAMBD=%s/\r\nNOMSER=localhost\r\n' "$DB_DIR" > "$EXE_DIR/orvo.ini"
if [ ! -f "$EXE_DIR/orvobackup.ini" ]; then
  # The demo uses the local server's SYSDBA; the password comes from the
  # environment (ISC_PASSWORD), so the file holds no secret.
  (
    umask 077 # owner-only from the start
    sed -e '/^\[BANCO\]/,/^\[/ s/^\(USUARIO\|SENHA\|SENHA_RESTAURACAO\)=.*$/\1=/' \
      config/orvobackup.ini.exemplo > "$EXE_DIR/orvobackup.ini"
  )
fi
# The file is meant for passwords: only its owner may read it (the programs
# warn at start otherwise). Also mends a file left by an older setup.
chmod 600 "$EXE_DIR/orvobackup.ini"
echo "Settings written beside $EXE_DIR"
echo "Demo folder: $ROOT"
