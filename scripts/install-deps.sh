#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: packages already present are left as they are.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
PKGS=(
  build-essential cmake pkg-config git dpkg-dev lintian
  libgtest-dev googletest
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libzip-dev zlib1g-dev libminizip-dev zip unzip pigz
  libcurl4-openssl-dev nlohmann-json3-dev
  fonts-roboto python3 openssl strace
  xvfb trayer xdotool x11-apps imagemagick
  g++-mingw-w64-x86-64-posix wine wine64
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
