#!/usr/bin/env bash
# Loads a seeded team through the backend access and through the official JS client, on a throwaway local
# backend, and prints both times and their ratio. Run by hand: bench/data/carga.sh [BUILD_DIR]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$raiz/build}
exec bash "$raiz/bench/con-backend" "$build" bench_datos_carga -- "$build/bench/data/bench_datos_carga" "$raiz"
