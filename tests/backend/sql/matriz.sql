-- Who may read, insert, update and delete what, in each of the nine tables: one statement per table and
-- operation aimed at project P, tried by each kind of person.
--   si = it worked on the row, no = the row was out of reach (nothing touched), denegado = refused
begin;
select no_plan();
\ir semilla.psql

create temp table casos (tabla text, operacion text, sentencia text,
                         miembro text, admin text, ajeno text, anonimo text, global text);
insert into casos values
  ('proyectos', 'leer', $$select 1 from public.proyectos where id = '10000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('proyectos', 'insertar', $$insert into public.proyectos (id, nombre) values ('10000000-0000-0000-0000-000000000099', 'Nuevo')$$,
   'si', 'si', 'si', 'denegado', 'si'),
  ('proyectos', 'cambiar', $$update public.proyectos set nombre = 'Otro' where id = '10000000-0000-0000-0000-000000000001'$$,
   'no', 'si', 'no', 'denegado', 'si'),
  ('proyectos', 'borrar', $$delete from public.proyectos where id = '10000000-0000-0000-0000-000000000001'$$,
   'no', 'si', 'no', 'denegado', 'si'),

  ('publicaciones', 'leer', $$select 1 from public.publicaciones where id = '30000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('publicaciones', 'insertar', $$insert into public.publicaciones (proyecto_id, titulo) values ('10000000-0000-0000-0000-000000000001', 'Nueva')$$,
   'si', 'si', 'denegado', 'denegado', 'si'),
  ('publicaciones', 'cambiar', $$update public.publicaciones set titulo = 'Otra' where id = '30000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('publicaciones', 'borrar', $$delete from public.publicaciones where id = '30000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),

  ('publicacion_comentarios', 'leer', $$select 1 from public.publicacion_comentarios where id = '40000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('publicacion_comentarios', 'insertar', $$insert into public.publicacion_comentarios (publicacion_id, texto) values ('30000000-0000-0000-0000-000000000001', 'Hola')$$,
   'si', 'si', 'denegado', 'denegado', 'si'),
  ('publicacion_comentarios', 'cambiar', $$update public.publicacion_comentarios set resuelto = true where id = '40000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('publicacion_comentarios', 'borrar', $$delete from public.publicacion_comentarios where id = '40000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),

  ('proyecto_miembros', 'leer', $$select 1 from public.proyecto_miembros where proyecto_id = '10000000-0000-0000-0000-000000000001' and perfil_id = '00000000-0000-0000-0000-0000000000b2'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('proyecto_miembros', 'insertar', $$insert into public.proyecto_miembros (proyecto_id, perfil_id) values ('10000000-0000-0000-0000-000000000001', '00000000-0000-0000-0000-0000000000c3')$$,
   'denegado', 'denegado', 'denegado', 'denegado', 'denegado'),
  ('proyecto_miembros', 'cambiar', $$update public.proyecto_miembros set rol = 'admin' where proyecto_id = '10000000-0000-0000-0000-000000000001'$$,
   'denegado', 'denegado', 'denegado', 'denegado', 'denegado'),
  ('proyecto_miembros', 'borrar', $$delete from public.proyecto_miembros where proyecto_id = '10000000-0000-0000-0000-000000000001' and perfil_id = '00000000-0000-0000-0000-0000000000b2'$$,
   'no', 'si', 'no', 'denegado', 'si'),

  -- The profile aimed at is the member's own.
  ('perfiles', 'leer', $$select 1 from public.perfiles where id = '00000000-0000-0000-0000-0000000000b2'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('perfiles', 'insertar', $$insert into public.perfiles (id, nombre, correo) values ('00000000-0000-0000-0000-0000000000c3', 'x', 'x')$$,
   'denegado', 'denegado', 'denegado', 'denegado', 'denegado'),
  ('perfiles', 'cambiar', $$update public.perfiles set nombre = 'Otro' where id = '00000000-0000-0000-0000-0000000000b2'$$,
   'si', 'no', 'no', 'denegado', 'no'),
  ('perfiles', 'borrar', $$delete from public.perfiles where id = '00000000-0000-0000-0000-0000000000b2'$$,
   'denegado', 'denegado', 'denegado', 'denegado', 'denegado'),

  ('invitaciones', 'leer', $$select 1 from public.invitaciones where id = '80000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('invitaciones', 'insertar', $$insert into public.invitaciones (correo, proyecto_id) values ('otra@prueba.test', '10000000-0000-0000-0000-000000000001')$$,
   'denegado', 'si', 'denegado', 'denegado', 'si'),
  ('invitaciones', 'cambiar', $$update public.invitaciones set rol = 'admin' where id = '80000000-0000-0000-0000-000000000001'$$,
   'denegado', 'denegado', 'denegado', 'denegado', 'denegado'),
  ('invitaciones', 'borrar', $$delete from public.invitaciones where id = '80000000-0000-0000-0000-000000000001'$$,
   'no', 'si', 'no', 'denegado', 'si'),

  ('guia_secciones', 'leer', $$select 1 from public.guia_secciones where id = '50000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('guia_secciones', 'insertar', $$insert into public.guia_secciones (proyecto_id, titulo) values ('10000000-0000-0000-0000-000000000001', 'Nueva')$$,
   'si', 'si', 'denegado', 'denegado', 'si'),
  ('guia_secciones', 'cambiar', $$update public.guia_secciones set contenido = 'Otro' where id = '50000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('guia_secciones', 'borrar', $$delete from public.guia_secciones where id = '50000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),

  ('auditorias', 'leer', $$select 1 from public.auditorias where id = '60000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('auditorias', 'insertar', $$insert into public.auditorias (proyecto_id, titulo) values ('10000000-0000-0000-0000-000000000001', 'Abril')$$,
   'si', 'si', 'denegado', 'denegado', 'si'),
  ('auditorias', 'cambiar', $$update public.auditorias set datos = 'alcance 20' where id = '60000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('auditorias', 'borrar', $$delete from public.auditorias where id = '60000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),

  ('ideas_mensajes', 'leer', $$select 1 from public.ideas_mensajes where id = '70000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si'),
  ('ideas_mensajes', 'insertar', $$insert into public.ideas_mensajes (proyecto_id, texto) values ('10000000-0000-0000-0000-000000000001', 'Más ideas')$$,
   'si', 'si', 'denegado', 'denegado', 'si'),
  ('ideas_mensajes', 'cambiar', $$update public.ideas_mensajes set texto = 'Otro' where id = '70000000-0000-0000-0000-000000000001'$$,
   'denegado', 'denegado', 'denegado', 'denegado', 'denegado'),
  ('ideas_mensajes', 'borrar', $$delete from public.ideas_mensajes where proyecto_id = '10000000-0000-0000-0000-000000000001'$$,
   'si', 'si', 'no', 'denegado', 'si');

select is(pg_temp.intentar(actor, c.sentencia), esperado, format('%s %s %s', actor, c.operacion, c.tabla))
from casos c
cross join lateral (values ('miembro', c.miembro), ('admin', c.admin), ('ajeno', c.ajeno),
                           ('anonimo', c.anonimo), ('global', c.global)) as a (actor, esperado)
order by c.tabla, c.operacion, actor;

-- Nothing above may have stuck: every attempt was undone.
select is((select nombre from public.proyectos where id = '10000000-0000-0000-0000-000000000001'), 'P',
          'los intentos no dejan huella');

select * from finish();
rollback;
