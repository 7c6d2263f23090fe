// Change channels across a restart of PostgreSQL, through the official JS client, on a backend of the test's own
// (the fixture's is shared by every suite).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { entorno, sql, token, personaConProyecto, cliente, backendPropio, esperar } from './lib/comun.mjs';

const e = entorno();

// A write committed while the gateway cannot listen (PostgreSQL restarted, the gateway not yet connected again)
// is notified to nobody. Every channel errs once the gateway listens again and the client joins it anew; a
// client that loads at each subscription, as the application does, then has that write.
test('a change committed while PostgreSQL restarts reaches the client through the rejoin it is told to make', async () => {
  const b = backendPropio(e);
  const ana = personaConProyecto(b.e);
  const c = cliente(b.e.PELMARO_PRUEBA_URL, b.e, token(b.e, ana.persona));
  try {
    const estados = [];
    const titulos = new Set();
    const fallos = [];
    let cargas = 0;
    const canal = c.channel('social');
    canal.on('postgres_changes', { event: '*', schema: 'public', table: 'publicaciones' }, (p) => titulos.add(p.new?.titulo));
    canal.subscribe(async (estado) => {
      estados.push(estado);
      if (estado !== 'SUBSCRIBED') return;
      const { data, error } = await c.from('publicaciones').select('titulo');
      if (error) fallos.push(error);
      for (const f of data ?? []) titulos.add(f.titulo);
      cargas += 1;
    });
    await esperar(() => cargas === 1, 10000, 'the first load');
    const alta = (titulo) => `insert into public.publicaciones (proyecto_id, titulo) values ('${ana.proyecto}', '${titulo}')`;
    sql(b.e, alta('antes'));
    await esperar(() => titulos.has('antes'), 10000, 'the change before the restart');

    b.reiniciarBd(alta('entretanto'));
    await esperar(() => cargas === 2, 30000, 'the load after the rejoin');
    assert.deepEqual(fallos, []);
    assert.ok(titulos.has('entretanto'));
    assert.deepEqual(estados, ['SUBSCRIBED', 'CHANNEL_ERROR', 'SUBSCRIBED']);

    sql(b.e, alta('después'));
    await esperar(() => titulos.has('después'), 10000, 'a change after the rejoin');
  } finally {
    await c.removeAllChannels();
    b.parar();
  }
});
