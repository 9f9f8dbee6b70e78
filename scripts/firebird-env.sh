#!/usr/bin/env bash
# Prints ISC_USER / ISC_PASSWORD export lines for the local server's SYSDBA,
# read from the password file the Debian package wrote at install time.
# Usage: eval "$(scripts/firebird-env.sh)"
set -euo pipefail
F=/etc/firebird/3.0/SYSDBA.password
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
# shellcheck disable=SC1090
eval "$($SUDO grep -E '^ISC_(USER|PASSWORD)=' "$F")"
printf 'export ISC_USER=%q\nexport ISC_PASSWORD=%q\n' "${ISC_USER:-SYSDBA}" "$ISC_PASSWORD"
