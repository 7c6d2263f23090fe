#!/usr/bin/env bash
# Loads a seeded team through the backend access and through the official JS client, on a throwaway local
# backend, and prints both times and their ratio. Run by hand: bench/data/carga.sh [BUILD_DIR]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$raiz/build}
cmake --build "$build" --target bench_datos_carga pelmaro-gateway >/dev/null
dir=$(mktemp -d /tmp/pelmaro-banco.XXXXXXXX)
export PELMARO_PRUEBA_ENTORNO=$dir/entorno
trap 'bash "$raiz/tests/support/backend-prueba" stop "$dir" >/dev/null 2>&1 || true' EXIT
bash "$raiz/tests/support/backend-prueba" start "$dir" "$build/backend/gateway/pelmaro-gateway" >/dev/null
"$build/bench/data/bench_datos_carga" "$raiz"
