#!/usr/bin/env bash
# Installs the Debian packages of one layer and of every layer below it:
#
#   install-deps.sh run     what running the programs and the demo needs
#   install-deps.sh build   the above, and what building the programs needs
#   install-deps.sh test    the above, and what the test suite, the Windows
#                           checks and the benchmarks need (the default)
#
# The main job (run.sh) takes "build", the test command (test.sh) "test". A
# package that a lower layer needs is listed there only. One package a line:
# a new test server is one more line in TEST.
# Idempotent: packages already present are left as they are.
set -euo pipefail
layer=${1:-test}

RUN=(
  firebird3.0-server # the local server that the demo backs up and the tests use
  firebird3.0-utils  # isql-fb creates the demo database; gbak checks restores in the tests
  libfbclient2       # the Firebird client: SQL and the backup and restore services
  libqt6widgets6     # Qt Core, Gui (with the xcb and offscreen platform plugins), Widgets
  libqt6svg6         # the window's SVG artwork and icons, with Qt's SVG plugins
  fonts-roboto       # the window's fonts
  libzip4            # unpacking the archive for the test restore
  libminizip1        # writing the weekday archive
  zlib1g             # Deflate
  libdeflate0        # Deflate of the archive's blocks, faster than zlib's
  libssl3            # libcrypto: AES, PBKDF2 and HMAC of encrypted archives
  libcurl4           # HTTPS to the portal, HTTP to the address-echo service
  ca-certificates    # the portal's certificate is checked against the system's CAs
  xvfb               # a virtual screen for the tray program when there is no desktop
  trayer             # a notification area on that screen
)
BUILD=(
  build-essential      # the C++ compiler
  cmake                # the build
  pkg-config           # finds libzip (arquivo/CMakeLists.txt)
  dpkg-dev             # dpkg-shlibdeps works out the Debian package's dependencies
  file                 #   from the binaries that CPack finds with it (package.sh)
  qt6-base-dev         # Qt Core, Gui, Widgets (and Test, Network for the tests)
  qt6-base-dev-tools   # moc, rcc, uic
  qt6-svg-dev          # Qt SVG
  firebird-dev         # the Firebird client's headers
  libzip-dev           # libzip
  zlib1g-dev           # zlib
  libdeflate-dev       # libdeflate (without it the build deflates with zlib alone)
  libminizip-dev       # minizip
  libssl-dev           # libcrypto's headers (encrypted archives)
  libcurl4-openssl-dev # libcurl
  nlohmann-json3-dev   # JSON in the portal code
)
TEST=(
  libgtest-dev               # GoogleTest
  googletest                 # GoogleTest's sources, compiled for Windows by windows-check.sh
  unzip                      # the tests and the benchmark read archives back with Info-ZIP
  zip                        # the benchmark compares with Info-ZIP
  pigz                       # the benchmark compares with pigz
  python3                    # local HTTP(S) servers and the port forwarder of the tests
  python3-aiosmtpd           # the local SMTP server of the e-mail tests (STARTTLS, AUTH)
  prometheus                 # promtool checks the metrics file
  prometheus-node-exporter   # its textfile collector serves the metrics file
  openssl                    # a throwaway CA for the HTTPS tests
  strace                     # the order of the archive's flush and rename, seen from outside
  p7zip-full                 # 7z: encrypted archives read by 7-Zip
  libarchive-tools           # bsdtar: encrypted archives read by libarchive
  lintian                    # checks the Debian package (pacote_debian)
  libfaketime                # the command-line front end run at set dates (monthly archives)
  openssh-server             # the real sshd of the off-site copy's tests (started by the tests)
  openssh-client             # ssh-keygen: the tests' throwaway keys and fingerprints
  ceph-mon                   # a single-node Ceph cluster whose S3 gateway the object-storage
  ceph-osd                   #   copy's tests upload to (started by the tests, memstore, no
  radosgw                    #   systemd)
  ceph-common                # ceph, radosgw-admin, monmaptool, ceph-authtool for that cluster
  curl                       # the benchmarks compare the uploads with curl -T (sftp://, S3); the
                             #   object-storage tests read the store with curl --aws-sigv4
  g++-mingw-w64-x86-64-posix # every source file compiled for Windows (windows-check.sh)
  wine                       # the Win32 part of the platform layer run under Wine
  wine64                     #   (64-bit)
  xdotool                    # screenshots of the real window (docs/janela.png), taken by
  imagemagick                #   hand on the virtual screen: placing the window, capturing,
  x11-apps                   #   cropping
  clang                      # the fuzz targets (scripts/fuzz.sh): libFuzzer is clang's
  libclang-rt-14-dev         #   libFuzzer and clang's sanitizer runtimes
  locales                    # pt_BR.UTF-8, the language the suite runs in (generated below)
)

case "$layer" in
run) PKGS=("${RUN[@]}") ;;
build) PKGS=("${RUN[@]}" "${BUILD[@]}") ;;
test) PKGS=("${RUN[@]}" "${BUILD[@]}" "${TEST[@]}") ;;
*)
  echo "unknown layer: $layer (run, build or test)" >&2
  exit 2
  ;;
esac

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The suite runs in Brazilian Portuguese (LANG=pt_BR.UTF-8), as the hotels'
# computers do: the system's own texts (a full disk, a denied folder) then
# come in Portuguese, and the tests see them so.
if [ "$layer" = test ] && ! locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
  $SUDO sed -i -E 's/^#[[:space:]]*(pt_BR\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -qx 'pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi
