#!/usr/bin/env bash
# The migration runner: a failing file leaves no trace and stops the run, the files before it stay applied,
# and a rerun applies only what is new; the topic files follow the migrations on every run.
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
rm "$M/0004_con-guion.sql"

# Topic files: the function of 10 reads a table of a migration new in the same run, and 20's calls 10's;
# SQL bodies are checked when they are created, so each needs what comes before it.
mkdir "$M/temas"
echo "create table cinco (x int);" >"$M/0005_cinco.sql"
echo 'create or replace function cuenta() returns bigint language sql as $$ select count(*) from cinco $$;' \
  >"$M/temas/10_cuenta.sql"
echo 'create or replace function doble() returns bigint language sql as $$ select 2 * cuenta() $$;' \
  >"$M/temas/20_doble.sql"
bash "$RAIZ/backend/sql/aplicar" "$BD" "$M"
comprobar "los temas se aplican tras las migraciones, en orden" "$(consulta "select doble()")" 0

consulta "drop function doble()" >/dev/null
bash "$RAIZ/backend/sql/aplicar" "$BD" "$M"
comprobar "los temas se aplican en cada ejecución" "$(consulta "select count(*) from pg_proc where proname = 'doble'")" 1

consulta "drop function doble()" >/dev/null
printf 'create function tres() returns int language sql as $$ select 3 $$;\nselect 1/0;\n' >"$M/temas/30_tres.sql"
if bash "$RAIZ/backend/sql/aplicar" "$BD" "$M" 2>/dev/null; then r=0; else r=1; fi
comprobar "un tema que falla hace fallar la ejecución, sin dejar nada suyo; los anteriores quedan" \
  "$r|$(consulta "select string_agg(proname, ',' order by proname) from pg_proc where proname in ('cuenta', 'doble', 'tres')")" \
  "1|cuenta,doble"

echo "1..7"
exit $((fallos > 0))
