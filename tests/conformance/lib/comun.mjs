// Shared by the suites of the official JS client: the fixture's settings, seeding through psql as
// the superuser, minted access tokens, clients and gateways of our own.
import { spawn, execFileSync } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

export function entorno(archivo = process.env.PELMARO_PRUEBA_ENTORNO) {
  if (!archivo) throw new Error('PELMARO_PRUEBA_ENTORNO is not set');
  const e = {};
  for (const linea of readFileSync(archivo, 'utf8').split('\n')) {
    const i = linea.indexOf('=');
    if (i > 0) e[linea.slice(0, i)] = linea.slice(i + 1);
  }
  return e;
}

// Runs SQL as the superuser; gives psql's unaligned output, trimmed.
export function consulta(e, texto) {
  return execFileSync('psql', ['-X', '-q', '-t', '-A', '-v', 'ON_ERROR_STOP=1', '-d', e.PELMARO_PRUEBA_BD, '-c', texto], {
    encoding: 'utf8',
  }).trim();
}

// The same, as the rows of the last statement, one text line each.
export function sql(e, texto) {
  return consulta(e, texto)
    .split('\n')
    .filter((l) => l.length > 0);
}

const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');

// An access token as the sign-in service would sign it; the options forge the broken ones.
export function token(e, sub, { segundos = 3600, exp, aud = 'authenticated', secreto = e.PELMARO_PRUEBA_JWT_SECRETO } = {}) {
  const ahora = Math.floor(Date.now() / 1000);
  const cuerpo = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64({ sub, aud, role: 'authenticated', exp: exp ?? ahora + segundos, iat: ahora })}`;
  return `${cuerpo}.${createHmac('sha256', secreto).update(cuerpo).digest('base64url')}`;
}

// A person (with profile) who administrates a new project of their own.
export function personaConProyecto(e, { avisos = null } = {}) {
  const persona = randomUUID();
  const proyecto = randomUUID();
  const correo = `p-${persona.slice(0, 8)}@ejemplo.test`;
  sql(
    e,
    `insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data)
       values ('${persona}', '${correo}', now(), '{"nombre":"Persona ${persona.slice(0, 4)}"}');
     ${avisos ? `update public.perfiles set avisos = '${JSON.stringify(avisos)}' where id = '${persona}';` : ''}
     insert into public.proyectos (id, nombre) values ('${proyecto}', 'Proyecto ${proyecto.slice(0, 4)}');
     insert into public.proyecto_miembros (proyecto_id, perfil_id, rol) values ('${proyecto}', '${persona}', 'admin');`,
  );
  return { persona, proyecto, correo };
}

// A client of the project's key; with a token it acts as that person, without one as the anonymous
// role (or through its own session, given `auth` options that keep one).
export function cliente(url, e, jwt = null, { auth = {} } = {}) {
  const c = createClient(url, e.PELMARO_PRUEBA_CLAVE, {
    auth: { persistSession: false, autoRefreshToken: false, ...auth },
    global: jwt ? { headers: { Authorization: `Bearer ${jwt}` } } : {},
    realtime: { transport: WebSocket, params: { apikey: e.PELMARO_PRUEBA_CLAVE } },
  });
  if (jwt) c.realtime.setAuth(jwt);
  return c;
}

// A gateway of the test's own over the fixture's database, with extra settings (for instance the
// fake model's URL), on a port the system picks unless one is asked for. The fixture's gateway is left alone.
// Stopping it fails unless it ends cleanly: a gateway built with the sanitizers that reported a fault, or a
// leak as it ended, exits with another status.
export async function gatewayPropio(e, ajustes = {}, pedido = null) {
  const binario = path.resolve(e.PELMARO_PRUEBA_DIR, '..', 'backend', 'gateway', 'pelmaro-gateway');
  const hijo = spawn(process.env.PELMARO_GATEWAY ?? binario, [], {
    env: {
      ...process.env,
      PELMARO_CONFIG: path.join(e.PELMARO_PRUEBA_DIR, 'gateway.conf'),
      PELMARO_ESCUCHA: `127.0.0.1:${pedido ?? 0}`,
      ...ajustes,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  // Its log says where it listens once it does; a gateway that ends first did not start.
  const puerto = await new Promise((resolve, reject) => {
    hijo.stderr.on('data', (d) => {
      log += d;
      const m = /listening on [0-9.]+:(\d+)\n/.exec(log);
      if (m) resolve(Number(m[1]));
    });
    hijo.once('exit', () => reject(new Error(`gateway did not start:\n${log}`)));
  });
  const url = `http://127.0.0.1:${puerto}`;
  return {
    url,
    puerto,
    log: () => log,
    parar: () =>
      new Promise((resolve, reject) => {
        const terminado = () =>
          hijo.exitCode === 0 ? resolve() : reject(new Error(`gateway ended with ${hijo.exitCode ?? hijo.signalCode}:\n${log}`));
        if (hijo.exitCode !== null || hijo.signalCode !== null) return terminado();
        // 'close' comes after its last words on stderr, a sanitizer's report among them.
        hijo.once('close', terminado);
        hijo.kill('SIGTERM');
      }),
  };
}

const fixture = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../support/backend-prueba');

// A whole throwaway backend of the test's own (database and gateway), for what the fixture's, shared by
// every suite, must not suffer: its PostgreSQL restarted, for one.
export function backendPropio(e) {
  const dir = mkdtempSync(path.join(tmpdir(), 'pelmaro-propio-'));
  const archivo = path.join(dir, 'entorno');
  const binario = process.env.PELMARO_GATEWAY ?? path.resolve(e.PELMARO_PRUEBA_DIR, '..', 'backend', 'gateway', 'pelmaro-gateway');
  const b = path.join(dir, 'b');
  execFileSync('bash', [fixture, 'start', b, binario], {
    env: { ...process.env, PELMARO_PRUEBA_ENTORNO: archivo },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  return {
    e: entorno(archivo),
    // Restarts PostgreSQL; `sqlEntretanto` is committed after it is back and before the gateway can reach it.
    reiniciarBd: (sqlEntretanto = '') => execFileSync('bash', [fixture, 'reiniciar-bd', b, sqlEntretanto], { stdio: ['ignore', 'ignore', 'inherit'] }),
    parar: () => {
      execFileSync('bash', [fixture, 'stop', b], { stdio: ['ignore', 'ignore', 'inherit'] });
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Waits until pred() holds, polling; fails after `ms`.
export async function esperar(pred, ms = 10000, que = 'condition') {
  const limite = Date.now() + ms;
  while (!(await pred())) {
    if (Date.now() > limite) throw new Error(`timed out waiting for ${que}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export { WebSocket };
