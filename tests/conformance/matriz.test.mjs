// Who may read, insert, update and delete what in the nine tables, through the official client and the
// gateway: each case runs on a freshly seeded project P, once per kind of person.
//   si = it worked on the row, no = the row was out of reach (nothing touched), denegado = refused
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { entorno as ajustes, consulta, token, cliente as clienteDe } from './lib/comun.mjs';

const entorno = ajustes();
const sql = (texto) => consulta(entorno, texto);
const cliente = (persona) => clienteDe(entorno.PELMARO_PRUEBA_URL, entorno, persona && token(entorno, persona));

const gente = { admin: randomUUID(), miembro: randomUUID(), ajeno: randomUUID(), global: randomUUID() };
const clientes = {};

before(() => {
  const marca = gente.admin.slice(0, 8);
  sql(`insert into auth.users (id, email, email_confirmed_at) values
       ${Object.entries(gente).map(([quien, id]) => `('${id}', '${quien}-${marca}@prueba.test', now())`).join(',')};
       update public.perfiles set es_admin = true where id = '${gente.global}';
       insert into public.proyectos (id, nombre) values ('${gente.ajeno}', 'Q');
       insert into public.proyecto_miembros (proyecto_id, perfil_id, rol) values ('${gente.ajeno}', '${gente.ajeno}', 'admin')`);
  for (const quien of Object.keys(gente)) clientes[quien] = cliente(gente[quien]);
  clientes.anonimo = cliente(null);
});

// Projects P, one per attempt, each with one row in every table; admin administers them, miembro edits.
function sembrar(cuantos) {
  const mundos = Array.from({ length: cuantos }, () => ({
    p: randomUUID(), pub: randomUUID(), com: randomUUID(), sec: randomUUID(), aud: randomUUID(), msj: randomUUID(), inv: randomUUID(),
  }));
  sql(mundos.map((f) => `insert into public.proyectos (id, nombre) values ('${f.p}', 'P');
       insert into public.proyecto_miembros (proyecto_id, perfil_id, rol) values
         ('${f.p}', '${gente.admin}', 'admin'), ('${f.p}', '${gente.miembro}', 'editor');
       insert into public.publicaciones (id, proyecto_id, titulo) values ('${f.pub}', '${f.p}', 'Tarjeta');
       insert into public.publicacion_comentarios (id, publicacion_id, texto) values ('${f.com}', '${f.pub}', 'Hola');
       insert into public.guia_secciones (id, proyecto_id, titulo) values ('${f.sec}', '${f.p}', 'Tono');
       insert into public.auditorias (id, proyecto_id, titulo) values ('${f.aud}', '${f.p}', 'Marzo');
       insert into public.ideas_mensajes (id, proyecto_id, texto) values ('${f.msj}', '${f.p}', 'Ideas');
       insert into public.invitaciones (id, correo, proyecto_id) values ('${f.inv}', 'pendiente-${f.inv}@prueba.test', '${f.p}');`).join('\n'));
  return mundos;
}

const existe = (tabla, donde) => `select exists (select 1 from public.${tabla} where ${donde})`;
const falta = (tabla, donde) => `select not exists (select 1 from public.${tabla} where ${donde})`;

// Per table and operation: the request, and for writes the query that tells whether it took effect.
const casos = [
  ['proyectos', 'leer', (c, f) => c.from('proyectos').select('id').eq('id', f.p), null, 'si si no denegado si'],
  ['proyectos', 'insertar', (c, f) => c.from('proyectos').insert({ id: f.pub, nombre: 'Nuevo' }), (f) => existe('proyectos', `id = '${f.pub}'`), 'si si si denegado si'],
  ['proyectos', 'cambiar', (c, f) => c.from('proyectos').update({ nombre: 'Otro' }).eq('id', f.p), (f) => existe('proyectos', `nombre = 'Otro' and id = '${f.p}'`), 'no si no denegado si'],
  ['proyectos', 'borrar', (c, f) => c.from('proyectos').delete().eq('id', f.p), (f) => falta('proyectos', `id = '${f.p}'`), 'no si no denegado si'],

  ['publicaciones', 'leer', (c, f) => c.from('publicaciones').select('id').eq('id', f.pub), null, 'si si no denegado si'],
  ['publicaciones', 'insertar', (c, f) => c.from('publicaciones').insert({ id: f.com, proyecto_id: f.p, titulo: 'Nueva' }), (f) => existe('publicaciones', `id = '${f.com}'`), 'si si denegado denegado si'],
  ['publicaciones', 'cambiar', (c, f) => c.from('publicaciones').update({ titulo: 'Otra' }).eq('id', f.pub), (f) => existe('publicaciones', `titulo = 'Otra' and id = '${f.pub}'`), 'si si no denegado si'],
  ['publicaciones', 'borrar', (c, f) => c.from('publicaciones').delete().eq('id', f.pub), (f) => falta('publicaciones', `id = '${f.pub}'`), 'si si no denegado si'],

  ['publicacion_comentarios', 'leer', (c, f) => c.from('publicacion_comentarios').select('id').eq('id', f.com), null, 'si si no denegado si'],
  ['publicacion_comentarios', 'insertar', (c, f) => c.from('publicacion_comentarios').insert({ id: f.sec, publicacion_id: f.pub, texto: 'Otro', tipo: 'cambio' }), (f) => existe('publicacion_comentarios', `id = '${f.sec}'`), 'si si denegado denegado si'],
  ['publicacion_comentarios', 'cambiar', (c, f) => c.from('publicacion_comentarios').update({ resuelto: true }).eq('id', f.com), (f) => existe('publicacion_comentarios', `resuelto and id = '${f.com}'`), 'si si no denegado si'],
  ['publicacion_comentarios', 'borrar', (c, f) => c.from('publicacion_comentarios').delete().eq('id', f.com), (f) => falta('publicacion_comentarios', `id = '${f.com}'`), 'si si no denegado si'],

  ['proyecto_miembros', 'leer', (c, f) => c.from('proyecto_miembros').select('perfil_id').eq('proyecto_id', f.p).eq('perfil_id', gente.miembro), null, 'si si no denegado si'],
  ['proyecto_miembros', 'insertar', (c, f) => c.from('proyecto_miembros').insert({ proyecto_id: f.p, perfil_id: gente.ajeno, rol: 'admin' }), (f) => existe('proyecto_miembros', `proyecto_id = '${f.p}' and perfil_id = '${gente.ajeno}'`), 'denegado denegado denegado denegado denegado'],
  ['proyecto_miembros', 'cambiar', (c, f) => c.from('proyecto_miembros').update({ rol: 'admin' }).eq('proyecto_id', f.p).eq('perfil_id', gente.miembro), (f) => existe('proyecto_miembros', `proyecto_id = '${f.p}' and perfil_id = '${gente.miembro}' and rol = 'admin'`), 'denegado denegado denegado denegado denegado'],
  ['proyecto_miembros', 'borrar', (c, f) => c.from('proyecto_miembros').delete().eq('proyecto_id', f.p).eq('perfil_id', gente.miembro), (f) => falta('proyecto_miembros', `proyecto_id = '${f.p}' and perfil_id = '${gente.miembro}'`), 'no si no denegado si'],

  // The profile aimed at is the member's own.
  ['perfiles', 'leer', (c) => c.from('perfiles').select('id').eq('id', gente.miembro), null, 'si si no denegado si'],
  ['perfiles', 'insertar', (c, f) => c.from('perfiles').insert({ id: f.p, nombre: 'x', correo: 'x' }), (f) => existe('perfiles', `id = '${f.p}'`), 'denegado denegado denegado denegado denegado'],
  ['perfiles', 'cambiar', (c, f) => c.from('perfiles').update({ nombre: `Otro ${f.p}` }).eq('id', gente.miembro), (f) => existe('perfiles', `nombre = 'Otro ${f.p}'`), 'si no no denegado no'],
  ['perfiles', 'borrar', (c) => c.from('perfiles').delete().eq('id', gente.miembro), () => falta('perfiles', `id = '${gente.miembro}'`), 'denegado denegado denegado denegado denegado'],

  ['invitaciones', 'leer', (c, f) => c.from('invitaciones').select('id').eq('id', f.inv), null, 'si si no denegado si'],
  ['invitaciones', 'insertar', (c, f) => c.from('invitaciones').insert({ correo: `otra-${f.p}@prueba.test`, proyecto_id: f.p, rol: 'editor' }), (f) => existe('invitaciones', `correo = 'otra-${f.p}@prueba.test'`), 'denegado si denegado denegado si'],
  ['invitaciones', 'cambiar', (c, f) => c.from('invitaciones').update({ rol: 'admin' }).eq('id', f.inv), (f) => existe('invitaciones', `rol = 'admin' and id = '${f.inv}'`), 'denegado denegado denegado denegado denegado'],
  ['invitaciones', 'borrar', (c, f) => c.from('invitaciones').delete().eq('id', f.inv), (f) => falta('invitaciones', `id = '${f.inv}'`), 'no si no denegado si'],

  ['guia_secciones', 'leer', (c, f) => c.from('guia_secciones').select('id').eq('id', f.sec), null, 'si si no denegado si'],
  ['guia_secciones', 'insertar', (c, f) => c.from('guia_secciones').upsert({ id: f.aud, proyecto_id: f.p, titulo: 'Nueva', contenido: '', orden: 1 }), (f) => existe('guia_secciones', `id = '${f.aud}'`), 'si si denegado denegado si'],
  ['guia_secciones', 'cambiar', (c, f) => c.from('guia_secciones').update({ contenido: 'Otro' }).eq('id', f.sec), (f) => existe('guia_secciones', `contenido = 'Otro' and id = '${f.sec}'`), 'si si no denegado si'],
  ['guia_secciones', 'borrar', (c, f) => c.from('guia_secciones').delete().eq('id', f.sec), (f) => falta('guia_secciones', `id = '${f.sec}'`), 'si si no denegado si'],

  ['auditorias', 'leer', (c, f) => c.from('auditorias').select('id').eq('id', f.aud), null, 'si si no denegado si'],
  ['auditorias', 'insertar', (c, f) => c.from('auditorias').upsert({ id: f.msj, proyecto_id: f.p, titulo: 'Abril', datos: '' }), (f) => existe('auditorias', `id = '${f.msj}'`), 'si si denegado denegado si'],
  ['auditorias', 'cambiar', (c, f) => c.from('auditorias').update({ datos: 'alcance 20' }).eq('id', f.aud), (f) => existe('auditorias', `datos = 'alcance 20' and id = '${f.aud}'`), 'si si no denegado si'],
  ['auditorias', 'borrar', (c, f) => c.from('auditorias').delete().eq('id', f.aud), (f) => falta('auditorias', `id = '${f.aud}'`), 'si si no denegado si'],

  ['ideas_mensajes', 'leer', (c, f) => c.from('ideas_mensajes').select('id').eq('id', f.msj), null, 'si si no denegado si'],
  ['ideas_mensajes', 'insertar', (c, f) => c.from('ideas_mensajes').insert({ id: f.inv, proyecto_id: f.p, texto: 'Más', ideas: [] }), (f) => existe('ideas_mensajes', `id = '${f.inv}'`), 'si si denegado denegado si'],
  ['ideas_mensajes', 'cambiar', (c, f) => c.from('ideas_mensajes').update({ texto: 'Otro' }).eq('id', f.msj), (f) => existe('ideas_mensajes', `texto = 'Otro' and id = '${f.msj}'`), 'denegado denegado denegado denegado denegado'],
  ['ideas_mensajes', 'borrar', (c, f) => c.from('ideas_mensajes').delete().eq('proyecto_id', f.p), (f) => falta('ideas_mensajes', `id = '${f.msj}'`), 'si si no denegado si'],
];

const ACTORES = ['miembro', 'admin', 'ajeno', 'anonimo', 'global'];

for (const [tabla, operacion, pedir, efecto, esperados] of casos) {
  test(`${operacion} ${tabla}`, async () => {
    const esperado = Object.fromEntries(esperados.split(' ').map((e, i) => [ACTORES[i], e]));
    const mundos = sembrar(ACTORES.length);
    const respuestas = await Promise.all(ACTORES.map((actor, i) => pedir(clientes[actor], mundos[i])));
    const efectos = efecto ? sql(`select concat_ws(' ', ${mundos.map((f) => `(${efecto(f)})`).join(', ')})`).split(' ') : [];
    const obtenido = Object.fromEntries(
      ACTORES.map((actor, i) => {
        const { data, error } = respuestas[i];
        if (error) {
          assert.equal(error.code, '42501', `${actor}: ${JSON.stringify(error)}`);
          return [actor, 'denegado'];
        }
        if (efecto) return [actor, efectos[i] === 't' ? 'si' : 'no'];
        return [actor, data.length > 0 ? 'si' : 'no'];
      }),
    );
    assert.deepEqual(obtenido, esperado);
  });
}

test('a refusal keeps the database wording the application translates', async () => {
  const [f] = sembrar(1);
  const anonimo = await clientes.anonimo.from('publicaciones').select('id');
  assert.equal(anonimo.status, 401);
  assert.match(anonimo.error.message, /permission denied/);
  const ajeno = await clientes.ajeno.from('publicaciones').insert({ proyecto_id: f.p, titulo: 'Intrusa' });
  assert.equal(ajeno.status, 403);
  assert.match(ajeno.error.message, /row-level security/);
});
