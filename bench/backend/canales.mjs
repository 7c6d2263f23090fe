#!/usr/bin/env node
// Many channels against a throwaway backend (loopback only, bounded):
//   node bench/backend/canales.mjs [GATEWAY_BINARY]
// One signed-in socket asks for 10,000 topics of 64 bindings, then 10,000 of 32; then 40 people
// with 6 sockets each ask for 200 topics of 32 bindings per socket. Prints how many joins were
// taken and refused (and the reasons), the gateway's resident memory before, with everything open
// and after every socket closed, and the commit-to-delivery time of one change to a witness
// while the channels are open.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { raiz, token, WebSocket } from './comun.mjs';

const PERSONAS = 40;
const SOCKETS = 6;
const TEMAS = 200;


// Bindings of tables no change touches: what the open channels cost the others, not their own frames.
const enlaces = (n, tabla = null) => Array.from({ length: n }, (_, i) => ({ event: '*', schema: 'public', table: i === 0 && tabla ? tabla : `t${i}` }));

function abrir(base) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(base);
    ws.respuestas = new Map();
    ws.alCambio = null;
    ws.on('message', (m) => {
      const [, ref, , evento, carga] = JSON.parse(m.toString());
      if (evento === 'phx_reply') ws.respuestas.get(ref)?.(carga);
      else if (evento === 'postgres_changes') ws.alCambio?.(carga.data);
    });
    ws.once('open', () => resolve(ws));
    ws.once('error', reject);
  });
}

// Joins `temas` topics with `n` bindings each; gives the count of oks and the refusal reasons.
async function unir(ws, jwt, temas, n, prefijo, tabla = null) {
  const config = { postgres_changes: enlaces(n, tabla) };
  let ref = 0;
  const respuestas = await Promise.all(Array.from({ length: temas }, () => {
    const r = String(++ref);
    return new Promise((resolve) => {
      ws.respuestas.set(r, resolve);
      ws.send(JSON.stringify([r, r, `realtime:${prefijo}${r}`, 'phx_join', { config, access_token: jwt }]));
    });
  }));
  const razones = {};
  let bien = 0;
  for (const p of respuestas) {
    if (p.status === 'ok') bien++;
    else razones[p.response.reason] = (razones[p.response.reason] ?? 0) + 1;
  }
  return { bien, razones };
}

const gateway = path.resolve(process.argv[2] ?? path.join(raiz, 'build/backend/gateway/pelmaro-gateway'));
const dir = mkdtempSync(path.join(tmpdir(), 'bench-canales-'));
const archivoEntorno = path.join(dir, 'entorno');
const fixture = path.join(raiz, 'tests/support/backend-prueba');
execFileSync('bash', [fixture, 'start', path.join(dir, 'b'), gateway], {
  env: { ...process.env, PELMARO_PRUEBA_ENTORNO: archivoEntorno }, stdio: 'inherit',
});
try {
  const e = Object.fromEntries(readFileSync(archivoEntorno, 'utf8').trim().split('\n').map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
  const pid = readFileSync(path.join(dir, 'b', 'gateway.pid'), 'utf8').trim().split(/\s+/)[0];
  const psql = (texto) => execFileSync('psql', ['-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1', e.PELMARO_PRUEBA_BD], { input: texto, encoding: 'utf8' });
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
  const base = `${e.PELMARO_PRUEBA_URL.replace('http', 'ws')}/realtime/v1/websocket?apikey=${e.PELMARO_PRUEBA_CLAVE}&vsn=2.0.0`;
  const secreto = e.PELMARO_PRUEBA_JWT_SECRETO;

  const proyecto = randomUUID();
  const personas = Array.from({ length: PERSONAS + 1 }, () => randomUUID());
  psql(`insert into public.proyectos (id, nombre) values ('${proyecto}', 'Bench');\n` + personas.map((p, i) => `
    insert into auth.users (id, email, email_confirmed_at) values ('${p}', 'c${i}@bench.test', now());
    insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${proyecto}', '${p}');`).join(''));
  const testigo = await abrir(base);
  await unir(testigo, token(personas[PERSONAS], secreto), 1, 1, 'testigo', 'publicaciones');
  // Commit-to-delivery of one card change to the witness.
  const entrega = async () => {
    const id = randomUUID();
    const llegada = new Promise((resolve) => (testigo.alCambio = (d) => d.record?.id === id && resolve(Date.now())));
    const inicio = Date.now();
    psql(`insert into public.publicaciones (id, proyecto_id, titulo) values ('${id}', '${proyecto}', 'x')`);
    return (await llegada) - inicio;
  };
  await entrega();
  const antes = rss();
  const inicial = await entrega();

  const uno = await abrir(base);
  const jwt = token(personas[0], secreto);
  const anchos = await unir(uno, jwt, 10000, 64, 'a');
  const estrechos = await unir(uno, jwt, 10000, 32, 'b');
  console.log(`one socket, 10,000 topics of 64 bindings: ${anchos.bien} joined, refused ${JSON.stringify(anchos.razones)}`);
  console.log(`one socket, 10,000 topics of 32 bindings: ${estrechos.bien} joined, refused ${JSON.stringify(estrechos.razones)}`);

  const sockets = [uno];
  let bien = 0;
  const razones = {};
  for (let p = 1; p < PERSONAS; p++) {
    const jwtP = token(personas[p], secreto);
    for (let s = 0; s < SOCKETS; s++) {
      const ws = await abrir(base);
      sockets.push(ws);
      const r = await unir(ws, jwtP, TEMAS, 32, `p${s}-`);
      bien += r.bien;
      for (const [k, v] of Object.entries(r.razones)) razones[k] = (razones[k] ?? 0) + v;
    }
  }
  console.log(`${PERSONAS - 1} people x ${SOCKETS} sockets x ${TEMAS} topics of 32 bindings: ${bien} joined, refused ${JSON.stringify(razones)}`);
  const durante = rss();
  const cargada = await entrega();
  for (const ws of sockets) ws.close();
  await Promise.all(sockets.map((ws) => new Promise((r) => (ws.readyState === WebSocket.CLOSED ? r() : ws.once('close', r)))));
  // The gateway notices the closes on its own threads and hands memory back two seconds after.
  await new Promise((r) => setTimeout(r, 5000));
  const despues = rss();
  const final = await entrega();
  console.log(`gateway RSS ${antes.toFixed(1)} MiB before, ${durante.toFixed(1)} MiB with ${bien + anchos.bien + estrechos.bien} channels open, ${despues.toFixed(1)} MiB after they closed`);
  console.log(`witness delivery ${inicial} ms before, ${cargada} ms with the channels open, ${final} ms after`);
  testigo.close();
} finally {
  execFileSync('bash', [fixture, 'stop', path.join(dir, 'b')], { stdio: 'inherit' });
  rmSync(dir, { recursive: true, force: true });
}
process.exit(0);
