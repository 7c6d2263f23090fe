#!/usr/bin/env node
// Realtime load on a throwaway backend (loopback only, bounded):
//   node bench/backend/realtime.mjs [GATEWAY_BINARY]
// 200 subscribers of the "social" channel (100 members of the project whose cards change, 100 of
// another project), 1,000 card updates: checks that each update reaches each allowed subscriber
// exactly once and nobody else, and prints commit-to-delivery latency (p50/p99) and deliveries per
// second; before that, the gateway's resident memory with 1,000 idle joined sockets.
import { execFileSync, spawn } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const WebSocket = createRequire(path.join(raiz, 'tests/conformance/node_modules/'))('ws');
const gateway = path.resolve(process.argv[2] ?? path.join(raiz, 'build/backend/gateway/pelmaro-gateway'));
const SUSCRIPTORES = 200;
const CAMBIOS = 1000;
const OCIOSOS = 1000;

const dir = mkdtempSync(path.join(tmpdir(), 'bench-realtime-'));
const archivoEntorno = path.join(dir, 'entorno');
const fixture = path.join(raiz, 'tests/support/backend-prueba');
execFileSync('bash', [fixture, 'start', path.join(dir, 'b'), gateway], {
  env: { ...process.env, PELMARO_PRUEBA_ENTORNO: archivoEntorno }, stdio: 'inherit',
});
const e = Object.fromEntries(readFileSync(archivoEntorno, 'utf8').trim().split('\n').map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
const pidGateway = readFileSync(path.join(dir, 'b', 'gateway.pid'), 'utf8').trim();

const psql = (texto) => execFileSync('psql', ['-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1', e.PELMARO_PRUEBA_BD], { input: texto, encoding: 'utf8' });
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
function token(sub) {
  const ahora = Math.floor(Date.now() / 1000);
  const c = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64({ sub, aud: 'authenticated', role: 'authenticated', exp: ahora + 3600 })}`;
  return `${c}.${createHmac('sha256', e.PELMARO_PRUEBA_JWT_SECRETO).update(c).digest('base64url')}`;
}
const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pidGateway}/status`, 'utf8'))[1]) / 1024;

// Two projects, 100 members each, 10 cards in the first.
const proyectos = [randomUUID(), randomUUID()];
const personas = Array.from({ length: SUSCRIPTORES }, () => randomUUID());
const tarjetas = Array.from({ length: 10 }, () => randomUUID());
let semilla = proyectos.map((p, i) => `insert into public.proyectos (id, nombre) values ('${p}', 'Bench ${i}');`).join('\n');
personas.forEach((p, i) => {
  semilla += `insert into auth.users (id, email, email_confirmed_at) values ('${p}', 'b${i}@bench.test', now());
    insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${proyectos[i % 2]}', '${p}');\n`;
});
tarjetas.forEach((t) => (semilla += `insert into public.publicaciones (id, proyecto_id, titulo) values ('${t}', '${proyectos[0]}', 'x');\n`));
psql(semilla);

const base = `${e.PELMARO_PRUEBA_URL.replace('http', 'ws')}/realtime/v1/websocket?apikey=${e.PELMARO_PRUEBA_CLAVE}&vsn=2.0.0`;
function suscribir(persona, alCambio) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(base);
    ws.on('error', reject);
    ws.on('open', () => ws.send(JSON.stringify(['1', '1', 'realtime:social', 'phx_join', {
      config: { postgres_changes: ['proyectos', 'proyecto_miembros', 'publicaciones', 'publicacion_comentarios'].map((table) => ({ event: '*', schema: 'public', table })) },
      access_token: token(persona),
    }])));
    ws.on('message', (m) => {
      const [, , , evento, carga] = JSON.parse(m.toString());
      if (evento === 'system') resolve(ws);
      else if (evento === 'postgres_changes') alCambio?.(carga.data, Date.now());
    });
    setTimeout(() => reject(new Error('join timed out')), 20000);
  });
}

// Memory first, on a gateway that has not yet carried any load.
const antes = rss();
const ociosos = [];
for (let i = 0; i < OCIOSOS; i += 100) {
  ociosos.push(...(await Promise.all(Array.from({ length: 100 }, (_, j) => suscribir(personas[(i + j) % SUSCRIPTORES])))));
}
await new Promise((r) => setTimeout(r, 1000));
const despues = rss();
console.log(`gateway RSS ${antes.toFixed(1)} MiB before, ${despues.toFixed(1)} MiB with ${OCIOSOS} idle joined sockets (${(((despues - antes) * 1024) / OCIOSOS).toFixed(1)} KiB each)`);
for (const ws of ociosos) ws.close();
await new Promise((r) => setTimeout(r, 1000));


const recibidos = personas.map(() => new Map()); // title → deliveries
const latencias = [];
let primera = 0;
let ultima = 0;
const sockets = await Promise.all(personas.map((p, i) => suscribir(p, (datos, ahora) => {
  if (datos.table !== 'publicaciones') return;
  const titulo = datos.record.titulo;
  recibidos[i].set(titulo, (recibidos[i].get(titulo) ?? 0) + 1);
  latencias.push(ahora - Date.parse(datos.commit_timestamp));
  primera ||= ahora;
  ultima = ahora;
})));

const inicio = Date.now();
let cambios = '';
for (let i = 0; i < CAMBIOS; i++) cambios += `update public.publicaciones set titulo = 'c${i}' where id = '${tarjetas[i % tarjetas.length]}';\n`;
psql(cambios);
const esperado = (SUSCRIPTORES / 2) * CAMBIOS;
const limite = Date.now() + 120000;
while (latencias.length < esperado && Date.now() < limite) await new Promise((r) => setTimeout(r, 100));
await new Promise((r) => setTimeout(r, 1000)); // late duplicates or leaks would show now

let faltan = 0;
let repetidos = 0;
let ajenos = 0;
recibidos.forEach((m, i) => {
  if (i % 2 === 1) { ajenos += [...m.values()].reduce((a, b) => a + b, 0); return; }
  for (let c = 0; c < CAMBIOS; c++) {
    const n = m.get(`c${c}`) ?? 0;
    if (n === 0) faltan++;
    if (n > 1) repetidos += n - 1;
  }
});
latencias.sort((a, b) => a - b);
const pct = (p) => latencias[Math.min(latencias.length - 1, Math.floor((p / 100) * latencias.length))];
const segundos = (ultima - inicio) / 1000;
console.log(`subscribers ${SUSCRIPTORES} (${SUSCRIPTORES / 2} allowed), updates ${CAMBIOS}`);
console.log(`deliveries ${latencias.length} of ${esperado}: missing ${faltan}, duplicated ${repetidos}, to non-members ${ajenos}`);
console.log(`commit-to-delivery latency p50 ${pct(50)} ms, p99 ${pct(99)} ms`);
console.log(`throughput ${(CAMBIOS / segundos).toFixed(0)} updates/s, ${(latencias.length / segundos).toFixed(0)} deliveries/s over ${segundos.toFixed(2)} s`);
for (const ws of sockets) ws.close();

execFileSync('bash', [fixture, 'stop', path.join(dir, 'b')], { stdio: 'inherit' });
rmSync(dir, { recursive: true, force: true });
process.exit(0);
