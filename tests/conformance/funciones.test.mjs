// The function "social" through the official JS client, against a gateway of our own whose model
// is the loopback fake.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { entorno, sql, token, personaConProyecto, cliente, gatewayPropio } from './lib/comun.mjs';
import { arrancarModeloFalso } from '../support/modelo-falso.mjs';

const e = entorno();
const CLAVE = 'sk-ant-prueba-0123456789-WXYZ';
let modelo;
let g;

before(async () => {
  modelo = await arrancarModeloFalso({ clave: CLAVE });
  g = await gatewayPropio(e, { PELMARO_MODELO_URL: modelo.url, PELMARO_MODELO_ESPERA: '3' });
});
after(async () => {
  await g?.parar();
  await modelo?.cerrar();
});

// The body of a reply, 2xx or not.
async function social(c, cuerpo) {
  const { data, error } = await c.functions.invoke('social', { body: cuerpo });
  if (!error) return { ok: true, datos: data };
  return { ok: false, estado: error.context?.status, datos: await error.context?.json?.() };
}

// A project whose admin has set the fake's key, with one guide section.
async function proyectoConClave() {
  const ana = personaConProyecto(e);
  const c = cliente(g.url, e, token(e, ana.persona));
  const seccion = randomUUID();
  sql(e, `insert into public.guia_secciones (id, proyecto_id, titulo, contenido, orden)
          values ('${seccion}', '${ana.proyecto}', 'Tono', 'Hablamos de tú, con humor.', 1)`);
  const r = await social(c, { accion: 'configurar', proyecto: ana.proyecto, clave: CLAVE });
  assert.deepEqual(r, { ok: true, datos: { activo: true, clave_fin: 'WXYZ' } });
  return { ...ana, c, seccion };
}

test('configurar keeps the key encrypted, answers only its state, and only for admins', async () => {
  const { proyecto, c } = await proyectoConClave();
  // Asked of the bytes in SQL: the ciphertext may hold a newline byte, which would split a text answer in two.
  const guardada = sql(e, `select position(convert_to('prueba-0123456789', 'UTF8') in cifrada) = 0
                           from privado.claves_modelo where proyecto_id = '${proyecto}'`);
  assert.deepEqual(guardada, ['t'], 'one stored key, not in the clear');
  assert.ok(!g.log().includes(CLAVE), 'the key never reaches the log');
  assert.deepEqual((await c.rpc('estado_claude', { p: proyecto })).data, [{ activo: true, clave_fin: 'WXYZ' }]);

  const beto = personaConProyecto(e);
  sql(e, `insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${proyecto}', '${beto.persona}')`);
  const cb = cliente(g.url, e, token(e, beto.persona));
  const ajeno = personaConProyecto(e);
  const ca = cliente(g.url, e, token(e, ajeno.persona));
  for (const [que, cl] of [['a member who is not admin', cb], ['a stranger', ca]]) {
    const r = await social(cl, { accion: 'configurar', proyecto, clave: 'sk-ant-otra-clave-0000' });
    assert.equal(r.ok, false, que);
    assert.equal(r.estado, 403, que);
    assert.match(r.datos.error, /administrador/, que);
  }
  // A global admin may set it although not a member.
  sql(e, `update public.perfiles set es_admin = true where id = '${ajeno.persona}'`);
  assert.equal((await social(ca, { accion: 'configurar', proyecto, activo: false })).datos.activo, false);

  const apagada = await social(c, { accion: 'ideas', proyecto, texto: 'Ideas, por favor' });
  assert.equal(apagada.ok, false);
  assert.match(apagada.datos.error, /clave de Claude activa/);
  assert.deepEqual((await social(c, { accion: 'configurar', proyecto, activo: true })).datos, { activo: true, clave_fin: 'WXYZ' });
  assert.deepEqual((await social(c, { accion: 'configurar', proyecto, clave: null })).datos, { activo: false, clave_fin: '' });
  assert.deepEqual(sql(e, `select count(*) from privado.claves_modelo where proyecto_id = '${proyecto}'`), ['0']);
});

test('ideas stores both messages and returns the model\'s row; the call carries the key and the guide', async () => {
  const { proyecto, persona, c } = await proyectoConClave();
  const antes = modelo.peticiones.length;
  const r = await social(c, { accion: 'ideas', proyecto, texto: 'Quiero ideas para enero' });
  assert.equal(r.ok, true);
  assert.equal(r.datos.proyecto_id, proyecto);
  assert.equal(r.datos.autor_id, null);
  assert.equal(r.datos.texto, 'Aquí van dos ideas.');
  assert.deepEqual(r.datos.ideas.map((i) => i.titulo), ['Idea 1', 'Idea 2']);
  const filas = sql(e, `select coalesce(autor_id::text, '-') || '|' || texto from public.ideas_mensajes where proyecto_id = '${proyecto}' order by creado`);
  assert.deepEqual(filas, [`${persona}|Quiero ideas para enero`, '-|Aquí van dos ideas.']);

  const [peticion] = modelo.peticiones.slice(antes);
  assert.equal(peticion.cabeceras['x-api-key'], CLAVE);
  assert.equal(peticion.cabeceras['anthropic-version'], '2023-06-01');
  assert.match(peticion.cuerpo.system, /Hablamos de tú, con humor\./);
  assert.equal(peticion.cuerpo.messages.at(-1).content, 'Quiero ideas para enero');
});

test('ideas stores the question under the id it was sent with, once however often; no one else\'s id is taken', async () => {
  const { proyecto, persona, c } = await proyectoConClave();
  const filas = () => sql(e, `select id || '|' || coalesce(autor_id::text, '-') || '|' || texto from public.ideas_mensajes
                              where proyecto_id = '${proyecto}' order by creado, id`);
  const pregunta = randomUUID();
  const pedir = (id, cl = c, p = proyecto) => social(cl, { accion: 'ideas', proyecto: p, texto: 'Ideas para febrero', id });
  const antes = modelo.peticiones.length;
  const primera = await pedir(pregunta);
  assert.equal(primera.ok, true);
  // Sent again, as after an answer lost on the way: the stored answer, without asking the model again.
  assert.deepEqual(await pedir(pregunta), primera);
  assert.equal(modelo.peticiones.length - antes, 1);
  const guardadas = [`${pregunta}|${persona}|Ideas para febrero`, `${primera.datos.id}|-|Aquí van dos ideas.`];
  assert.deepEqual(filas(), guardadas);

  // Sent twice at once: each gets the one stored answer.
  const doble = randomUUID();
  const [a, b] = await Promise.all([pedir(doble), pedir(doble)]);
  assert.equal(a.ok && b.ok, true);
  assert.equal(a.datos.id, b.datos.id);
  assert.deepEqual(filas().filter((f) => !guardadas.includes(f)).map((f) => f.split('|')[0]), [doble, a.datos.id]);

  // Ids taken by another's message are refused and leave that message as it was.
  const otro = await proyectoConClave();
  const suya = randomUUID();
  assert.equal((await pedir(suya, otro.c, otro.proyecto)).ok, true);
  const companera = personaConProyecto(e);
  sql(e, `insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${proyecto}', '${companera.persona}')`);
  const cc = cliente(g.url, e, token(e, companera.persona));
  const todas = () => sql(e, `select id || '|' || proyecto_id || '|' || coalesce(autor_id::text, '-') || '|' || texto
                              from public.ideas_mensajes where proyecto_id in ('${proyecto}', '${otro.proyecto}')
                              order by id`);
  const antesDeAjenas = todas();
  const casos = [
    ['another project\'s question', c, suya, 409],
    ['the model\'s answer', c, primera.datos.id, 409],
    ['a teammate\'s question', cc, pregunta, 409],
    ['an id that is not a uuid', c, 'x', 400],
  ];
  for (const [que, cl, id, estado] of casos) {
    const r = await pedir(id, cl);
    assert.equal(r.estado, estado, que);
    assert.equal(typeof r.datos.error, 'string', que);
  }
  assert.deepEqual(todas(), antesDeAjenas);
});

test('revisar returns the review and stores it on the card; auditar writes the result', async () => {
  const { proyecto, c, seccion } = await proyectoConClave();
  const tarjeta = randomUUID();
  sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${tarjeta}', '${proyecto}', 'Mi reel')`);
  const r = await social(c, { accion: 'revisar', publicacion: tarjeta });
  assert.equal(r.ok, true);
  assert.equal(r.datos.veredicto, 'ajustar');
  assert.deepEqual(r.datos.propuesta.laminas, ['Uno', 'Dos']);
  assert.equal(r.datos.puntaje, undefined, 'keys outside the record are not kept');
  assert.match(r.datos.fecha, /^\d{4}-\d\d-\d\dT/);
  const guardada = JSON.parse(sql(e, `select revision_claude from public.publicaciones where id = '${tarjeta}'`)[0]);
  assert.deepEqual(guardada, r.datos);

  const auditoria = randomUUID();
  sql(e, `insert into public.auditorias (id, proyecto_id, titulo, datos) values ('${auditoria}', '${proyecto}', 'Enero', 'Reels: 10k')`);
  const a = await social(c, { accion: 'auditar', auditoria });
  assert.deepEqual(a, { ok: true, datos: { estado: 'lista' } });
  const [estado, resultado] = sql(e, `select estado from public.auditorias where id = '${auditoria}';
                                      select resultado from public.auditorias where id = '${auditoria}'`);
  assert.equal(estado, 'lista');
  const cambios = JSON.parse(resultado).cambios_guia;
  assert.deepEqual(cambios.map((x) => [x.seccion_id, x.aplicado]), [[seccion, undefined], [undefined, undefined]]);
});

test('a bad model answer becomes a Spanish error and writes nothing half-way', async () => {
  const { proyecto, c } = await proyectoConClave();
  const casos = [
    ['text that is not JSON', '#roto', 502, /formato inesperado/],
    ['JSON of the wrong shape', '#malformado', 502, /formato inesperado/],
    ['a server error', '#error', 502, /no respondió/],
    ['an overloaded model', '#saturado', 503, /saturado/],
    ['a time-out', '#lento', 504, /tardó demasiado/],
  ];
  for (const [que, marca, estado, texto] of casos) {
    const tarjeta = randomUUID();
    sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${tarjeta}', '${proyecto}', 'Tarjeta ${marca}')`);
    const r = await social(c, { accion: 'revisar', publicacion: tarjeta });
    assert.equal(r.ok, false, que);
    assert.equal(r.estado, estado, que);
    assert.match(r.datos.error, texto, que);
    assert.deepEqual(sql(e, `select revision_claude is null from public.publicaciones where id = '${tarjeta}'`), ['t'], que);
  }
  const auditoria = randomUUID();
  sql(e, `insert into public.auditorias (id, proyecto_id, titulo, datos) values ('${auditoria}', '${proyecto}', 'Mal', '#malformado')`);
  // The audit keeps the failure as its state; the request itself succeeded, so no client shows it twice.
  const a = await social(c, { accion: 'auditar', auditoria });
  assert.deepEqual(a, { ok: true, datos: { estado: 'error' } });
  assert.deepEqual(sql(e, `select estado || '|' || error || '|' || (resultado is null) from public.auditorias where id = '${auditoria}'`),
    ['error|Claude respondió en un formato inesperado. Intenta de nuevo.|true']);
  const mensajes = sql(e, `select count(*) from public.ideas_mensajes where proyecto_id = '${proyecto}'`);
  const ideas = await social(c, { accion: 'ideas', proyecto, texto: 'algo #malformado' });
  assert.equal(ideas.ok, false);
  assert.deepEqual(sql(e, `select count(*) from public.ideas_mensajes where proyecto_id = '${proyecto}'`), mensajes);
});

test('only members use the model; bad requests are refused; a long call blocks nobody else', async () => {
  const { proyecto, c } = await proyectoConClave();
  const ajeno = personaConProyecto(e);
  const ca = cliente(g.url, e, token(e, ajeno.persona));
  const anonimo = cliente(g.url, e, e.PELMARO_PRUEBA_CLAVE);
  const tarjeta = randomUUID();
  sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${tarjeta}', '${proyecto}', 'x')`);
  const casos = [
    ['ideas of a project not one\'s own', ca, { accion: 'ideas', proyecto, texto: 'hola' }, 403],
    ['review of a card not one\'s own', ca, { accion: 'revisar', publicacion: tarjeta }, 404],
    ['no session', anonimo, { accion: 'revisar', publicacion: tarjeta }, 401],
    ['an unknown action', c, { accion: 'borrar', proyecto }, 400],
    ['an id that is not a uuid', c, { accion: 'revisar', publicacion: "x' or 1=1" }, 400],
    ['an empty request', c, { accion: 'ideas', proyecto, texto: '' }, 400],
  ];
  for (const [que, cl, cuerpo, estado] of casos) {
    const r = await social(cl, cuerpo);
    assert.equal(r.estado, estado, que);
    assert.equal(typeof r.datos.error, 'string', que);
  }

  const lenta = randomUUID();
  sql(e, `insert into public.publicaciones (id, proyecto_id, titulo) values ('${lenta}', '${proyecto}', '#lento')`);
  const orden = [];
  const largo = social(c, { accion: 'revisar', publicacion: lenta }).then(() => orden.push('modelo'));
  await new Promise((r) => setTimeout(r, 200));
  const rapido = c.from('proyectos').select('id').then(() => orden.push('rest'));
  await Promise.all([largo, rapido]);
  assert.deepEqual(orden, ['rest', 'modelo']);
});

test('notifications reach the people concerned as their preferences say, never the one who acted', async () => {
  const { proyecto, persona: ana, c } = await proyectoConClave();
  const beto = personaConProyecto(e, { avisos: { correo: true, correo_comentarios: false, push_asignaciones: false } });
  const carla = personaConProyecto(e);
  for (const p of [beto, carla]) {
    sql(e, `insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('${proyecto}', '${p.persona}')`);
  }
  const cb = cliente(g.url, e, token(e, beto.persona));
  const tarjeta = randomUUID();
  const pasos = [
    () => c.from('publicaciones').insert({ id: tarjeta, proyecto_id: proyecto, titulo: 'Reel de enero', responsable_id: beto.persona, revisor_id: carla.persona }),
    () => c.from('publicaciones').update({ estado: 'revision' }).eq('id', tarjeta),
    () => c.from('publicacion_comentarios').insert({ id: randomUUID(), publicacion_id: tarjeta, texto: 'Cambia el gancho', tipo: 'cambio', resuelto: false }),
    () => cb.from('publicaciones').update({ estado: 'aprobado' }).eq('id', tarjeta),
    () => social(c, { accion: 'revisar', publicacion: tarjeta }),
  ];
  for (const paso of pasos) {
    const r = await paso();
    assert.ok(!r.error && r.ok !== false, JSON.stringify(r.error ?? r.datos));
  }
  const push = sql(e, `select p.nombre || ':' || a.tipo from privado.avisos_push a join public.perfiles p on p.id = a.perfil
                       where a.publicacion = '${tarjeta}'`).sort();
  const nombre = (p) => sql(e, `select nombre from public.perfiles where id = '${p}'`)[0];
  const [nAna, nBeto, nCarla] = [ana, beto.persona, carla.persona].map(nombre);
  assert.deepEqual(push, [
    `${nCarla}:revision`, // the card reached review
    `${nBeto}:comentarios`, `${nCarla}:comentarios`, // Ana's change request
    `${nAna}:aprobadas`, // Beto approved; Beto is not told of it
    `${nBeto}:comentarios`, `${nCarla}:comentarios`, // the model's review Ana asked for
  ].sort());
  const correos = sql(e, `select para || ' | ' || asunto from privado.correos where para in ('${beto.correo}', '${carla.correo}', '${sql(e, `select correo from public.perfiles where id = '${ana}'`)[0]}') order by id`);
  assert.deepEqual(correos, [`${beto.correo} | Te toca «Reel de enero»`]);
});
