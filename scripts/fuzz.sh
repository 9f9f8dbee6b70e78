#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into a build tree of their own and runs each.
#
#   bash scripts/fuzz.sh SECONDS [target ...]
#
# SECONDS > 0: each target fuzzes for that long, starting from its seeds in
# fuzz/corpus/<target>/; what it finds new goes to build-fuzz/corpus/<target>/,
# an input that fails to build-fuzz/falhas/<target>/ (add it to the seeds
# once fixed). SECONDS = 0: each target runs once over its seeds only, a
# regression check of seconds. Targets are named without "fuzz_" (default:
# all). Prints the executions per target; exit status 1 when any target
# failed. Environment: ORVO_FUZZ_BUILD (build tree, default build-fuzz),
# ORVO_FUZZ_JOBS (build jobs, default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
vRaiz=$PWD

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "uso: $0 SEGUNDOS [alvo ...]" >&2
  exit 2
fi
vSegundos=$1
shift
vAlvos=("$@")
if [[ ${#vAlvos[@]} -eq 0 ]]; then
  vAlvos=(config_instalacao orvo_ini codepage ip_externo resposta_portal cifra horarios arquivo_zip)
fi
vBuild=${ORVO_FUZZ_BUILD:-build-fuzz}
[[ $vBuild = /* ]] || vBuild=$vRaiz/$vBuild

CC=clang CXX=clang++ nice -n 15 cmake -S . -B "$vBuild" -DORVO_FUZZ=ON -DORVO_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 15 cmake --build "$vBuild" -j"${ORVO_FUZZ_JOBS:-2}" \
  --target "${vAlvos[@]/#/fuzz_}" >/dev/null

# Bounds of memory and input size per target. The archive reader gets larger
# inputs (a few entries with their headers) and its own memory ceiling: a
# declared size must never become an allocation.
Opcoes() {
  case $1 in
  arquivo_zip) echo "-rss_limit_mb=1024 -malloc_limit_mb=512 -max_len=65536" ;;
  config_instalacao | orvo_ini | resposta_portal) echo "-rss_limit_mb=1024 -max_len=16384" ;;
  *) echo "-rss_limit_mb=1024 -max_len=4096" ;;
  esac
}

vFalhou=0
# The Brazilian regional settings, as the programs run under.
export LANG=pt_BR.UTF-8
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for vAlvo in "${vAlvos[@]}"; do
  vExe=$vBuild/fuzz/fuzz_$vAlvo
  vSementes=$vRaiz/fuzz/corpus/$vAlvo
  vLog=$vBuild/logs/$vAlvo.log
  # Whatever the target writes (settings files, unpacked entries) stays in a
  # folder of its own, removed afterwards even when the target crashed.
  vTmp=$vBuild/tmp/$vAlvo
  mkdir -p "$vBuild/logs" "$vTmp" "$vBuild/falhas/$vAlvo" "$vBuild/corpus/$vAlvo"
  # shellcheck disable=SC2046
  if [[ $vSegundos -eq 0 ]]; then
    TMPDIR=$vTmp nice -n 15 "$vExe" $(Opcoes "$vAlvo") "$vSementes"/* >"$vLog" 2>&1 &&
      vOk=1 || vOk=0
    vExecucoes=$(find "$vSementes" -type f | wc -l)
  else
    TMPDIR=$vTmp nice -n 15 "$vExe" $(Opcoes "$vAlvo") -max_total_time="$vSegundos" \
      -timeout=30 -print_final_stats=1 -artifact_prefix="$vBuild/falhas/$vAlvo/" \
      "$vBuild/corpus/$vAlvo" "$vSementes" >"$vLog" 2>&1 && vOk=1 || vOk=0
    vExecucoes=$(sed -n 's/^stat::number_of_executed_units: *//p' "$vLog" | tail -1)
  fi
  rm -rf "$vTmp"
  if [[ $vOk -eq 1 ]]; then
    echo "fuzz_$vAlvo: OK, ${vExecucoes:-?} execuções"
  else
    vFalhou=1
    echo "fuzz_$vAlvo: FALHA (log: $vLog)"
    grep -m3 -E 'ERROR|propriedade violada|SUMMARY' "$vLog" | sed 's/^/  /' || true
  fi
done
exit $vFalhou
