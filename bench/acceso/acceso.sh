#!/usr/bin/env bash
# Signs in on a seeded team on a throwaway local backend and prints the times. Run by hand:
# bench/acceso/acceso.sh [BUILD_DIR]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$raiz/build}
cmake --build "$build" --target bench_acceso pelmaro-gateway >/dev/null
dir=$(mktemp -d /tmp/pelmaro-banco.XXXXXXXX)
export PELMARO_PRUEBA_ENTORNO=$dir/entorno
trap 'bash "$raiz/tests/support/backend-prueba" stop "$dir" >/dev/null 2>&1 || true' EXIT
bash "$raiz/tests/support/backend-prueba" start "$dir" "$build/backend/gateway/pelmaro-gateway" >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/acceso/bench_acceso"
