#!/usr/bin/env bash
# The schema's two paths end in one catalogue: a new cluster with every migration and topic file applied,
# and a database at the previous version (the migrations as they were when they still defined the
# functions, policies and triggers themselves) brought up to date. Also: applying the schema again changes
# nothing, and functions, procedures, policies and triggers are defined only in the topic files.
set -euo pipefail
DIR=$1
RAIZ=$(cd "$(dirname "$0")/../../.." && pwd)
SQL="$RAIZ/backend/sql"
FIXTURE="$RAIZ/tests/support/backend-prueba"
# Databases made before the topic files are at this commit's schema.
VERSION_ANTERIOR=4afb288

fallos=0
pruebas=0
comprobar() {
  pruebas=$((pruebas + 1))
  if [ "$2" = "$3" ]; then
    echo "ok $pruebas - $1"
  else
    echo "not ok $pruebas - $1"
    printf '%s\n' "$2" | head -n 80 | sed 's/^/# /'
    fallos=$((fallos + 1))
  fi
}

# Definitions left in numbered migrations: a topic file applied after them would replace them without a
# word. The request's identity stays in 0001, as a column default of 0075 calls it.
fuera=$(cd "$SQL" && grep -inHE '\b(create|alter)[[:space:]]+(or[[:space:]]+replace[[:space:]]+)?(constraint[[:space:]]+)?(function|procedure|trigger|policy)\b' \
  [0-9][0-9][0-9][0-9]_*.sql | grep -vE '^[^:]+:[0-9]+:[[:space:]]*--' |
  grep -vE '^0001_base\.sql:[0-9]+:create or replace function auth\.(jwt|uid)\(\) ' || true)
comprobar "las migraciones numeradas no definen funciones, procedimientos, disparadores ni políticas" "$fuera" ""

dobles=$(cd "$SQL/temas" && grep -ohiE '^create[[:space:]]+or[[:space:]]+replace[[:space:]]+(function|procedure)[[:space:]]+[a-z_.]+' \
  [0-9][0-9]_*.sql | awk '{ print tolower($NF) }' | sort | uniq -d)
comprobar "cada función y procedimiento está en un solo tema" "$dobles" ""

T=$(mktemp -d)
trap 'rm -rf "$T"; bash "$FIXTURE" stop "$DIR" || true' EXIT
PELMARO_PRUEBA_ENTORNO="$DIR.entorno" bash "$FIXTURE" start "$DIR"
NUEVA=$(sed -n 's/^PELMARO_PRUEBA_BD=//p' "$DIR.entorno")
rm -f "$DIR.entorno"
ANTERIOR="${NUEVA/dbname=pelmaro/dbname=anterior}"
catalogo() { psql -X -q -v ON_ERROR_STOP=1 "$1" -f "$RAIZ/tests/backend/sql/catalogo.psql"; }

if ! git -C "$RAIZ" cat-file -e "$VERSION_ANTERIOR^{commit}" 2>/dev/null; then
  # A shallow clone: the checks above still ran; the upgrade needs the previous version's files.
  echo "# sin la historia de git hasta $VERSION_ANTERIOR no se puede hacer una base en la versión anterior"
  exit $((fallos > 0 ? 1 : 77))
fi
git -C "$RAIZ" archive "$VERSION_ANTERIOR" backend/sql | tar -x -C "$T"
psql -X -q "$NUEVA" -c "create database anterior" >/dev/null
bash "$T/backend/sql/aplicar" "$ANTERIOR"
bash "$SQL/aplicar" "$ANTERIOR"

catalogo "$NUEVA" >"$T/nueva"
catalogo "$ANTERIOR" >"$T/anterior"
comprobar "una base de la versión anterior queda, con el esquema aplicado, como una nueva" \
  "$(diff -u "$T/nueva" "$T/anterior" || true)" ""

bash "$SQL/aplicar" "$NUEVA"
bash "$SQL/aplicar" "$ANTERIOR"
comprobar "aplicar otra vez no cambia nada" \
  "$(diff -u "$T/nueva" <(catalogo "$NUEVA") || true)$(diff -u "$T/anterior" <(catalogo "$ANTERIOR") || true)" ""

echo "1..$pruebas"
exit $((fallos > 0))
