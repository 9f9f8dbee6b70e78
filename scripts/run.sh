#!/usr/bin/env bash
# The main job on a fresh machine: install, build, start the server, create
# the demo installation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/firebird-start.sh
bash scripts/demo-setup.sh build/bin
# One backup of the demo database with the command-line front end; it ends
# by printing where the archive is.
eval "$(bash scripts/firebird-env.sh)"
LANG=pt_BR.UTF-8 build/bin/orvobackup-cli
