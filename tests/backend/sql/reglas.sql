-- What the database does by itself and the finer rules the access matrix does not show.
begin;
select no_plan();
\ir semilla.psql

-- Every table reachable through the REST interface is guarded for its owner too; the private ones are
-- out of the request roles' reach altogether.
select is(array_agg(c.relname::text order by c.relname), null,
          'toda tabla de public tiene la seguridad por filas activa y forzada')
from pg_class c join pg_namespace n on n.oid = c.relnamespace
where n.nspname = 'public' and c.relkind in ('r', 'p') and not (c.relrowsecurity and c.relforcerowsecurity);
select is(array_agg(c.relname::text order by c.relname), null,
          'ninguna tabla de privado se abre a anon ni a authenticated')
from pg_class c join pg_namespace n on n.oid = c.relnamespace
cross join unnest(array['anon', 'authenticated']) r
where n.nspname = 'privado' and c.relkind in ('r', 'p', 'v', 'm')
  and has_table_privilege(r, c.oid, 'select, insert, update, delete, truncate');
select is(array_agg(c.relname::text order by c.relname), null,
          'toda tabla de privado tiene la seguridad por filas activa y forzada')
from pg_class c join pg_namespace n on n.oid = c.relnamespace
where n.nspname = 'privado' and c.relkind in ('r', 'p') and not (c.relrowsecurity and c.relforcerowsecurity);

select is(pg_temp.intentar(a, 'select 1 from public.schema_migraciones'), 'denegado',
          a || ' no lee las migraciones aplicadas')
from unnest(array['anonimo', 'miembro']) a;
select is(pg_temp.intentar('miembro', format('select 1 from privado.%I', t)), 'denegado',
          'una persona no lee privado.' || t)
from unnest(array['claves_modelo', 'dispositivos']) t;

-- The gateway logs in as autenticador, which has no rights of its own and takes on the others.
select results_eq(
  $$select rolname::text collate "default", rolcanlogin, rolinherit, rolbypassrls,
           pg_has_role('autenticador', oid, 'member') and rolname <> 'autenticador'
    from pg_roles where rolname in ('anon', 'authenticated', 'service_role', 'auth_gateway', 'autenticador')
    order by rolname$$,
  $$values ('anon', false, false, false, true), ('autenticador', true, false, false, false),
           ('auth_gateway', false, false, false, true), ('authenticated', false, false, false, true),
           ('service_role', false, false, true, true)$$,
  'los roles de la base y lo que puede el del gateway');
select is(pg_temp.intentar('gateway', sentencia), 'si', 'el servicio de acceso: ' || sentencia)
from unnest(array[
  $$insert into auth.users (id, email) values ('00000000-0000-0000-0000-0000000000e9', 'gw@prueba.test')$$,
  $$update auth.users set encrypted_password = 'x' where id = '00000000-0000-0000-0000-0000000000a1'$$,
  $$delete from auth.users where id = '00000000-0000-0000-0000-0000000000a1'$$]) sentencia;
select is(pg_temp.intentar(a, 'select 1 from auth.users'), 'denegado', a || ' no lee las cuentas')
from unnest(array['anonimo', 'miembro']) a;

-- A profile at sign-up: the name given, else the address's local part; the address in lower case.
select lives_ok($$select pg_temp.hacer('gateway', $q$insert into auth.users (id, email, raw_user_meta_data)
                  values ('00000000-0000-0000-0000-0000000000e1', 'Luz.Mar@Prueba.Test', '{"nombre": "Luz"}')$q$)$$,
                'el servicio de acceso registra una cuenta');
insert into auth.users (id, email, raw_user_meta_data) values
  ('00000000-0000-0000-0000-0000000000e2', 'sin.nombre@prueba.test', '{}'),
  ('00000000-0000-0000-0000-0000000000e3', 'blanco@prueba.test', '{"nombre": "   "}');
select results_eq(
  $$select nombre, correo from public.perfiles
    where id in ('00000000-0000-0000-0000-0000000000e1', '00000000-0000-0000-0000-0000000000e2',
                 '00000000-0000-0000-0000-0000000000e3') order by id$$,
  $$values ('Luz', 'luz.mar@prueba.test'), ('sin.nombre', 'sin.nombre@prueba.test'), ('blanco', 'blanco@prueba.test')$$,
  'el perfil nace con el nombre dado o la parte local del correo');
select throws_ok($$insert into auth.users (email) values ('LUZ.MAR@prueba.test')$$, '23505', null,
                 'un correo ya registrado con otras mayúsculas no abre otra cuenta');

-- A person changes only their own name, notices and photo.
select lives_ok($$select pg_temp.hacer('miembro', $q$update public.perfiles set nombre = 'Memo', avisos = '{"push": false}',
                  foto = 'http://x/storage/v1/object/public/fotos/' || auth.uid() || '/foto-1.jpg' where id = auth.uid()$q$)$$,
                'cambiar nombre, avisos y foto propios');
select is(pg_temp.intentar('miembro', format('update public.perfiles set %s where id = auth.uid()', cambio)), 'denegado',
          'nadie se cambia ' || cambio)
from unnest(array['es_admin = true', $$correo = 'otro@prueba.test'$$, $$id = gen_random_uuid()$$]) cambio;

-- Creating a project, with a plain insert or with an upsert as the application does, makes its
-- creator its administrator.
select lives_ok($$select pg_temp.hacer('miembro', $q$insert into public.proyectos (id, nombre)
                  values ('10000000-0000-0000-0000-0000000000a1', 'Nuevo')
                  on conflict (id) do update set nombre = excluded.nombre$q$)$$, 'crear un proyecto con upsert');
select lives_ok($$select pg_temp.hacer('ajeno', $q$insert into public.proyectos (id, nombre)
                  values ('10000000-0000-0000-0000-0000000000a2', 'Otro')$q$)$$, 'crear un proyecto con insert');
select results_eq(
  $$select proyecto_id::text, perfil_id::text, rol from public.proyecto_miembros
    where proyecto_id in ('10000000-0000-0000-0000-0000000000a1', '10000000-0000-0000-0000-0000000000a2')
    order by proyecto_id$$,
  $$values ('10000000-0000-0000-0000-0000000000a1', '00000000-0000-0000-0000-0000000000b2', 'admin'),
           ('10000000-0000-0000-0000-0000000000a2', '00000000-0000-0000-0000-0000000000c3', 'admin')$$,
  'quien crea un proyecto lo administra');
select is(pg_temp.intentar('ajeno', $$insert into public.proyectos (id, nombre)
            values ('10000000-0000-0000-0000-000000000001', 'Robado') on conflict (id) do update set nombre = excluded.nombre$$),
          'denegado', 'un upsert no se apodera de un proyecto ajeno');

-- The author is the caller, whatever the row says; an update or an upsert keeps the stored author.
select lives_ok($$select pg_temp.hacer('admin', $q$insert into public.publicaciones (id, proyecto_id, titulo, autor_id)
                  values ('30000000-0000-0000-0000-0000000000a1', '10000000-0000-0000-0000-000000000001', 'Mía',
                          '00000000-0000-0000-0000-0000000000b2')$q$)$$, 'crear una tarjeta con otro autor');
select lives_ok($$select pg_temp.hacer('miembro', $q$update public.publicaciones set autor_id = auth.uid(), titulo = 'Editada'
                  where id = '30000000-0000-0000-0000-0000000000a1'$q$)$$, 'otro miembro la edita');
select lives_ok($$select pg_temp.hacer('miembro', $q$insert into public.publicaciones (id, proyecto_id, titulo)
                  values ('30000000-0000-0000-0000-0000000000a1', '10000000-0000-0000-0000-000000000001', 'Upsert')
                  on conflict (id) do update set titulo = excluded.titulo, autor_id = excluded.autor_id$q$)$$,
                'otro miembro la guarda con upsert');
select is((select (titulo, autor_id)::text from public.publicaciones where id = '30000000-0000-0000-0000-0000000000a1'),
          '(Upsert,00000000-0000-0000-0000-0000000000a1)', 'la tarjeta conserva a su autor');

create temp table autores (tabla text, insercion text);
insert into autores values
  ('publicacion_comentarios', $$insert into public.publicacion_comentarios (publicacion_id, texto, autor_id)
     values ('30000000-0000-0000-0000-000000000001', 'Hola', '00000000-0000-0000-0000-0000000000a1')$$),
  ('ideas_mensajes', $$insert into public.ideas_mensajes (proyecto_id, texto, autor_id)
     values ('10000000-0000-0000-0000-000000000001', 'Idea', '00000000-0000-0000-0000-0000000000a1')$$),
  ('auditorias', $$insert into public.auditorias (proyecto_id, titulo, autor_id)
     values ('10000000-0000-0000-0000-000000000001', 'Abril', '00000000-0000-0000-0000-0000000000a1')$$);
select lives_ok(format('select pg_temp.hacer(%L, %L)', 'miembro', insercion), 'insertar en ' || tabla) from autores;
select is((select count(*) from public.publicacion_comentarios where texto = 'Hola' and autor_id = '00000000-0000-0000-0000-0000000000b2')
        + (select count(*) from public.ideas_mensajes where texto = 'Idea' and autor_id = '00000000-0000-0000-0000-0000000000b2')
        + (select count(*) from public.auditorias where titulo = 'Abril' and autor_id = '00000000-0000-0000-0000-0000000000b2'),
          3::bigint, 'comentarios, mensajes y auditorías llevan como autor a quien los escribe');
select lives_ok($$select pg_temp.hacer('servicio', $q$insert into public.ideas_mensajes (proyecto_id, texto)
                  values ('10000000-0000-0000-0000-000000000001', 'Respuesta del modelo')$q$)$$,
                'el servicio escribe mensajes sin autor');
select is((select autor_id from public.ideas_mensajes where texto = 'Respuesta del modelo'), null,
          'el mensaje del servicio queda sin autor');

-- What the backend fills in, and what an upsert that leaves columns out keeps.
select lives_ok($$select pg_temp.hacer('miembro', $q$insert into public.auditorias (id, proyecto_id, titulo, datos)
                  values ('60000000-0000-0000-0000-0000000000a1', '10000000-0000-0000-0000-000000000001', 'Mayo', 'd')$q$)$$,
                'crear una auditoría');
select is((select (estado, creada is not null)::text from public.auditorias where id = '60000000-0000-0000-0000-0000000000a1'),
          '(borrador,t)', 'una auditoría nueva es borrador y tiene fecha');
update public.auditorias set estado = 'lista', resultado = '{"bien": []}', error = 'x'
  where id = '60000000-0000-0000-0000-0000000000a1';
select lives_ok($$select pg_temp.hacer('miembro', $q$insert into public.auditorias (id, proyecto_id, titulo, datos)
                  values ('60000000-0000-0000-0000-0000000000a1', '10000000-0000-0000-0000-000000000001', 'Mayo', 'd2')
                  on conflict (id) do update set titulo = excluded.titulo, datos = excluded.datos$q$)$$,
                'guardar la auditoría otra vez');
select is((select (estado, resultado, error, datos)::text from public.auditorias where id = '60000000-0000-0000-0000-0000000000a1'),
          '(lista,"{""bien"": []}",x,d2)', 'guardar otra vez no toca estado, resultado ni error');
select is((select (resuelto, creado is not null)::text from public.publicacion_comentarios where texto = 'Hola'),
          '(f,t)', 'un comentario nuevo no está resuelto y tiene fecha');
select is(pg_temp.intentar('miembro', $$update public.publicacion_comentarios set texto = 'Otro'
            where id = '40000000-0000-0000-0000-000000000001'$$), 'denegado', 'el texto de un comentario no cambia');

-- A guide section remembers when and by whom it was last edited.
update public.guia_secciones set actualizada = '2000-01-01', editada_por = null
  where id = '50000000-0000-0000-0000-000000000001';
select lives_ok($$select pg_temp.hacer('admin', $q$update public.guia_secciones set contenido = 'Formal',
                  actualizada = '1999-01-01', editada_por = '00000000-0000-0000-0000-0000000000b2'
                  where id = '50000000-0000-0000-0000-000000000001'$q$)$$, 'editar una sección');
select is((select (actualizada = now(), editada_por)::text from public.guia_secciones
           where id = '50000000-0000-0000-0000-000000000001'),
          '(t,00000000-0000-0000-0000-0000000000a1)', 'la sección guarda la hora y a quien la editó');

-- Invitations become memberships only for a confirmed address, compared without case.
insert into public.invitaciones (correo, proyecto_id, rol) values
  ('Nueva@Prueba.Test', '10000000-0000-0000-0000-000000000001', 'admin'),
  ('nueva@prueba.test', '20000000-0000-0000-0000-000000000002', 'editor');
insert into auth.users (id, email) values ('00000000-0000-0000-0000-0000000000f1', 'nueva@prueba.test');
select is((select count(*) from public.proyecto_miembros where perfil_id = '00000000-0000-0000-0000-0000000000f1'),
          0::bigint, 'sin confirmar el correo no se entra en ningún proyecto');
update auth.users set email_confirmed_at = now() where id = '00000000-0000-0000-0000-0000000000f1';
select results_eq(
  $$select proyecto_id::text, rol from public.proyecto_miembros
    where perfil_id = '00000000-0000-0000-0000-0000000000f1' order by proyecto_id$$,
  $$values ('10000000-0000-0000-0000-000000000001', 'admin'), ('20000000-0000-0000-0000-000000000002', 'editor')$$,
  'al confirmar el correo las invitaciones se vuelven membresías con su rol');
select is((select count(*) from public.invitaciones where lower(correo) = 'nueva@prueba.test'), 0::bigint,
          'las invitaciones aceptadas desaparecen');

insert into public.invitaciones (correo, proyecto_id) values ('YA@prueba.test', '10000000-0000-0000-0000-000000000001');
insert into auth.users (id, email, email_confirmed_at)
  values ('00000000-0000-0000-0000-0000000000f2', 'ya@prueba.test', now());
select is((select rol from public.proyecto_miembros where perfil_id = '00000000-0000-0000-0000-0000000000f2'), 'editor',
          'quien se registra ya confirmado entra al proyecto que lo invitó');

select lives_ok($$select pg_temp.hacer('ajeno', $q$insert into public.invitaciones (correo, proyecto_id)
                  values ('Miembro@Prueba.test', '20000000-0000-0000-0000-000000000002')$q$)$$,
                'invitar a alguien que ya tiene cuenta');
select is((select rol from public.proyecto_miembros where perfil_id = '00000000-0000-0000-0000-0000000000b2'
           and proyecto_id = '20000000-0000-0000-0000-000000000002'), 'editor',
          'quien ya tiene una cuenta confirmada entra al invitarlo');
select throws_ok($$select pg_temp.hacer('admin', $q$insert into public.invitaciones (correo, proyecto_id)
                   values ('PENDIENTE@prueba.test', '10000000-0000-0000-0000-000000000001')$q$)$$, '23505', null,
                 'no se invita dos veces la misma dirección al mismo proyecto');

insert into public.invitaciones (correo, proyecto_id) values ('Cambiada@prueba.test', '20000000-0000-0000-0000-000000000002');
update auth.users set email = 'CAMBIADA@prueba.test' where id = '00000000-0000-0000-0000-0000000000f2';
select is((select correo from public.perfiles where id = '00000000-0000-0000-0000-0000000000f2')
          || ' ' || (select rol from public.proyecto_miembros where perfil_id = '00000000-0000-0000-0000-0000000000f2'
                     and proyecto_id = '20000000-0000-0000-0000-000000000002'),
          'cambiada@prueba.test editor', 'cambiar a un correo confirmado lo copia al perfil y acepta sus invitaciones');

-- What one writes into one's own profile: the photo is an object of one's own folder of "fotos",
-- the name and the preferences of sensible size.
select is(left(pg_temp.intentar('miembro', format('update public.perfiles set %s where id = auth.uid()', cambio)), 9),
          esperado, que)
from (values
  ('sin foto', 'foto = null', 'si'),
  ('foto propia tras un proxy', $$foto = 'https://api.ejemplo.mx/pelmaro/storage/v1/object/public/fotos/' || auth.uid() || '/foto-2.jpg'$$, 'si'),
  ('foto de otro sitio', $$foto = 'https://evil.example/x.png'$$, 'error 235'),
  ('foto javascript', $$foto = 'javascript:alert(1)//storage/v1/object/public/fotos/' || auth.uid() || '/a.jpg'$$, 'error 235'),
  ('foto en la carpeta de otro', $$foto = 'http://x/storage/v1/object/public/fotos/00000000-0000-0000-0000-0000000000a1/a.jpg'$$, 'error 235'),
  ('foto con consulta', $$foto = 'http://x/storage/v1/object/public/fotos/' || auth.uid() || '/a.jpg?x=<b>'$$, 'error 235'),
  ('nombre de 120', $$nombre = repeat('ñ', 120)$$, 'si'),
  ('nombre de 2 MB', $$nombre = repeat('x', 2 * 1024 * 1024)$$, 'error 220'),
  ('avisos enormes', $$avisos = jsonb_build_object('x', repeat('x', 2 * 1024 * 1024))$$, 'error 235'),
  ('avisos que no son un objeto', $$avisos = '[1]'$$, 'error 235')
) as c(que, cambio, esperado);

-- Notifications reach only current members of the card's project, whoever is written on the card.
select pg_temp.hacer('admin', $q$update public.perfiles set avisos = '{"correo": true}' where id = auth.uid()$q$);
update public.perfiles set avisos = '{"correo": true}' where id = '00000000-0000-0000-0000-0000000000c3';
select pg_temp.hacer('miembro', $q$update public.publicaciones
    set responsable_id = '00000000-0000-0000-0000-0000000000c3', revisor_id = '00000000-0000-0000-0000-0000000000a1',
        estado = 'revision'
  where id = '30000000-0000-0000-0000-000000000001'$q$);
select is(array_agg(distinct c.para order by c.para), array['admin@prueba.test'],
          'solo los miembros del proyecto reciben avisos de su tarjeta')
from privado.correos c where c.para in ('admin@prueba.test', 'ajeno@prueba.test');
-- The text names whoever acted.
select pg_temp.hacer('miembro', $q$update public.publicaciones set responsable_id = '00000000-0000-0000-0000-0000000000a1'
  where id = '30000000-0000-0000-0000-000000000001'$q$);
select ok((select c.cuerpo like p.nombre || ' te dejó como responsable de «%'
           from privado.correos c, public.perfiles p
           where c.para = 'admin@prueba.test' and c.asunto like 'Te toca %'
             and p.id = '00000000-0000-0000-0000-0000000000b2'
           order by c.id desc limit 1),
          'el aviso nombra a quien lo causó');

-- pgcrypto's functions are not in the exposed schema.
select is((select n.nspname::text from pg_extension x join pg_namespace n on n.oid = x.extnamespace
           where x.extname = 'pgcrypto'), 'extensions', 'pgcrypto vive fuera de public');
select is(pg_temp.intentar(a, 'select extensions.gen_random_bytes(4)'), 'denegado',
          a || ' no llama a pgcrypto')
from unnest(array['anonimo', 'miembro']) a;

-- Deleting cascades where the application relies on it.
delete from public.publicaciones where id = '30000000-0000-0000-0000-000000000001';
select is((select count(*) from public.publicacion_comentarios where publicacion_id = '30000000-0000-0000-0000-000000000001'),
          0::bigint, 'borrar una tarjeta borra sus comentarios');
delete from public.proyectos where id = '10000000-0000-0000-0000-000000000001';
select is((select count(*) from public.guia_secciones where proyecto_id = '10000000-0000-0000-0000-000000000001')
        + (select count(*) from public.auditorias where proyecto_id = '10000000-0000-0000-0000-000000000001')
        + (select count(*) from public.ideas_mensajes where proyecto_id = '10000000-0000-0000-0000-000000000001')
        + (select count(*) from public.publicaciones where proyecto_id = '10000000-0000-0000-0000-000000000001')
        + (select count(*) from public.proyecto_miembros where proyecto_id = '10000000-0000-0000-0000-000000000001'),
          0::bigint, 'borrar un proyecto borra todas sus filas');

select * from finish();
rollback;
