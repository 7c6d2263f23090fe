#!/usr/bin/env bash
# The migration runner: a failing file leaves no trace and stops the run, the files before it stay applied,
# and a rerun applies only what is new.
set -euo pipefail
DIR=$1
RAIZ=$(cd "$(dirname "$0")/../../.." && pwd)
FIXTURE="$RAIZ/tests/support/backend-prueba"
trap 'bash "$FIXTURE" stop "$DIR" || true' EXIT
PELMARO_PRUEBA_ENTORNO="$DIR.entorno" bash "$FIXTURE" start "$DIR"
BD=$(sed -n 's/^PELMARO_PRUEBA_BD=//p' "$DIR.entorno")
rm -f "$DIR.entorno"
psql -X -q "$BD" -c "create database aplicar_prueba" >/dev/null
BD="${BD/dbname=pelmaro/dbname=aplicar_prueba}"
M=$(mktemp -d)
trap 'rm -rf "$M"; bash "$FIXTURE" stop "$DIR" || true' EXIT

fallos=0
comprobar() {
  if [ "$2" = "$3" ]; then
    echo "ok - $1"
  else
    echo "not ok - $1: se esperaba «$3», salió «$2»"
    fallos=$((fallos + 1))
  fi
}
consulta() { psql -X -At "$BD" -c "$1"; }

echo "create table uno (x int);" >"$M/0001_uno.sql"
printf 'create table dos (x int);\nselect 1/0;\n' >"$M/0002_dos.sql"
echo "create table tres (x int);" >"$M/0003_tres.sql"
if bash "$RAIZ/backend/sql/aplicar" "$BD" "$M" 2>/dev/null; then r=0; else r=1; fi
comprobar "un archivo que falla hace fallar la ejecución" "$r" 1
comprobar "quedan aplicados los anteriores, nada del que falla ni de los siguientes" \
  "$(consulta "select string_agg(nombre, ',' order by nombre) from schema_migraciones")|$(consulta "select count(*) from pg_tables where tablename in ('uno','dos','tres')")" \
  "0001_uno.sql|1"

echo "create table dos (x int);" >"$M/0002_dos.sql"
bash "$RAIZ/backend/sql/aplicar" "$BD" "$M"
bash "$RAIZ/backend/sql/aplicar" "$BD" "$M"
comprobar "arreglado, se aplica el resto una sola vez" \
  "$(consulta "select string_agg(nombre, ',' order by nombre) from schema_migraciones")" \
  "0001_uno.sql,0002_dos.sql,0003_tres.sql"

echo "select 1;" >"$M/0004_con-guion.sql"
if bash "$RAIZ/backend/sql/aplicar" "$BD" "$M" 2>/dev/null; then r=0; else r=1; fi
comprobar "un nombre fuera de la forma NNNN_nombre.sql se rechaza" "$r" 1

echo "1..4"
exit $((fallos > 0))
