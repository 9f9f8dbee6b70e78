#!/usr/bin/env bash
# Windows checks run from Linux with Debian's MinGW-w64 cross compiler.
#
#   windows-check.sh sintaxe PASTA   compiles every source file of the program
#       and of the tests that Windows builds (not the Linux-only benchmark)
#       for Windows (-fsyntax-only) against the Linux Qt 6 headers, warnings
#       as errors for the project's own code
#   windows-check.sh wine PASTA      builds the platform layer's Win32 part
#       and its tests (tests/windows) as a Windows program and runs it under
#       Wine; exit code 77 (skipped) only when Wine is missing or cannot start
#
# PASTA keeps the objects and the marks of files that passed between runs
# (the build folder's "windows").
set -euo pipefail
modo=${1:?sintaxe ou wine}
saida=${2:?pasta de saída}
raiz=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$saida"
saida=$(cd "$saida" && pwd)

cxx=${ORVO_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$cxx" >/dev/null; then
  echo "$cxx não encontrado (scripts/install-deps.sh test instala g++-mingw-w64-x86-64-posix)" >&2
  exit 1
fi
compilador=("$cxx")
if command -v ccache >/dev/null; then compilador=(ccache "$cxx"); fi
# The same target settings the Windows build gets from CMake and Qt.
defines=(-DUNICODE -D_UNICODE -DWIN32 -DWIN64 -D_WIN64 -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00
  -DNOMINMAX -DMINGW_HAS_SECURE_API=1)
avisos=(-Wall -Wextra -Wpedantic -Werror)

sintaxe() {
  local qt
  qt=$(pkg-config --variable=includedir Qt6Core)
  # Only the libraries' own headers, never the rest of /usr/include (glibc).
  local inc="$saida/include"
  rm -rf "$inc"
  mkdir -p "$inc"
  ln -s /usr/include/zip.h /usr/include/zipconf.h /usr/include/minizip /usr/include/zlib.h \
    /usr/include/zconf.h /usr/include/libdeflate.h "$inc/"
  ln -s /usr/include/firebird /usr/include/ibase.h /usr/include/iberror.h /usr/include/ib_util.h \
    "$inc/"
  ln -s /usr/include/nlohmann "$inc/nlohmann"
  # OpenSSL's headers and, from the architecture's folder, its configuration.
  mkdir -p "$inc/openssl"
  ln -s /usr/include/openssl/* "$inc/openssl/"
  ln -sf "$(dirname "$(find /usr/include -maxdepth 3 -path '*/openssl/configuration.h' | head -n1)")"/* \
    "$inc/openssl/"
  ln -s "$(dirname "$(find /usr/include -maxdepth 3 -path '*/curl/curl.h' | head -n1)")" \
    "$inc/curl"
  ln -s /usr/include/gtest /usr/include/gmock "$inc/"
  local flags=(-std=c++20 "${defines[@]}" "${avisos[@]}"
    -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_SVG_LIB -DQT_NETWORK_LIB -DQT_TESTLIB_LIB
    -DORVO_COM_LIBDEFLATE=1
    # What the top CMakeLists.txt gives every file: project()'s version.
    -DORVO_VERSAO="\"$(sed -nE 's/^project\(ORVOBackup VERSION ([0-9.]+).*/\1/p' "$raiz/CMakeLists.txt")\""
    # What tests/*/CMakeLists.txt give the tests.
    -DORVO_SCHEMA_SQL='"schema.sql"' -DORVO_ENCAMINHADOR='"encaminhador.py"'
    -DORVO_SERVIDOR_TESTE='"servidor_teste.py"' -DORVO_SERVIDOR_SMTP='"servidor_smtp.py"'
    -DORVO_ORVOCIFRA='"orvocifra.exe"' -DORVO_CLI='"orvobackup-cli.exe"'
    -DORVOBACKUP_EXE='"orvobackup.exe"'
    -DORVO_EXEMPLO_INI='"orvobackup.ini.exemplo"'
    -isystem "$inc" -isystem "$qt")
  for m in QtCore QtGui QtWidgets QtSvg QtNetwork QtTest; do flags+=(-isystem "$qt/$m"); done
  for d in platform instalacao http arquivo data copias portal remoto avisos backup app app/cli tests/support \
    tests/arquivo tests/backup tests/portal tests/avisos tests/app; do
    flags+=(-I "$raiz/$d")
  done
  # The program, and the tests that Windows builds too (Linux-only: tests/remoto
  # starts Debian's sshd, tProcesso
  # and tMatarEmQualquerPonto signal processes, as do tAvisosCli and
  # tAvisosBandeja; tRestaurar, tCopiaDescompactada
  # and the tCli* files of test_backup_cli check owners and modes of files,
  # tests/packaging builds the Debian package; tests/windows is built whole
  # by the wine mode).
  local arquivos
  mapfile -t arquivos < <(cd "$raiz" && find platform instalacao http arquivo data copias portal remoto avisos backup app tests -name '*.cpp' \
    -not -path 'tests/windows/*' -not -path 'tests/remoto/*' -not -path 'tests/packaging/*' -not -name tProcesso.cpp \
    -not -name tAvisosCli.cpp -not -name tAvisosBandeja.cpp \
    -not -name tRestaurar.cpp -not -name tCopiaDescompactada.cpp -not -name 'tCli*.cpp' -not -name tMatarEmQualquerPonto.cpp | sort)
  echo "${#arquivos[@]} arquivos para Windows com $cxx"
  # A file whose preprocessed text, flags and compiler are those of a
  # passing check before is not parsed again (ccache leaves -fsyntax-only
  # alone); a fresh machine checks every file.
  mkdir -p "$saida/aprovados"
  ORVO_CHAVE="$("$cxx" --version | head -n1) ${flags[*]}"
  ORVO_APROVADOS="$saida/aprovados"
  export ORVO_CHAVE ORVO_APROVADOS
  export -f verificar_arquivo
  local falhas=0
  printf '%s\0' "${arquivos[@]}" |
    (cd "$raiz" && xargs -0 -I{} -P 2 bash -c 'verificar_arquivo "$@"' _ {} \
      "${compilador[@]}" "${flags[@]}") || falhas=1
  [ $falhas -eq 0 ] && echo "todos compilam para Windows"
  return $falhas
}

# One file for sintaxe: verificar_arquivo FILE COMPILER FLAGS...
verificar_arquivo() {
  local arquivo=$1 marca
  shift
  marca=$({
    echo "$ORVO_CHAVE"
    "$@" -E "$arquivo" 2>/dev/null
  } | sha256sum | cut -c1-40)
  [ -f "$ORVO_APROVADOS/$marca" ] && return 0
  if ! "$@" -fsyntax-only "$arquivo"; then
    echo "FALHOU: $arquivo"
    return 1
  fi
  touch "$ORVO_APROVADOS/$marca"
}

wine_testes() {
  local wine
  wine=$(command -v wine || command -v wine64 || true)
  if [ -z "$wine" ]; then
    echo "Wine não está instalado: teste pulado" >&2
    exit 77
  fi
  local gtest=/usr/src/googletest/googletest
  local obj="$saida/obj"
  mkdir -p "$obj"
  local flags=(-std=c++20 -O1 "${defines[@]}" -I "$raiz/platform")
  if [ ! -f "$obj/gtest-all.o" ]; then
    "${compilador[@]}" -std=c++20 -O1 -isystem "$gtest/include" -I "$gtest" \
      -c "$gtest/src/gtest-all.cc" -o "$obj/gtest-all.o.tmp"
    mv "$obj/gtest-all.o.tmp" "$obj/gtest-all.o"
  fi
  "${compilador[@]}" "${flags[@]}" "${avisos[@]}" -c "$raiz/platform/uSistemaWin32.cpp" \
    -o "$obj/uSistemaWin32.o"
  "${compilador[@]}" "${flags[@]}" "${avisos[@]}" -isystem "$gtest/include" \
    -c "$raiz/tests/windows/tSistemaWin32.cpp" -o "$obj/tSistemaWin32.o"
  "$cxx" -static -o "$saida/tSistemaWin32.exe" "$obj/tSistemaWin32.o" "$obj/uSistemaWin32.o" \
    "$obj/gtest-all.o" -lws2_32

  # A fresh Wine configuration of its own, no window system, no add-on
  # installers, no debug chatter.
  local prefixo
  prefixo=$(mktemp -d "${TMPDIR:-/tmp}/orvo-wine.XXXXXX")
  # shellcheck disable=SC2064
  trap "WINEPREFIX='$prefixo' wineserver -k >/dev/null 2>&1 || true; rm -rf '$prefixo'" EXIT
  # Wine names files on Linux in the locale's encoding: UTF-8, which every
  # Debian has (a missing locale such as an ungenerated pt_BR.UTF-8 would
  # leave it ASCII and lose accented names).
  export WINEPREFIX="$prefixo" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64 \
    LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  if ! timeout 300 "$wine" wineboot --init >"$saida/wineboot.log" 2>&1; then
    echo "Wine não iniciou (ver $saida/wineboot.log): teste pulado" >&2
    exit 77
  fi
  timeout 300 "$wine" "$saida/tSistemaWin32.exe" --gtest_color=no
}

case "$modo" in
sintaxe) sintaxe ;;
wine) wine_testes ;;
*)
  echo "modo desconhecido: $modo" >&2
  exit 2
  ;;
esac
