#!/usr/bin/env bash
# An idle teammate's store while one person types, on a throwaway local backend: the large seeded team, then
# the small one, each with the teammate applying the change events and reloading everything as before.
#   bench/escucha/escucha.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$raiz/build}
segundos=${2:-60}
for equipo in "" --pequeno; do
  for modo in "" --antes; do
    bash "$raiz/bench/con-backend" "$build" bench_escucha -- \
      "$build/bench/escucha/bench_escucha" "$raiz" --segundos "$segundos" $equipo $modo
  done
done
