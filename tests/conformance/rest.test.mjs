// The table interface as the official JS client uses it: reads with filters, order, limit and single,
// inserts, upserts that merge, updates, deletes and procedures, under row-level security.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { entorno as ajustes, consulta, token as firmar, cliente as clienteDe } from './lib/comun.mjs';

const entorno = ajustes();
const sql = (texto) => consulta(entorno, texto);
const token = (sub, opciones) => firmar(entorno, sub, { segundos: 600, ...opciones });
const cliente = (jwt) => clienteDe(entorno.PELMARO_PRUEBA_URL, entorno, jwt);

// Two people, each only in their own project.
const ana = randomUUID();
const beto = randomUUID();
const proyectoAna = randomUUID();
const proyectoBeto = randomUUID();
let comoAna;
let comoBeto;

before(() => {
  const marca = ana.slice(0, 8);
  sql(`insert into auth.users (id, email, raw_user_meta_data, email_confirmed_at) values
       ('${ana}', 'ana-${marca}@prueba.test', '{"nombre":"Ana"}', now()),
       ('${beto}', 'beto-${marca}@prueba.test', '{"nombre":"Beto"}', now())`);
  comoAna = cliente(token(ana));
  comoBeto = cliente(token(beto));
});

test('a project upsert makes the member, and reads filter, order and limit', async () => {
  for (const [c, id, nombre, orden] of [
    [comoAna, proyectoAna, 'Proyecto de Ana', 2],
    [comoBeto, proyectoBeto, 'Proyecto de Beto', 1],
  ]) {
    const { error, status } = await c.from('proyectos').upsert({ id, nombre, simbolo: 'star', color: 'azul', orden, archivado: false });
    assert.equal(error, null);
    assert.equal(status, 201);
  }
  const { data: proyectos, error } = await comoAna.from('proyectos').select('*').order('orden');
  assert.equal(error, null);
  assert.deepEqual(proyectos.map((p) => p.id), [proyectoAna], 'row-level security hides the other project');
  assert.deepEqual(proyectos[0].redes, ['instagram', 'facebook', 'tiktok'], 'unsent columns take their defaults');

  const { data: miembros } = await comoAna.from('proyecto_miembros').select('proyecto_id,perfil_id,rol');
  assert.deepEqual(miembros, [{ proyecto_id: proyectoAna, perfil_id: ana, rol: 'admin' }]);
});

test('cards: insert, filtered reads, single and merge upsert', async () => {
  const ids = [randomUUID(), randomUUID(), randomUUID()];
  const filas = ids.map((id, i) => ({ id, proyecto_id: proyectoAna, titulo: `T${i}`, orden: 10 - i, redes: ['instagram'], pilar: i === 2 ? 'educar' : '' }));
  delete filas[1].orden; // rows with different keys: a key a row leaves out is null in that row
  const ins = await comoAna.from('publicaciones').insert(filas);
  assert.equal(ins.error, null);
  assert.equal(ins.status, 201);
  assert.equal(ins.data, null, 'minimal return has no body');

  const casos = [
    ['eq', (q) => q.eq('id', ids[0]), [ids[0]]],
    ['neq', (q) => q.neq('id', ids[0]).in('id', ids).order('titulo'), [ids[1], ids[2]]],
    ['in', (q) => q.in('id', [ids[0], ids[2]]).order('titulo'), [ids[0], ids[2]]],
    ['is null', (q) => q.in('id', ids).is('orden', null), [ids[1]]],
    ['order nulls first', (q) => q.in('id', ids).order('orden', { ascending: true, nullsFirst: true }), [ids[1], ids[2], ids[0]]],
    ['order desc with limit', (q) => q.in('id', ids).order('orden', { ascending: false }).limit(1), [ids[1]]],
    ['order desc nulls last', (q) => q.in('id', ids).order('orden', { ascending: false, nullsFirst: false }), [ids[0], ids[2], ids[1]]],
    ['two orders', (q) => q.in('id', ids).order('pilar', { ascending: false }).order('titulo'), [ids[2], ids[0], ids[1]]],
  ];
  for (const [nombre, filtro, esperados] of casos) {
    const { data, error } = await filtro(comoAna.from('publicaciones').select('id, orden, pilar'));
    assert.equal(error, null, nombre);
    assert.deepEqual(data.map((f) => f.id), esperados, nombre);
  }

  const una = await comoAna.from('publicaciones').select('titulo,redes').eq('id', ids[0]).single();
  assert.deepEqual(una.data, { titulo: 'T0', redes: ['instagram'] });
  const ninguna = await comoBeto.from('publicaciones').select('*').eq('id', ids[0]).single();
  assert.equal(ninguna.status, 406);
  assert.equal(ninguna.error.code, 'PGRST116');
  const quizas = await comoBeto.from('publicaciones').select('*').eq('id', ids[0]).maybeSingle();
  assert.equal(quizas.error, null);
  assert.equal(quizas.data, null);

  const cuenta = await comoAna.from('publicaciones').select('*', { count: 'exact', head: true }).eq('proyecto_id', proyectoAna);
  assert.equal(cuenta.error, null);
  assert.equal(cuenta.count, 3);

  // A column the backend keeps (the model's review) survives an upsert that does not send it.
  sql(`update public.publicaciones set revision_claude = '{"nota": 1}' where id = '${ids[0]}'`);
  const up = await comoAna.from('publicaciones').upsert({ id: ids[0], proyecto_id: proyectoAna, titulo: 'T0 nuevo', redes: ['x'] });
  assert.equal(up.error, null);
  const tras = await comoAna.from('publicaciones').select('titulo,redes,revision_claude,pilar').eq('id', ids[0]).single();
  assert.deepEqual(tras.data, { titulo: 'T0 nuevo', redes: ['x'], revision_claude: { nota: 1 }, pilar: '' });

  const ignorada = await comoAna.from('publicaciones').upsert({ id: ids[0], proyecto_id: proyectoAna, titulo: 'no' }, { ignoreDuplicates: true });
  assert.equal(ignorada.error, null);
  assert.equal(sql(`select titulo from public.publicaciones where id = '${ids[0]}'`), 'T0 nuevo');
});

test('update and delete by id, with and without returned rows', async () => {
  const id = randomUUID();
  await comoAna.from('publicaciones').insert({ id, proyecto_id: proyectoAna, titulo: 'Borrador' });
  const act = await comoAna.from('publicaciones').update({ estado: 'editando', titulo: 'Listo' }).eq('id', id);
  assert.equal(act.error, null);
  assert.equal(act.status, 204);
  const conFilas = await comoAna.from('publicaciones').update({ pilar: 'p' }).eq('id', id).select('id,estado,titulo,pilar');
  assert.deepEqual(conFilas.data, [{ id, estado: 'editando', titulo: 'Listo', pilar: 'p' }]);

  const ajeno = await comoBeto.from('publicaciones').update({ titulo: 'robado' }).eq('id', id);
  assert.equal(ajeno.error, null, 'rows hidden by row-level security are simply not matched');
  assert.equal(sql(`select titulo from public.publicaciones where id = '${id}'`), 'Listo');

  const sinFiltro = await comoAna.from('publicaciones').delete();
  assert.equal(sinFiltro.status, 400);
  assert.match(sinFiltro.error.message, /WHERE/);

  const borrado = await comoAna.from('publicaciones').delete().in('id', [id]);
  assert.equal(borrado.error, null);
  assert.equal(sql(`select count(*) from public.publicaciones where id = '${id}'`), '0');
});

test('row-level security refusals keep the database text', async () => {
  const { error, status } = await comoBeto.from('publicaciones').insert({ proyecto_id: proyectoAna, titulo: 'intruso' });
  assert.equal(status, 403);
  assert.equal(error.code, '42501');
  assert.match(error.message, /row-level security/);

  const anon = await cliente(null).from('proyectos').select('*');
  assert.equal(anon.status, 401);
  assert.match(anon.error.message, /permission denied/);
});

test('procedures with named arguments', async () => {
  const estado = await comoAna.rpc('estado_claude', { p: proyectoAna });
  assert.equal(estado.error, null);
  assert.ok(Array.isArray(estado.data));

  const reg = await comoAna.rpc('registrar_dispositivo', { token: `tok-${ana}`, plataforma: 'macos', entorno: 'production' });
  assert.equal(reg.error, null);
  assert.equal(sql(`select count(*) from privado.dispositivos where perfil_id = '${ana}'`), '1');
  const quitar = await comoAna.rpc('quitar_dispositivo', { token: `tok-${ana}` });
  assert.equal(quitar.error, null);
  assert.equal(sql(`select count(*) from privado.dispositivos where perfil_id = '${ana}'`), '0');

  const falta = await comoAna.rpc('no_existe', { a: 1 });
  assert.equal(falta.status, 404);
  assert.equal(falta.error.code, 'PGRST202');

  // Nothing of the crypto extension is callable, and an empty argument name is a bad request.
  const anonimo = cliente(null);
  const casos = [
    ['random bytes', 'gen_random_bytes', { '': 4 }, 400],
    ['a digest', 'digest', { '': 'x' }, 400],
    ['a uuid of the extension', 'gen_random_uuid', {}, 404],
  ];
  for (const [que, funcion, args, estado] of casos) {
    for (const c of [anonimo, comoAna]) {
      assert.equal((await c.rpc(funcion, args)).status, estado, que);
    }
  }
});

test('tokens that fail verification are refused, never read as anon', async () => {
  const casos = [
    ['expired', token(ana, { exp: Math.floor(Date.now() / 1000) - 5 })],
    ['wrong audience', token(ana, { aud: 'otro' })],
    ['wrong secret', token(ana, { secreto: 'x'.repeat(64) })],
  ];
  for (const [nombre, jwt] of casos) {
    const { status } = await cliente(jwt).from('proyectos').select('id');
    assert.equal(status, 401, nombre);
  }
});

test('team, comments, profile and guide writes the app makes', async () => {
  // Invitations: insert by three granted columns, then cancel by id.
  const inv = await comoAna.from('invitaciones').insert({ correo: `nuevo-${ana.slice(0, 8)}@prueba.test`, proyecto_id: proyectoAna, rol: 'editor' });
  assert.equal(inv.error, null);
  const { data: invitaciones } = await comoAna.from('invitaciones').select('id,correo,proyecto_id,rol').eq('proyecto_id', proyectoAna);
  assert.equal(invitaciones.length, 1);
  assert.equal((await comoAna.from('invitaciones').delete().eq('id', invitaciones[0].id)).error, null);

  // Comments: insert, resolve (the one updatable column), delete.
  const card = randomUUID();
  const comentario = randomUUID();
  await comoAna.from('publicaciones').insert({ id: card, proyecto_id: proyectoAna, titulo: 'Con comentarios' });
  assert.equal((await comoAna.from('publicacion_comentarios').insert({ id: comentario, publicacion_id: card, autor_id: ana, texto: 'Hola', tipo: 'cambio' })).error, null);
  assert.equal((await comoAna.from('publicacion_comentarios').update({ resuelto: true }).eq('id', comentario)).error, null);
  const leido = await comoAna.from('publicacion_comentarios').select('resuelto,tipo').eq('id', comentario).single();
  assert.deepEqual(leido.data, { resuelto: true, tipo: 'cambio' });
  assert.equal((await comoAna.from('publicacion_comentarios').delete().eq('id', comentario)).error, null);

  // Own profile: preferences read as one row, written whole; the name written with the row back.
  assert.equal((await comoAna.from('perfiles').update({ avisos: { correo: true, push: false } }).eq('id', ana)).error, null);
  const avisos = await comoAna.from('perfiles').select('avisos').eq('id', ana).single();
  assert.deepEqual(avisos.data, { avisos: { correo: true, push: false } });
  const nombre = await comoAna.from('perfiles').update({ nombre: 'Ana María' }).eq('id', ana).select();
  assert.equal(nombre.error, null);
  assert.equal(nombre.data[0].nombre, 'Ana María');
  assert.equal((await comoAna.from('perfiles').update({ foto: null }).eq('id', ana)).error, null);

  // Guide and audits: upserts; the audit's backend-owned columns survive a save that leaves them out.
  const seccion = randomUUID();
  const auditoria = randomUUID();
  assert.equal((await comoAna.from('guia_secciones').upsert({ id: seccion, proyecto_id: proyectoAna, titulo: 'Tono', contenido: '# Tono', orden: 1 })).error, null);
  assert.equal((await comoAna.from('auditorias').upsert({ id: auditoria, proyecto_id: proyectoAna, titulo: 'Marzo', desde: '2026-03-01', hasta: null, datos: 'x' })).error, null);
  sql(`update public.auditorias set estado = 'lista', resultado = '{"ok": true}' where id = '${auditoria}'`);
  assert.equal((await comoAna.from('auditorias').upsert({ id: auditoria, proyecto_id: proyectoAna, titulo: 'Marzo 2', desde: '2026-03-01', hasta: '2026-03-31', datos: 'y' })).error, null);
  const aud = await comoAna.from('auditorias').select('titulo,hasta,estado,resultado').eq('id', auditoria).single();
  assert.deepEqual(aud.data, { titulo: 'Marzo 2', hasta: '2026-03-31', estado: 'lista', resultado: { ok: true } });

  // Idea messages: the earliest ones by creation time, with a limit.
  for (const texto of ['uno', 'dos', 'tres']) {
    assert.equal((await comoAna.from('ideas_mensajes').insert({ id: randomUUID(), proyecto_id: proyectoAna, autor_id: ana, texto, ideas: [] })).error, null);
  }
  const ideas = await comoAna.from('ideas_mensajes').select('texto').order('creado', { ascending: true }).limit(2);
  assert.deepEqual(ideas.data.map((m) => m.texto), ['uno', 'dos']);

  // Leaving a project: a delete filtered by both key columns.
  sql(`insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${proyectoAna}', '${beto}')`);
  assert.equal((await comoAna.from('proyecto_miembros').delete().eq('proyecto_id', proyectoAna).eq('perfil_id', beto)).error, null);
  assert.equal(sql(`select count(*) from public.proyecto_miembros where perfil_id = '${beto}' and proyecto_id = '${proyectoAna}'`), '0');
});
