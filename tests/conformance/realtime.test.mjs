// Change channels through the official JS client: who receives what, in both serializer versions.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import {
  entorno, sql, token, personaConProyecto, cliente, gatewayPropio, esperar, WebSocket,
} from './lib/comun.mjs';

const e = entorno();
const TABLAS_SOCIAL = ['proyectos', 'proyecto_miembros', 'publicaciones', 'publicacion_comentarios'];

// Subscribes like the application's "social" listener and collects the events.
async function escuchar(c, nombre = 'social', tablas = TABLAS_SOCIAL) {
  const eventos = [];
  // The channel's system messages and the states it went through.
  const sistema = [];
  const estados = [];
  const canal = c.channel(nombre);
  for (const table of tablas) {
    canal.on('postgres_changes', { event: '*', schema: 'public', table }, (p) => eventos.push(p));
  }
  canal.on('system', {}, (p) => sistema.push(p));
  await new Promise((resolve, reject) => {
    canal.subscribe((estado, err) => {
      estados.push(estado);
      if (estado === 'SUBSCRIBED') resolve();
      else if (estado !== 'CLOSED') reject(err ?? new Error(estado));
    });
  });
  return { canal, eventos, sistema, estados };
}

const deTarjeta = (eventos, id) =>
  eventos.filter((p) => p.table === 'publicaciones' && (p.new?.id ?? p.old?.id) === id).map((p) => p.eventType);

// The gateway checks a change against the subscribers there are when it sends it, so a change committed just
// before a subscription can still reach it. A marker card in each listener's project, once heard, closes that
// off (each socket gets its changes in commit order); what was heard until then is dropped.
async function despejar(e, pares) {
  const marcas = pares.map(() => randomUUID());
  sql(e, pares.map(({ proyecto }, i) => `insert into public.publicaciones (id, proyecto_id, titulo) values ('${marcas[i]}', '${proyecto}', 'Marca');`).join('\n'));
  await esperar(() => pares.every(({ oyente }, i) => deTarjeta(oyente.eventos, marcas[i]).length === 1), 20000, 'the markers');
  for (const { oyente } of pares) oyente.eventos.length = 0;
}

describe('realtime', () => {
  const clientes = [];
  const nuevo = (jwt) => {
    const c = cliente(e.PELMARO_PRUEBA_URL, e, jwt);
    clientes.push(c);
    return c;
  };
  after(async () => {
    for (const c of clientes) await c.removeAllChannels();
  });

  test('each person sees exactly the changes of their own projects, own writes included', async () => {
    const ana = personaConProyecto(e);
    const beto = personaConProyecto(e);
    const ca = nuevo(token(e, ana.persona));
    const cb = nuevo(token(e, beto.persona));
    const la = await escuchar(ca);
    const lb = await escuchar(cb);

    const id = randomUUID();
    let r = await ca.from('publicaciones').insert({ id, proyecto_id: ana.proyecto, titulo: 'Uno' });
    assert.equal(r.error, null);
    r = await ca.from('publicaciones').update({ titulo: 'Dos' }).eq('id', id);
    assert.equal(r.error, null);
    r = await ca.from('publicaciones').delete().eq('id', id);
    assert.equal(r.error, null);
    const idB = randomUUID();
    r = await cb.from('publicaciones').insert({ id: idB, proyecto_id: beto.proyecto, titulo: 'De Beto' });
    assert.equal(r.error, null);

    await esperar(() => deTarjeta(la.eventos, id).length === 3 && deTarjeta(lb.eventos, idB).length === 1);
    assert.deepEqual(deTarjeta(la.eventos, id), ['INSERT', 'UPDATE', 'DELETE']);
    const [ins, upd, del] = la.eventos.filter((p) => p.table === 'publicaciones');
    assert.equal(ins.new.titulo, 'Uno');
    assert.equal(upd.new.titulo, 'Dos');
    assert.deepEqual(del.old, { id }, 'a delete carries only the primary key');
    // Nothing of the other's project leaks either way.
    await new Promise((res) => setTimeout(res, 300));
    assert.deepEqual(deTarjeta(lb.eventos, id), []);
    assert.deepEqual(deTarjeta(la.eventos, idB), []);
  });

  test('a card removed right after it was written still shows its whole story to its project only', async () => {
    const ana = personaConProyecto(e);
    const beto = personaConProyecto(e);
    const la = await escuchar(nuevo(token(e, ana.persona)));
    const lb = await escuchar(nuevo(token(e, beto.persona)));
    const ids = Array.from({ length: 5 }, () => randomUUID());
    // One session, back to back: the rows are gone before their changes can be checked.
    sql(e, ids.map((id) => `insert into public.publicaciones (id, proyecto_id, titulo) values ('${id}', '${ana.proyecto}', 'Breve');
      update public.publicaciones set titulo = 'Brevísima' where id = '${id}';
      delete from public.publicaciones where id = '${id}';`).join('\n'));
    await esperar(() => ids.every((id) => deTarjeta(la.eventos, id).length === 3), 10000, 'every change');
    for (const id of ids) assert.deepEqual(deTarjeta(la.eventos, id), ['INSERT', 'UPDATE', 'DELETE']);
    await new Promise((res) => setTimeout(res, 300));
    assert.deepEqual(lb.eventos.filter((p) => p.table === 'publicaciones'), []);
  });

  test('a row too large for a notification still arrives whole; cascaded comments report their delete', async () => {
    const ana = personaConProyecto(e);
    const ca = nuevo(token(e, ana.persona));
    const { eventos } = await escuchar(ca);
    const id = randomUUID();
    const texto = 'ñ'.repeat(9000);
    sql(e, `insert into public.publicaciones (id, proyecto_id, titulo, texto) values ('${id}', '${ana.proyecto}', 'Larga', '${texto}')`);
    await esperar(() => deTarjeta(eventos, id).length === 1, 10000, 'the large insert');
    assert.equal(eventos.find((p) => p.new?.id === id).new.texto, texto);

    const comentario = randomUUID();
    sql(e, `insert into public.publicacion_comentarios (id, publicacion_id, texto) values ('${comentario}', '${id}', 'hola')`);
    sql(e, `delete from public.publicaciones where id = '${id}'`);
    await esperar(
      () => eventos.some((p) => p.table === 'publicacion_comentarios' && p.eventType === 'DELETE' && p.old.id === comentario),
      10000, 'the cascaded comment delete');
  });

  test('a removed member still hears of their own removal; an expired token closes the channel, saying why', async () => {
    const ana = personaConProyecto(e);
    const beto = personaConProyecto(e);
    sql(e, `insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${ana.proyecto}', '${beto.persona}')`);
    const cb = nuevo(token(e, beto.persona));
    const { eventos } = await escuchar(cb);
    sql(e, `delete from public.proyecto_miembros where proyecto_id = '${ana.proyecto}' and perfil_id = '${beto.persona}'`);
    await esperar(() => eventos.some((p) => p.table === 'proyecto_miembros' && p.eventType === 'DELETE'), 10000, 'removal');

    // As the hosted service does, the channel hears why it ends and then that it is closed: its client
    // knows it hears nothing more and joins again with a fresh token.
    const corto = token(e, ana.persona, { segundos: 2 });
    const ca = nuevo(corto);
    const la = await escuchar(ca);
    await esperar(() => la.estados.includes('CLOSED'), 10000, 'the expired channel closed');
    const aviso = la.sistema.find((p) => p.status === 'error');
    assert.equal(aviso?.extension, 'system');
    assert.match(aviso?.message ?? '', /^Token has expired \d+ seconds ago$/);
    const id = randomUUID();
    sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${id}', '${ana.proyecto}', 'Tarde')`);
    await new Promise((res) => setTimeout(res, 500));
    assert.deepEqual(deTarjeta(la.eventos, id), [], 'no delivery on an expired token');
    await ca.realtime.setAuth(token(e, ana.persona));
    await ca.removeChannel(la.canal);
    const otra = await escuchar(ca);
    sql(e, `update public.publicaciones set titulo = 'Renovado' where id = '${id}'`);
    await esperar(() => deTarjeta(otra.eventos, id).includes('UPDATE'), 10000, 'delivery after joining again');
  });

  test('a removed member hears nothing more of the project: not its deletes, nor rows already gone', async () => {
    const ana = personaConProyecto(e);
    const beto = personaConProyecto(e);
    const tarjeta = randomUUID();
    sql(e, `insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${ana.proyecto}', '${beto.persona}');
      insert into public.publicaciones (id, proyecto_id, titulo) values ('${tarjeta}', '${ana.proyecto}', 'De los dos')`);
    const la = await escuchar(nuevo(token(e, ana.persona)));
    const lb = await escuchar(nuevo(token(e, beto.persona)));
    await despejar(e, [{ oyente: la, proyecto: ana.proyecto }, { oyente: lb, proyecto: ana.proyecto }]);
    sql(e, `delete from public.proyecto_miembros where proyecto_id = '${ana.proyecto}' and perfil_id = '${beto.persona}'`);
    const breve = randomUUID();
    const comentario = randomUUID();
    // The card written and removed at once is gone before it can be checked; the others are not.
    sql(e, `begin;
      insert into public.publicaciones (id, proyecto_id, titulo) values ('${breve}', '${ana.proyecto}', 'Breve');
      delete from public.publicaciones where id = '${breve}';
      commit;
      insert into public.publicacion_comentarios (id, publicacion_id, texto) values ('${comentario}', '${tarjeta}', 'sin Beto');
      update public.publicaciones set titulo = 'Solo de Ana' where id = '${tarjeta}';
      delete from public.publicaciones where id = '${tarjeta}';`);
    // Beto's own project after it: each socket gets its changes in commit order.
    const propia = randomUUID();
    sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${propia}', '${beto.proyecto}', 'De Beto')`);
    await esperar(() => deTarjeta(la.eventos, tarjeta).length === 2 && deTarjeta(lb.eventos, propia).length === 1, 10000, 'both');
    assert.deepEqual(deTarjeta(la.eventos, breve), ['INSERT', 'DELETE']);
    const deAna = lb.eventos.filter((p) => (p.new?.proyecto_id ?? p.old?.proyecto_id) === ana.proyecto || [tarjeta, breve, comentario].includes(p.new?.id ?? p.old?.id));
    assert.deepEqual(deAna.map((p) => [p.table, p.eventType]), [['proyecto_miembros', 'DELETE']], 'only the removal itself');
  });

  test('a burst for many people: each hears exactly their own changes, once each and in order', async () => {
    // Enough people that the gateway checks them in several slices, and repeated keys in one burst.
    const personas = Array.from({ length: 60 }, () => personaConProyecto(e));
    const tarjetas = personas.map(() => randomUUID());
    sql(e, personas.map((p, i) => `insert into public.publicaciones (id, proyecto_id, titulo) values ('${tarjetas[i]}', '${p.proyecto}', 'x');`).join('\n'));
    const oyentes = await Promise.all(personas.map((p) => escuchar(nuevo(token(e, p.persona)))));
    await despejar(e, personas.map((p, i) => ({ oyente: oyentes[i], proyecto: p.proyecto })));
    const largo = 'ñ'.repeat(9000);
    sql(e, personas.map((p, i) => `update public.publicaciones set titulo = 'a${i}' where id = '${tarjetas[i]}';
      update public.publicaciones set titulo = 'b${i}'${i === 7 ? `, texto = '${largo}'` : ''} where id = '${tarjetas[i]}';`).join('\n'));
    const propios = (i) => oyentes[i].eventos.filter((p) => p.table === 'publicaciones');
    await esperar(() => personas.every((_, i) => propios(i).length >= 2), 20000, 'every delivery');
    await new Promise((res) => setTimeout(res, 300));
    personas.forEach((_, i) => {
      assert.deepEqual(propios(i).map((p) => [p.new.id, p.new.titulo]), [[tarjetas[i], `a${i}`], [tarjetas[i], `b${i}`]], `person ${i}`);
    });
    assert.equal(propios(7)[1].new.texto, largo);
  });

  test('the guide channel does not hear the social tables', async () => {
    const ana = personaConProyecto(e);
    const ca = nuevo(token(e, ana.persona));
    const guia = await escuchar(ca, 'guia', ['guia_secciones', 'auditorias', 'ideas_mensajes']);
    const social = await escuchar(ca);
    sql(e, `insert into public.publicaciones (proyecto_id, titulo) values ('${ana.proyecto}', 'x')`);
    sql(e, `insert into public.auditorias (proyecto_id, titulo) values ('${ana.proyecto}', 'A')`);
    await esperar(() => guia.eventos.length === 1 && social.eventos.length >= 1, 10000, 'both channels');
    assert.equal(guia.eventos[0].table, 'auditorias');
    assert.ok(social.eventos.every((p) => p.table !== 'auditorias'));
  });
});

// The wire itself, with a bare WebSocket.
describe('realtime protocol', () => {
  const abrir = (vsn, base = e.PELMARO_PRUEBA_URL) =>
    new Promise((resolve, reject) => {
      const url = `${base.replace('http', 'ws')}/realtime/v1/websocket?apikey=${e.PELMARO_PRUEBA_CLAVE}&vsn=${vsn}`;
      const ws = new WebSocket(url);
      ws.recibidos = [];
      ws.on('message', (m) => ws.recibidos.push(JSON.parse(m.toString())));
      ws.once('close', (codigo) => (ws.codigo = codigo));
      ws.once('open', () => resolve(ws));
      ws.once('error', reject);
    });
  // The close code the socket ended with (1006 when no close frame came before the connection ended).
  const cerrado = (ws) => new Promise((resolve) => (ws.readyState === WebSocket.CLOSED ? resolve(ws.codigo) : ws.once('close', resolve)));

  test('vsn 1.0.0 objects: join echoes the bindings in order with ids, then the system event; leave closes', async () => {
    const ana = personaConProyecto(e);
    const ws = await abrir('1.0.0');
    const enlaces = [
      { event: 'INSERT', schema: 'public', table: 'publicaciones' },
      { event: '*', schema: 'public', table: 'publicacion_comentarios', filter: `publicacion_id=eq.${randomUUID()}` },
    ];
    ws.send(JSON.stringify({
      topic: 'realtime:social', event: 'phx_join', ref: '1', join_ref: '1',
      payload: { config: { broadcast: { ack: false, self: false }, presence: { key: '', enabled: false }, postgres_changes: enlaces, private: false }, access_token: token(e, ana.persona) },
    }));
    ws.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '2' }));
    await esperar(() => ws.recibidos.length >= 3);
    const [respuesta, sistema, latido] = ws.recibidos;
    assert.equal(respuesta.event, 'phx_reply');
    assert.equal(respuesta.ref, '1');
    assert.equal(respuesta.payload.status, 'ok');
    const eco = respuesta.payload.response.postgres_changes;
    assert.deepEqual(eco.map(({ id, ...resto }) => resto), enlaces);
    assert.ok(eco.every((b) => Number.isInteger(b.id)) && eco[0].id !== eco[1].id);
    assert.deepEqual(sistema.payload, { status: 'ok', extension: 'postgres_changes', message: 'Subscribed to PostgreSQL', channel: 'social' });
    assert.deepEqual([latido.event, latido.ref, latido.payload.status], ['phx_reply', '2', 'ok']);

    ws.send(JSON.stringify({ topic: 'realtime:social', event: 'phx_leave', payload: {}, ref: '3', join_ref: '1' }));
    await esperar(() => ws.recibidos.some((m) => m.event === 'phx_close'));
    sql(e, `insert into public.publicaciones (proyecto_id, titulo) values ('${ana.proyecto}', 'tras salir')`);
    await new Promise((res) => setTimeout(res, 300));
    assert.ok(!ws.recibidos.some((m) => m.event === 'postgres_changes'));
    ws.close();
  });

  test('bad joins are refused; malformed or oversized frames close only their own socket', async () => {
    const ana = personaConProyecto(e);
    const testigo = await abrir('2.0.0');
    testigo.send(JSON.stringify(['1', '1', 'realtime:social', 'phx_join', { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'publicaciones' }] }, access_token: token(e, ana.persona) }]));
    await esperar(() => testigo.recibidos.length >= 2);

    const casos = [
      ['a forged token', ['1', '1', 'realtime:x', 'phx_join', { config: {}, access_token: token(e, ana.persona).slice(0, -2) + 'xx' }]],
      ['an unknown event kind', ['2', '2', 'realtime:y', 'phx_join', { config: { postgres_changes: [{ event: 'TRUNCATE', schema: 'public' }] } }]],
      ['an unsupported filter', ['3', '3', 'realtime:z', 'phx_join', { config: { postgres_changes: [{ event: '*', schema: 'public', table: 't', filter: 'a=gt.1' }] } }]],
      ['a push to a topic never joined', [null, '4', 'realtime:nadie', 'broadcast', {}]],
    ];
    const ws = await abrir('2.0.0');
    for (const [, trama] of casos) ws.send(JSON.stringify(trama));
    await esperar(() => ws.recibidos.length >= casos.length);
    for (const [i, [que]] of casos.entries()) {
      const r = ws.recibidos.find((m) => m[1] === String(i + 1));
      assert.equal(r?.[4]?.status, 'error', que);
    }
    // Each ends with a close frame that names why, sent before the connection is shut down.
    for (const [malo, codigo] of [['{"no es": "un arreglo"}', 1007], ['no es json', 1007], ['x'.repeat(300 * 1024), 1009]]) {
      const w = await abrir('2.0.0');
      w.send(malo);
      assert.equal(await cerrado(w), codigo, malo.slice(0, 30));
    }
    // The first socket still gets its changes.
    const id = randomUUID();
    sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${id}', '${ana.proyecto}', 'sigue')`);
    await esperar(() => testigo.recibidos.some((m) => m[3] === 'postgres_changes' && m[4].data.record.id === id));
    // A close the client starts is answered with the server's close frame.
    testigo.close(1000);
    assert.equal(await cerrado(testigo), 1000);
    ws.close();
  });

  test('channels without a signed-in person get no rows and stop no one else\'s', async () => {
    const ana = personaConProyecto(e);
    const enlaces = [{ event: '*', schema: 'public', table: 'publicaciones' }];
    const casos = [
      ['only the publishable key', [{ config: { postgres_changes: enlaces } }]],
      ['no bindings', [{ config: { postgres_changes: [] } }]],
      ['a token that is not text', [{ config: { postgres_changes: enlaces }, access_token: 42 }]],
      ['the publishable key as the token', [{ config: { postgres_changes: enlaces }, access_token: e.PELMARO_PRUEBA_CLAVE }]],
      ['the publishable key sent later', [
        { config: { postgres_changes: enlaces }, access_token: token(e, ana.persona) },
        { access_token: e.PELMARO_PRUEBA_CLAVE }]],
    ];
    // Each socket also holds a signed-in channel: it hears the changes after whatever the other
    // channel of the same socket was sent, as one socket's frames keep their order.
    const sockets = [];
    for (const [, [union, despues]] of casos) {
      const ws = await abrir('2.0.0');
      ws.send(JSON.stringify(['1', '1', 'realtime:testigo', 'phx_join', { config: { postgres_changes: enlaces }, access_token: token(e, ana.persona) }]));
      ws.send(JSON.stringify(['2', '2', 'realtime:otro', 'phx_join', union]));
      if (despues) ws.send(JSON.stringify(['2', '3', 'realtime:otro', 'access_token', despues]));
      ws.send(JSON.stringify([null, '4', 'phoenix', 'heartbeat', {}]));
      await esperar(() => ws.recibidos.some((m) => m[1] === '4'));
      sockets.push(ws);
    }
    const ids = [randomUUID(), randomUUID()];
    for (const id of ids) sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${id}', '${ana.proyecto}', 'para Ana')`);
    const oidos = (ws, topic) => ws.recibidos.filter((m) => m[2] === topic && m[3] === 'postgres_changes').map((m) => m[4].data.record.id);
    await esperar(() => sockets.every((ws) => oidos(ws, 'realtime:testigo').length === 2), 10000, 'every signed-in channel');
    for (const [i, [que]] of casos.entries()) {
      assert.deepEqual(oidos(sockets[i], 'realtime:testigo'), ids, que);
      assert.deepEqual(oidos(sockets[i], 'realtime:otro'), [], que);
    }
    for (const ws of sockets) ws.close();
  });

  test('a subscriber that stops reading is dropped without holding up the others', async () => {
    const g = await gatewayPropio(e, { PELMARO_REALTIME_COLA: '300' });
    try {
      const ana = personaConProyecto(e);
      const unirse = ['1', '1', 'realtime:social', 'phx_join', { config: { postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'publicaciones' }] }, access_token: token(e, ana.persona) }];
      const [lento, rapido] = [await abrir('2.0.0', g.url), await abrir('2.0.0', g.url)];
      for (const ws of [lento, rapido]) ws.send(JSON.stringify(unirse));
      await esperar(() => lento.recibidos.length >= 2 && rapido.recibidos.length >= 2);
      lento._socket.pause();
      // Far more than the sockets' buffers hold.
      sql(e, `insert into public.publicaciones (proyecto_id, titulo, texto)
              select '${ana.proyecto}', 'lleno ' || i, repeat('x', 20000) from generate_series(1, 1000) i`);
      const cambios = () => rapido.recibidos.filter((m) => m[3] === 'postgres_changes').length;
      await esperar(() => cambios() === 1000, 30000, 'every change on the reading socket');
      // Stalled past the gateway's grace (two seconds without a completed write) before reading again.
      await new Promise((r) => setTimeout(r, 4000));
      lento._socket.resume();
      await esperar(() => lento.readyState === WebSocket.CLOSED, 10000, 'the close of the stalled socket');
      assert.ok(lento.recibidos.filter((m) => m[3] === 'postgres_changes').length < 1000);
      rapido.close();
    } finally {
      await g.parar();
    }
  });

  test('pongs answered while a long run of changes is written leave every frame whole and in order', async () => {
    const ana = personaConProyecto(e);
    const ws = await abrir('2.0.0');
    let pongs = 0;
    ws.on('pong', () => (pongs += 1));
    ws.send(JSON.stringify(['1', '1', 'realtime:social', 'phx_join', { config: { postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'publicaciones' }] }, access_token: token(e, ana.persona) }]));
    await esperar(() => ws.recibidos.length >= 2);
    const pings = setInterval(() => ws.ping(), 2);
    try {
      sql(e, `insert into public.publicaciones (proyecto_id, titulo, texto)
              select '${ana.proyecto}', 'seguida ' || i, repeat('y', 3000) from generate_series(1, 600) i`);
      const titulos = () => ws.recibidos.filter((m) => m[3] === 'postgres_changes').map((m) => m[4].data.record.titulo);
      await esperar(() => titulos().length === 600, 30000, 'every change');
      assert.deepEqual(titulos(), Array.from({ length: 600 }, (_, i) => `seguida ${i + 1}`));
    } finally {
      clearInterval(pings);
    }
    await esperar(() => pongs > 0);
    assert.equal(ws.readyState, WebSocket.OPEN);
    ws.close();
  });

  test('channels are limited per socket, per person and in bindings, with an error reply', async () => {
    const g = await gatewayPropio(e, { PELMARO_REALTIME_CANALES: '3', PELMARO_REALTIME_ENLACES: '2', PELMARO_REALTIME_CANALES_PERSONA: '4' });
    try {
      const ana = personaConProyecto(e);
      const jwt = token(e, ana.persona);
      const uno = [{ event: '*', schema: 'public', table: 'publicaciones' }];
      let ref = 0;
      const unirse = async (ws, topic, enlaces = uno, event = 'phx_join', payload = { config: { postgres_changes: enlaces }, access_token: jwt }) => {
        const r = String(++ref);
        ws.send(JSON.stringify([r, r, topic, event, payload]));
        await esperar(() => ws.recibidos.some((m) => m[1] === r && m[3] === 'phx_reply'));
        const respuesta = ws.recibidos.find((m) => m[1] === r && m[3] === 'phx_reply')[4];
        return respuesta.status === 'ok' ? 'ok' : respuesta.response.reason;
      };
      const [a, b] = [await abrir('2.0.0', g.url), await abrir('2.0.0', g.url)];
      const tres = [...uno, { event: '*', schema: 'public', table: 'auditorias' }, { event: '*', schema: 'public', table: 'guia_secciones' }];
      const pasos = [
        ['three bindings', a, 'realtime:x', tres, 'too many bindings in one channel'],
        ['first channel', a, 'realtime:1', uno, 'ok'],
        ['second', a, 'realtime:2', uno, 'ok'],
        ['third', a, 'realtime:3', uno, 'ok'],
        ['a rejoin takes no new place', a, 'realtime:3', uno, 'ok'],
        ['a fourth on the socket', a, 'realtime:4', uno, 'too many channels on this socket'],
        ['the person\'s fourth on another socket', b, 'realtime:1', uno, 'ok'],
        ['the person\'s fifth', b, 'realtime:2', uno, 'too many channels for this person'],
      ];
      for (const [que, ws, topic, enlaces, esperado] of pasos) assert.equal(await unirse(ws, topic, enlaces), esperado, que);
      // A channel left gives its place back, to the socket and to the person.
      assert.equal(await unirse(a, 'realtime:1', uno, 'phx_leave', {}), 'ok');
      assert.equal(await unirse(b, 'realtime:2'), 'ok');
      assert.equal(await unirse(a, 'realtime:4'), 'too many channels for this person');
      a.close();
      b.close();
    } finally {
      await g.parar();
    }
  });

  test('a silent socket is closed', async () => {
    const g = await gatewayPropio(e, { PELMARO_REALTIME_SILENCIO: '1' });
    try {
      const ws = new WebSocket(`${g.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${e.PELMARO_PRUEBA_CLAVE}&vsn=1.0.0`);
      await new Promise((r) => ws.once('open', r));
      await esperar(() => ws.readyState === WebSocket.CLOSED, 10000, 'the close of a silent socket');
    } finally {
      await g.parar();
    }
  });
});

test('a client reconnects after its gateway restarts and hears changes again', async () => {
  const ana = personaConProyecto(e);
  let g = await gatewayPropio(e);
  const c = cliente(g.url, e, token(e, ana.persona));
  try {
    const { eventos } = await escuchar(c);
    await g.parar();
    g = await gatewayPropio(e, {}, g.puerto);
    const id = randomUUID();
    // The insert is retried until the rejoined channel hears one.
    await esperar(async () => {
      sql(e, `insert into public.publicaciones (proyecto_id, titulo) values ('${ana.proyecto}', 'tras reinicio ${id}')`);
      await new Promise((res) => setTimeout(res, 500));
      return eventos.some((p) => p.new?.titulo === `tras reinicio ${id}`);
    }, 30000, 'a change after the restart');
  } finally {
    await c.removeAllChannels();
    await g.parar();
  }
});

// Gateways are stateless and each listens for its own subscribers: with two over one database, a burst
// reaches the subscribers of both, each change once and in commit order.
test('two gateways over one database each deliver every change of a burst once, in order', async () => {
  const ana = personaConProyecto(e);
  const g = await gatewayPropio(e);
  const clientes = [cliente(e.PELMARO_PRUEBA_URL, e, token(e, ana.persona)), cliente(g.url, e, token(e, ana.persona))];
  try {
    const oyentes = await Promise.all(clientes.map((c) => escuchar(c)));
    await despejar(e, oyentes.map((oyente) => ({ oyente, proyecto: ana.proyecto })));
    const titulos = Array.from({ length: 300 }, (_, i) => `ráfaga ${i}`);
    const fin = randomUUID();
    sql(e, `${titulos.map((t) => `insert into public.publicaciones (proyecto_id, titulo) values ('${ana.proyecto}', '${t}');`).join('\n')}
      insert into public.publicaciones (id, proyecto_id, titulo) values ('${fin}', '${ana.proyecto}', 'fin');`);
    // Each socket gets its changes in commit order: once the last is heard, any repeat would have come before it.
    await esperar(() => oyentes.every((o) => deTarjeta(o.eventos, fin).length === 1), 30000, 'the last change on both gateways');
    for (const o of oyentes) {
      assert.deepEqual(o.eventos.map((p) => p.new.titulo), [...titulos, 'fin']);
    }
  } finally {
    for (const c of clientes) await c.removeAllChannels();
    await g.parar();
  }
});
