# shellcheck shell=bash
# Shared by tests/support/backend-prueba and scripts/backend: a PostgreSQL cluster of our own with the
# migrations applied, and the gateway in front of it. Sourced, not run.

PB_RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

pb_error() {
  echo "backend: $*" >&2
  return 1
}

# PostgreSQL refuses to run as root: as root, its programs run as the postgres user.
pb_como_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pb_bin_pg() {
  local d
  if [ -n "${PELMARO_PG_BIN:-}" ]; then
    echo "$PELMARO_PG_BIN"
    return
  fi
  for d in /usr/lib/postgresql/15/bin $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -rV); do
    [ -x "$d/initdb" ] && { echo "$d"; return; }
  done
  d=$(command -v initdb 2>/dev/null) && { dirname "$d"; return; }
  pb_error "no encuentro initdb de PostgreSQL (¿bash scripts/setup?)"
}

# A random secret of letters and digits.
pb_secreto() {
  local n=${1:-48} s=""
  while [ ${#s} -lt "$n" ]; do
    s+=$(head -c 96 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  done
  echo "${s:0:n}"
}

pb_puerto_ocupado() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A loopback port nobody listens on now (whoever starts on it must still cope with losing a race).
pb_puerto_libre() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    pb_puerto_ocupado "$p" || { echo "$p"; return; }
  done
  pb_error "no hay puerto libre"
}

# pb_cluster_iniciar DATOS — a new cluster whose superuser is postgres, trusting only local connections.
pb_cluster_iniciar() {
  local datos=$1 bin
  bin=$(pb_bin_pg) || return 1
  mkdir -p "$datos"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$datos"
  chmod 700 "$datos"
  pb_como_pg "$bin/initdb" -D "$datos" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-instructions \
    >"$datos.initdb.log" 2>&1 || { cat "$datos.initdb.log" >&2; pb_error "initdb falló"; }
  cat >>"$datos/postgresql.conf" <<'CONF'
listen_addresses = '127.0.0.1'
max_connections = 200
CONF
}

# pb_cluster_solo_socket DATOS — no TCP at all and trust only on the Unix socket, whose folder (the
# cluster's own, 0700) only the cluster's owner enters: no other local user can log in. Also closes a
# cluster made before this. Succeeds only when it had to change something (a running cluster must restart).
pb_cluster_solo_socket() {
  local datos=$1 hba cambio=1
  hba='local all all trust'
  if [ "$(grep -v '^[[:space:]]*\(#\|$\)' "$datos/pg_hba.conf")" != "$hba" ]; then
    printf '# Only the Unix socket, in a folder only the owner of the cluster enters.\n%s\n' "$hba" >"$datos/pg_hba.conf"
    cambio=0
  fi
  if [ "$(grep '^listen_addresses' "$datos/postgresql.conf" | tail -n 1)" != "listen_addresses = ''" ]; then
    echo "listen_addresses = ''" >>"$datos/postgresql.conf"
    cambio=0
  fi
  [ "$(id -u)" -eq 0 ] && chown postgres: "$datos/pg_hba.conf" "$datos/postgresql.conf"
  chmod 700 "$datos"
  return $cambio
}

# pb_cluster_arrancar DATOS SOCKETS PUERTO LOG [rapido] — "rapido" trades durability for speed (tests).
pb_cluster_arrancar() {
  local datos=$1 sockets=$2 puerto=$3 log=$4 modo=${5:-} bin opciones
  bin=$(pb_bin_pg) || return 1
  opciones="-p $puerto -k $sockets"
  [ "$modo" = rapido ] && opciones+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  touch "$log"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$log"
  pb_como_pg "$bin/pg_ctl" -D "$datos" -l "$log" -o "$opciones" -w -t 30 start >/dev/null
}

# pb_cluster_parar DATOS [immediate] — a throwaway cluster needs no shutdown checkpoint.
pb_cluster_parar() {
  local datos=$1 modo=${2:-fast} bin
  [ -f "$datos/postmaster.pid" ] || return 0
  bin=$(pb_bin_pg) || return 1
  pb_como_pg "$bin/pg_ctl" -D "$datos" -m "$modo" -w -t 30 stop >/dev/null 2>&1 ||
    pb_como_pg "$bin/pg_ctl" -D "$datos" -m immediate -w stop >/dev/null 2>&1 || true
}

pb_cluster_corre() {
  local datos=$1 bin
  [ -f "$datos/postmaster.pid" ] || return 1
  bin=$(pb_bin_pg) || return 1
  pb_como_pg "$bin/pg_ctl" -D "$datos" status >/dev/null 2>&1
}

# pb_bd_preparar PUERTO [HOST] — the database pelmaro with every migration applied; HOST may be the
# folder of the cluster's socket.
pb_bd_preparar() {
  local puerto=$1 host=${2:-127.0.0.1}
  local su="host=$host port=$puerto user=postgres"
  if ! psql -X -At "$su dbname=postgres" -c "select 1 from pg_database where datname = 'pelmaro'" | grep -q 1; then
    psql -X -q "$su dbname=postgres" -c "create database pelmaro" >/dev/null
  fi
  bash "$PB_RAIZ/backend/sql/aplicar" "$su dbname=pelmaro"
}

# The start time of a process, so that a pid file left by a crash never names another process that
# happens to reuse the pid.
pb_inicio_proceso() {
  awk '{ print $22 }' "/proc/$1/stat" 2>/dev/null || true
}

# The pid file holds the bare pid (tests read it); its start time goes beside it.
pb_pid_guardar() {
  echo "$2" >"$1"
  pb_inicio_proceso "$2" >"$1.inicio"
}

# pb_pid_vivo ARCHIVO — whether the process the file names still runs.
pb_pid_vivo() {
  local pid inicio
  pid=$(cat "$1" 2>/dev/null) || return 1
  inicio=$(cat "$1.inicio" 2>/dev/null) || return 1
  [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && [ "$(pb_inicio_proceso "$pid")" = "$inicio" ]
}

# pb_pid_parar ARCHIVO [DECIMAS] — ends the process the file names, killing it when it has not ended
# after DECIMAS tenths of a second (50).
pb_pid_parar() {
  local archivo=$1 decimas=${2:-50} pid
  [ -f "$archivo" ] || return 0
  if ! pb_pid_vivo "$archivo"; then
    rm -f "$archivo" "$archivo.inicio"
    return 0
  fi
  pid=$(cat "$archivo")
  rm -f "$archivo" "$archivo.inicio"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 "$decimas"); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# pb_informe_sanitizador LOG — what AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer reported
# in a process's log, from the first report on; nothing when they reported nothing.
pb_informe_sanitizador() {
  [ -r "$1" ] || return 0
  sed -n '/^==[0-9]*==ERROR: [A-Za-z]*Sanitizer\|: runtime error: /,$p' "$1" | head -n 300
}

# pb_escribir_config ARCHIVO KEY=VALUE… — a settings file only its owner reads.
pb_escribir_config() {
  local archivo=$1
  shift
  (umask 077 && printf '%s\n' "$@" >"$archivo.nuevo")
  chmod 600 "$archivo.nuevo"
  mv -f "$archivo.nuevo" "$archivo"
}

# pb_leer_config ARCHIVO KEY — one value of a KEY=VALUE file.
pb_leer_config() {
  sed -n "s/^$2=//p" "$1" 2>/dev/null | tail -n 1
}

# pb_config_gateway ARCHIVO ESCUCHA PUERTO_PG JWT CLAVE SECRETO_CLAVES ALMACEN [HOST_PG] — the gateway's
# settings.
pb_config_gateway() {
  pb_escribir_config "$1" \
    "PELMARO_ESCUCHA=$2" \
    "PELMARO_BD=host=${8:-127.0.0.1} port=$3 user=autenticador dbname=pelmaro" \
    "PELMARO_JWT_SECRETO=$4" \
    "PELMARO_CLAVE_PUBLICA=$5" \
    "PELMARO_SECRETO_CLAVES=$6" \
    "PELMARO_CONFIRMAR=1" \
    "PELMARO_ALMACEN=$7"
}

# pb_gateway_arrancar BINARIO CONFIG LOG PIDFILE URL CLAVE [ESPERA] — starts the gateway in the background
# and waits until it answers the sign-in settings; on a time-out shows its log and fails.
pb_gateway_arrancar() {
  local binario=$1 config=$2 log=$3 pidfile=$4 url=$5 clave=$6 espera=${7:-20} pid
  # The console shows sign-up and recovery codes: only its owner reads it. It is kept across starts, so
  # that `scripts/backend correo` still finds a code mailed before a restart; past 10 MB it moves to LOG.1
  # and a new one begins.
  if [ -f "$log" ] && [ "$(stat -c %s "$log")" -gt 10485760 ]; then
    mv -f "$log" "$log.1"
  fi
  (umask 077 && : >>"$log")
  chmod 600 "$log"
  echo "---- el gateway arranca, $(date '+%F %T') ----" >>"$log"
  PELMARO_CONFIG="$config" setsid "$binario" >>"$log" 2>&1 </dev/null &
  pid=$!
  pb_pid_guardar "$pidfile" "$pid"
  for _ in $(seq 1 $((espera * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "--- $log" >&2
      tail -n 50 "$log" >&2
      pb_error "el gateway terminó al arrancar"
      return 1
    fi
    if curl -fsS -o /dev/null --max-time 1 -H "apikey: $clave" "$url/auth/v1/settings" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  echo "--- $log" >&2
  tail -n 50 "$log" >&2
  pb_pid_parar "$pidfile"
  pb_error "el gateway no respondió en ${espera} s"
}

# pb_modelo_arrancar CARPETA [CLAVE] — starts the loopback stand-in of the model's Messages API
# (tests/support/modelo-falso.mjs, under node) on a free port of its own choosing, with its log and pid in
# CARPETA, and prints its URL. With CLAVE it answers only that key.
pb_modelo_arrancar() {
  local carpeta=$1 clave=${2:-} pid puerto
  command -v node >/dev/null || { pb_error "node hace falta para el modelo sustituto"; return 1; }
  (umask 077 && : >"$carpeta/modelo.log")
  setsid node "$PB_RAIZ/tests/support/modelo-falso.mjs" ${clave:+"$clave"} >>"$carpeta/modelo.log" 2>&1 </dev/null &
  pid=$!
  pb_pid_guardar "$carpeta/modelo.pid" "$pid"
  for _ in $(seq 1 100); do
    puerto=$(sed -n 's/^PUERTO \([0-9]*\)$/\1/p' "$carpeta/modelo.log")
    if [ -n "$puerto" ]; then
      echo "http://127.0.0.1:$puerto"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$carpeta/modelo.log" >&2
  pb_pid_parar "$carpeta/modelo.pid"
  pb_error "el modelo sustituto no arrancó"
}

# pb_correo LOG [DIRECCIÓN] — the newest mail the gateway printed to its console LOG or, before that, to
# LOG.1 (to DIRECCIÓN when given, compared without case), as the gateway printed it. Fails when there is none.
pb_correo() {
  local log=$1 para consolas=()
  para=$(printf '%s' "${2:-}" | tr -d ' \t' | tr '[:upper:]' '[:lower:]')
  [ -r "$log.1" ] && consolas+=("$log.1")
  [ -r "$log" ] && consolas+=("$log")
  ((${#consolas[@]})) || { pb_error "no hay consola del gateway en $log"; return 1; }
  awk -v para="$para" '
    /^---- correo para .* ----$/ {
      dentro = 1; dir = $0; sub(/^---- correo para /, "", dir); sub(/ ----$/, "", dir); bloque = $0 "\n"; next
    }
    dentro && /^---- fin del correo ----$/ {
      bloque = bloque $0 "\n"; dentro = 0
      if (para == "" || tolower(dir) == para) ultimo = bloque
      next
    }
    dentro { bloque = bloque $0 "\n" }
    END { if (ultimo == "") exit 1; printf "%s", ultimo }' "${consolas[@]}" ||
    { pb_error "no hay correo${para:+ para $para} en $log"; return 1; }
}
