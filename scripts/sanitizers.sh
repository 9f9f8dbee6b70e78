#!/usr/bin/env bash
# Builds the project with sanitizers, each in a build tree of its own, and
# runs tests under them:
#
#   bash scripts/sanitizers.sh asan [ctest arguments]
#       AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer
#       in build-asan/: the whole suite, less the two tests that run no
#       program of ours (the Windows cross compile, the Debian package's
#       check).
#   bash scripts/sanitizers.sh tsan [ctest arguments]
#       ThreadSanitizer in build-tsan/: the tests of the threaded pieces (the
#       worker wait, parallel Deflate and the archive writer, the read-back
#       that follows the archive as it is written, the run-along
#       compression, the run with its waits).
#
# Extra arguments go to ctest (e.g. -R to narrow further). Every process a
# test starts (the command-line front end, the tray program) is instrumented
# too; each report, from whichever process, is written to <tree>/san-logs/,
# so that a child's report counts even when its test looks only at its exit
# status. Exit status 1 when a test failed or any report was written.
# The suppressions are in scripts/sanitizers/, each with its reason; the
# ThreadSanitizer run also preloads scripts/sanitizers/clone_vm.c (why: there).
# Environment: ORVO_SAN_JOBS (build jobs, default 2), ORVO_SAN_BUILD (build
# tree, default build-asan or build-tsan), ORVO_TSAN_ALVOS (the test programs
# the tsan run builds, default "test_platform test_arquivo test_backup").
set -euo pipefail
cd "$(dirname "$0")/.."
vRaiz=$PWD
vSupp=$vRaiz/scripts/sanitizers

vTipo=${1:-}
[[ $# -gt 0 ]] && shift
case $vTipo in
asan)
  vFlags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  vPadrao=build-asan
  # Everything but the two tests that compile or pack without running us.
  vSelecao=(-E '^(windows_compilacao_cruzada|pacote_debian)$')
  vAlvos=(all)
  ;;
tsan)
  vFlags="-fsanitize=thread -fno-omit-frame-pointer"
  vPadrao=build-tsan
  vSelecao=(-R '^(EsperaTrabalho|TZipTeste|TDeflateParaleloTeste|TLeituraAoGravarTeste|TSimultaneaTeste|TSimultaneaExecucao|TComprimirTeste|TExecucaoTeste)\.')
  # ORVO_TSAN_ALVOS narrows the build (CI builds the two small trees only).
  read -r -a vAlvos <<<"${ORVO_TSAN_ALVOS:-test_platform test_arquivo test_backup}"
  ;;
*)
  echo "uso: $0 asan|tsan [argumentos do ctest]" >&2
  exit 2
  ;;
esac
vBuild=${ORVO_SAN_BUILD:-$vPadrao}
[[ $vBuild = /* ]] || vBuild=$vRaiz/$vBuild
vLogs=$vBuild/san-logs

# The same options while building: the test discovery runs the test programs.
# verify_asan_link_order=0: the tests that set the computer's clock start the
# program with libfaketime preloaded, which then comes before the runtime.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:log_path=$vLogs/asan:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$vSupp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$vLogs/ubsan:suppressions=$vSupp/ubsan.supp"
export TSAN_OPTIONS="log_path=$vLogs/tsan:suppressions=$vSupp/tsan.supp:second_deadlock_stack=1:history_size=4"

nice -n 10 cmake -S . -B "$vBuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="$vFlags" -DCMAKE_C_FLAGS="$vFlags" \
  -DCMAKE_EXE_LINKER_FLAGS="$vFlags" -DCMAKE_SHARED_LINKER_FLAGS="$vFlags" >/dev/null
rm -rf "$vLogs"
mkdir -p "$vLogs"
nice -n 10 cmake --build "$vBuild" -j"${ORVO_SAN_JOBS:-2}" --target "${vAlvos[@]}"
vFalhou=0
bash scripts/firebird-start.sh
eval "$(bash scripts/firebird-env.sh)"
export LANG=pt_BR.UTF-8 QT_QPA_PLATFORM=offscreen
if [[ $vTipo = tsan ]]; then
  # Qt's way of starting a child confuses this runtime (see the file).
  cc -shared -fPIC -O2 -o "$vBuild/clone_vm.so" "$vSupp/clone_vm.c" -ldl
  export LD_PRELOAD=$vBuild/clone_vm.so${LD_PRELOAD:+:$LD_PRELOAD}
fi
(cd "$vBuild" && nice -n 10 ctest --output-on-failure --timeout 1800 "${vSelecao[@]}" "$@") || vFalhou=1

shopt -s nullglob
vRelatorios=("$vLogs"/*)
if [[ ${#vRelatorios[@]} -gt 0 ]]; then
  vFalhou=1
  echo "$vTipo: ${#vRelatorios[@]} relatório(s) em $vLogs:"
  for f in "${vRelatorios[@]}"; do
    echo "== $f"
    grep -m1 -E 'ERROR|WARNING|runtime error|SUMMARY' "$f" || head -3 "$f"
  done
else
  echo "$vTipo: nenhum relatório dos sanitizadores"
fi
exit $vFalhou
