#!/usr/bin/env bash
# The test command: installs what is missing (running, building and testing),
# builds everything, starts the local Firebird server and runs every test
# with ctest; then the threaded pieces' tests under ThreadSanitizer
# (scripts/sanitizers.sh tsan) and each fuzz target over its seeds
# (scripts/fuzz.sh 0). Arguments go to ctest and pick tests: with any, only
# ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
bash scripts/build.sh
# A server that already answers is left alone (it may be shared; an ordinary
# user cannot tell its guard's process from the pid file).
(exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null || bash scripts/firebird-start.sh
eval "$(bash scripts/firebird-env.sh)"
export LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j2 --timeout 600 "$@")
if [[ $# -eq 0 ]]; then
  # The threaded pieces themselves (the worker wait, parallel Deflate, the
  # writer and its encryption, the read-back that follows the archive as it
  # is written, the run-along compression) under
  # ThreadSanitizer; the run's own tests under it are left to
  # `scripts/sanitizers.sh tsan`, whose build of the whole run would double
  # this command's time. The archives above 4 GiB check sizes, not threads
  # (the smaller ones run the same threads); under the sanitizer they take
  # minutes.
  ORVO_TSAN_ALVOS="test_platform test_arquivo" bash scripts/sanitizers.sh tsan -j2 \
    -R '^(EsperaTrabalho|TZipTeste|TDeflateParaleloTeste|TLeituraAoGravarTeste|TSimultaneaTeste|TCifraZipTeste)\.' \
    -E 'PassaDe4GiB|Zip64Cifrado'
  bash scripts/fuzz.sh 0
fi
