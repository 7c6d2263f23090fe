#!/usr/bin/env bash
# Signs in on a seeded team on a throwaway local backend and prints the times. Run by hand:
# bench/acceso/acceso.sh [BUILD_DIR]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$raiz/build}
QT_QPA_PLATFORM=offscreen exec bash "$raiz/bench/con-backend" "$build" bench_acceso -- "$build/bench/acceso/bench_acceso"
