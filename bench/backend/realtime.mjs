#!/usr/bin/env node
// Realtime load on a throwaway backend (loopback only, bounded):
//   node bench/backend/realtime.mjs [GATEWAY_BINARY [READERS_BINARY]]
// 200 subscribers of the "social" channel (100 members of the project whose cards change, 100 of
// another project), 1,000 card updates, once in one burst, once paced at 200 a second and once more in a
// burst: checks that each update reaches each allowed subscriber exactly once and nobody else, and prints
// commit-to-delivery latency (p50/p99) and deliveries per second; before that, the gateway's resident
// memory with 1,000 idle joined sockets.
// The 200 subscribers are read by bench_lectores_realtime (built beside the gateway), which takes only
// the fields counted from each frame on a few threads: read through a JavaScript WebSocket client, the
// 100,000 frames of the burst cost more CPU than the gateway and the database together, and what was
// measured was the readers.
import { execFileSync, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { raiz, token, WebSocket } from './comun.mjs';

const SUSCRIPTORES = 200;
const CAMBIOS = 1000;
const OCIOSOS = 1000;


// The join of "social" as the application sends it.
const union = (persona, secreto) => JSON.stringify(['1', '1', 'realtime:social', 'phx_join', {
  config: { postgres_changes: ['proyectos', 'proyecto_miembros', 'publicaciones', 'publicacion_comentarios'].map((table) => ({ event: '*', schema: 'public', table })) },
  access_token: token(persona, secreto),
}]);

// One idle joined socket.
function suscribir(base, secreto, persona) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(base);
    ws.on('error', reject);
    ws.on('open', () => ws.send(union(persona, secreto)));
    ws.on('message', (m) => {
      if (JSON.parse(m.toString())[3] === 'system') resolve(ws);
    });
    setTimeout(() => reject(new Error('join timed out')), 20000);
  });
}

if (!isMainThread && workerData.vigia) {
  // The sockets' watcher: every 100 ms, from /proc/net/tcp (no process started for it), the most bytes the
  // gateway's sockets held written but not yet sent, and the subscribers' sockets received but not yet
  // read. A queue there was handed over by the gateway already and waits on the readers. Each reading
  // walks every socket of the machine, so it watches the burst only.
  const puerto = Number(workerData.vigia).toString(16).toUpperCase().padStart(4, '0');
  let [enviar, leer] = [0, 0];
  const muestrear = () => {
    let [e, l] = [0, 0];
    for (const linea of readFileSync('/proc/net/tcp', 'latin1').split('\n')) {
      const c = linea.trim().split(/\s+/); // sl local remote st tx_queue:rx_queue ...
      if (c[3] !== '01') continue; // established
      const [tx, rx] = c[4].split(':').map((h) => parseInt(h, 16));
      if (c[1].endsWith(`:${puerto}`)) e += tx;
      else if (c[2].endsWith(`:${puerto}`)) l += rx;
    }
    enviar = Math.max(enviar, e);
    leer = Math.max(leer, l);
  };
  let reloj = null;
  parentPort.on('message', () => {
    if (!reloj) {
      reloj = setInterval(muestrear, 100);
      return;
    }
    clearInterval(reloj);
    parentPort.postMessage([enviar / 2 ** 20, leer / 2 ** 20]);
  });
  parentPort.postMessage('listo');
} else {
  const gateway = path.resolve(process.argv[2] ?? path.join(raiz, 'build/backend/gateway/pelmaro-gateway'));
  const lectores = path.resolve(process.argv[3] ?? path.join(path.dirname(gateway), '../../bench/backend/bench_lectores_realtime'));
  if (!existsSync(lectores)) throw new Error(`missing ${lectores}: build bench_lectores_realtime first`);
  const dir = mkdtempSync(path.join(tmpdir(), 'bench-realtime-'));
  const archivoEntorno = path.join(dir, 'entorno');
  const fixture = path.join(raiz, 'tests/support/backend-prueba');
  execFileSync('bash', [fixture, 'start', path.join(dir, 'b'), gateway], {
    env: { ...process.env, PELMARO_PRUEBA_ENTORNO: archivoEntorno }, stdio: 'inherit',
  });
  const e = Object.fromEntries(readFileSync(archivoEntorno, 'utf8').trim().split('\n').map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
  const pidGateway = readFileSync(path.join(dir, 'b', 'gateway.pid'), 'utf8').trim();
  const psql = (texto) => execFileSync('psql', ['-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1', e.PELMARO_PRUEBA_BD], { input: texto, encoding: 'utf8' });
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pidGateway}/status`, 'utf8'))[1]) / 1024;
  // CPU seconds of a process (with the children it has reaped, for the cluster's postmaster) and of the
  // cluster with its live backends: the burst is bound by the machine's CPUs, and this says who spends them.
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const cpuDe = (pid, reapados = false) => {
    try {
      const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      return (Number(f[11]) + Number(f[12]) + (reapados ? Number(f[13]) + Number(f[14]) : 0)) / hz;
    } catch {
      return 0; // gone meanwhile
    }
  };
  // Minor page faults so far: the first use of each page of memory, dear in a virtual machine.
  const fallos = (pid) => {
    try {
      return Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[7]);
    } catch {
      return 0;
    }
  };
  const baseCluster = existsSync(path.join(dir, 'b', 'base')) ? readFileSync(path.join(dir, 'b', 'base'), 'utf8').trim() : path.join(dir, 'b');
  const postmaster = readFileSync(path.join(baseCluster, 'pg', 'postmaster.pid'), 'utf8').split('\n')[0].trim();
  const cpuCluster = () => {
    const hijos = execFileSync('pgrep', ['-P', postmaster], { encoding: 'utf8' }).trim().split('\n').filter(Boolean);
    return hijos.reduce((t, h) => t + cpuDe(h), cpuDe(postmaster, true));
  };
  // Started before the round and told when to begin; what it returns stops it and gives what it saw.
  const vigilarColas = async () => {
    const vigia = new Worker(new URL(import.meta.url), { workerData: { vigia: new URL(e.PELMARO_PRUEBA_URL).port } });
    await new Promise((r) => vigia.once('message', r));
    vigia.postMessage('empieza');
    return async () => {
      const colas = new Promise((r) => vigia.once('message', r));
      vigia.postMessage('alto');
      const r = await colas;
      await vigia.terminate();
      return r;
    };
  };
  const base = `${e.PELMARO_PRUEBA_URL.replace('http', 'ws')}/realtime/v1/websocket?apikey=${e.PELMARO_PRUEBA_CLAVE}&vsn=2.0.0`;
  const secreto = e.PELMARO_PRUEBA_JWT_SECRETO;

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

  // Memory first, on a gateway that has not yet carried any load.
  const antes = rss();
  const ociosos = [];
  for (let i = 0; i < OCIOSOS; i += 100) {
    ociosos.push(...(await Promise.all(Array.from({ length: 100 }, (_, j) => suscribir(base, secreto, personas[(i + j) % SUSCRIPTORES])))));
  }
  await new Promise((r) => setTimeout(r, 1000));
  const despues = rss();
  console.log(`gateway RSS ${antes.toFixed(1)} MiB before, ${despues.toFixed(1)} MiB with ${OCIOSOS} idle joined sockets (${(((despues - antes) * 1024) / OCIOSOS).toFixed(1)} KiB each)`);
  for (const ws of ociosos) ws.close();
  await new Promise((r) => setTimeout(r, 1000));

  const HILOS = Math.max(1, Math.min(8, availableParallelism() - 1));
  const recibidos = personas.map(() => new Map()); // title → deliveries
  const latencias = [];
  const url = new URL(base);
  const lector = spawn(lectores, [url.hostname, url.port, url.pathname + url.search, String(HILOS)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lineas = readline.createInterface({ input: lector.stdout })[Symbol.asyncIterator]();
  const siguienteLinea = async () => {
    const { value, done } = await lineas.next();
    if (done) throw new Error('the readers stopped');
    return value;
  };
  lector.stdin.write(personas.map((p, i) => `${i} ${union(p, secreto)}\n`).join('') + '\n');
  if ((await siguienteLinea()) !== 'listo') throw new Error('the readers did not join');

  // One round of CAMBIOS updates, either as one burst or paced at `porSegundo`; prints what arrived.
  let ronda = 0;
  async function medir(nombre, porSegundo = null) {
    ronda += 1;
    const prefijo = `r${ronda}-`;
    for (const m of recibidos) m.clear();
    latencias.length = 0;
    const orden = (i) => `update public.publicaciones set titulo = '${prefijo}${i}' where id = '${tarjetas[i % tarjetas.length]}';\n`;
    const colas = porSegundo === null ? await vigilarColas() : async () => null;
    const inicio = Date.now();
    const cpu0 = [cpuDe(pidGateway), cpuDe(lector.pid), cpuCluster()];
    const fallos0 = [fallos(pidGateway), fallos(lector.pid)];
    if (porSegundo === null) {
      psql(Array.from({ length: CAMBIOS }, (_, i) => orden(i)).join(''));
    } else {
      const p = spawn('psql', ['-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1', e.PELMARO_PRUEBA_BD], { stdio: ['pipe', 'ignore', 'inherit'] });
      for (let i = 0; i < CAMBIOS; i++) {
        p.stdin.write(orden(i));
        const siguiente = inicio + ((i + 1) * 1000) / porSegundo;
        await new Promise((r) => setTimeout(r, Math.max(0, siguiente - Date.now())));
      }
      p.stdin.end();
      await new Promise((r) => p.on('close', r));
    }
    const escrito = Date.now();
    const esperado = (SUSCRIPTORES / 2) * CAMBIOS;
    lector.stdin.write(`espera ${esperado}\n`);
    const ultima = Number((await siguienteLinea()).split(' ')[1]);
    const cpu1 = [cpuDe(pidGateway), cpuDe(lector.pid), cpuCluster()];
    const [fallosGw, fallosSuscriptores] = [fallos(pidGateway) - fallos0[0], fallos(lector.pid) - fallos0[1]];
    const hasta = Date.now();
    const vigia = await colas();
    // The readers wait a second more, so that late duplicates or leaks show too.
    for (let l = await siguienteLinea(); l !== 'hecho'; l = await siguienteLinea()) {
      const [i, titulo, latencia] = l.split(' ');
      const m = recibidos[Number(i)];
      m.set(titulo, (m.get(titulo) ?? 0) + 1);
      latencias.push(Number(latencia));
    }

    let faltan = 0;
    let repetidos = 0;
    let ajenos = 0;
    recibidos.forEach((m, i) => {
      if (i % 2 === 1) { ajenos += [...m.values()].reduce((a, b) => a + b, 0); return; }
      for (let c = 0; c < CAMBIOS; c++) {
        const n = m.get(`${prefijo}${c}`) ?? 0;
        if (n === 0) faltan++;
        if (n > 1) repetidos += n - 1;
      }
    });
    latencias.sort((a, b) => a - b);
    const pct = (p) => latencias[Math.min(latencias.length - 1, Math.floor((p / 100) * latencias.length))]?.toFixed(0);
    const segundos = (ultima - inicio) / 1000;
    console.log(`${nombre}: ${CAMBIOS} updates committed in ${escrito - inicio} ms to ${SUSCRIPTORES} subscribers (${SUSCRIPTORES / 2} allowed, read on ${HILOS} threads)`);
    console.log(`  deliveries ${latencias.length} of ${esperado}: missing ${faltan}, duplicated ${repetidos}, to non-members ${ajenos}`);
    console.log(`  commit-to-delivery latency p50 ${pct(50)} ms, p99 ${pct(99)} ms`);
    const [gw, suscriptores, bd] = cpu1.map((v, i) => v - cpu0[i]);
    const total = gw + suscriptores + bd;
    console.log(`  CPU from the first commit until all had arrived (${((hasta - inicio) / 1000).toFixed(2)} s): gateway ${gw.toFixed(2)} s, subscribers ${suscriptores.toFixed(2)} s, PostgreSQL ${bd.toFixed(2)} s; ${(total / ((hasta - inicio) / 1000)).toFixed(1)} of ${availableParallelism()} CPUs busy on average`);
    console.log(`  page faults (first use of a page of memory): gateway ${fallosGw}, subscribers ${fallosSuscriptores}`);
    if (vigia) console.log(`  most waiting in the sockets at once (100 ms samples): ${vigia[0].toFixed(1)} MiB written by the gateway and not yet sent, ${vigia[1].toFixed(1)} MiB received and not yet read by the subscribers`);
    console.log(`  throughput ${(CAMBIOS / segundos).toFixed(0)} updates/s, ${(latencias.length / segundos).toFixed(0)} deliveries/s over ${segundos.toFixed(2)} s`);
  }
  await medir('burst (as fast as one psql session commits)');
  await medir('paced at 200 updates/s', 200);
  // The first burst is also the gateway's first use of the memory a burst takes; this one is not.
  await medir('warm burst (the same again, after the paced round)');

  lector.stdin.end();
  await new Promise((r) => lector.on('close', r));

  execFileSync('bash', [fixture, 'stop', path.join(dir, 'b')], { stdio: 'inherit' });
  rmSync(dir, { recursive: true, force: true });
  process.exit(0);
}
