-- A client's writes of a row land in the order it made them (X-Escritura): an older one is skipped whole;
-- other clients, writes without the header and cascades are not held back; old entries go behind a floor.
begin;
select no_plan();
\ir semilla.psql

-- Runs a statement as the member with the header X-Escritura set to `marca` (none when null).
create function pg_temp.con(marca text, sentencia text) returns void language plpgsql as $$
begin
  perform set_config('request.headers',
                     case when marca is null then '{}' else json_build_object('x-escritura', marca)::text end, true);
  perform pg_temp.hacer('miembro', sentencia);
  perform set_config('request.headers', '{}', true);
end $$;

-- The header of two clients' n-th writes.
create function pg_temp.a(n int) returns text language sql as $$ select 'aaaaaaaa-0000-0000-0000-000000000001/' || n $$;
create function pg_temp.b(n int) returns text language sql as $$ select 'bbbbbbbb-0000-0000-0000-000000000002/' || n $$;

create function pg_temp.tarjeta(columna text) returns text language plpgsql as $$
declare
  v text;
begin
  execute format('select %I::text from public.publicaciones where id = ''30000000-0000-0000-0000-000000000001''',
                 columna) into v;
  return v;
end $$;

\set TARJETA 'where id = ''30000000-0000-0000-0000-000000000001'''

-- One column, newer then older: the older is not applied.
select pg_temp.con(pg_temp.a(10), 'update public.publicaciones set texto = ''k10'' ' || :'TARJETA');
select pg_temp.con(pg_temp.a(5), 'update public.publicaciones set texto = ''k05'' ' || :'TARJETA');
select is(pg_temp.tarjeta('texto'), 'k10', 'una escritura más vieja de la misma columna no se aplica');

-- Another client's older number is its own: it lands, and so does the first client's next write.
select pg_temp.con(pg_temp.b(1), 'update public.publicaciones set texto = ''de B'' ' || :'TARJETA');
select is(pg_temp.tarjeta('texto'), 'de B', 'la escritura de otro cliente no se rechaza');
select pg_temp.con(pg_temp.a(11), 'update public.publicaciones set texto = ''k11'' ' || :'TARJETA');
select is(pg_temp.tarjeta('texto'), 'k11', 'ni la siguiente del primero');

-- A newer write supersedes an older one whole, columns it left out included (they went back to what the
-- backend had confirmed).
select pg_temp.con(pg_temp.a(6), 'update public.publicaciones set titulo = ''t06'', pedido = ''p06'' ' || :'TARJETA');
select is(array[pg_temp.tarjeta('titulo'), pg_temp.tarjeta('pedido'), pg_temp.tarjeta('texto')],
          array['Tarjeta de P', '', 'k11'], 'de una escritura más vieja no se aplica ninguna columna');

-- Without the header nothing is checked.
select pg_temp.con(null, 'update public.publicaciones set texto = ''sin cabecera'' ' || :'TARJETA');
select is(pg_temp.tarjeta('texto'), 'sin cabecera', 'una escritura sin cabecera no se comprueba');

-- An upsert runs the insert's and the update's check with one number.
select pg_temp.con(pg_temp.a(20), $$insert into public.publicaciones (id, proyecto_id, titulo)
  values ('30000000-0000-0000-0000-000000000001', '10000000-0000-0000-0000-000000000001', 'combinada')
  on conflict (id) do update set titulo = excluded.titulo$$);
select is(pg_temp.tarjeta('titulo'), 'combinada', 'un upsert de una fila que existe se aplica');

-- A new row: an older upsert after a newer one is skipped whole.
select pg_temp.con(pg_temp.a(22), $$insert into public.publicaciones (id, proyecto_id, titulo)
  values ('30000000-0000-0000-0000-0000000000f1', '10000000-0000-0000-0000-000000000001', 'nueva 22')
  on conflict (id) do update set titulo = excluded.titulo$$);
select pg_temp.con(pg_temp.a(21), $$insert into public.publicaciones (id, proyecto_id, titulo)
  values ('30000000-0000-0000-0000-0000000000f1', '10000000-0000-0000-0000-000000000001', 'nueva 21')
  on conflict (id) do update set titulo = excluded.titulo$$);
select is((select titulo from public.publicaciones where id = '30000000-0000-0000-0000-0000000000f1'), 'nueva 22',
          'un upsert más viejo que el que creó la fila no se aplica');

-- A delete older than an update is skipped; an upsert older than a delete does not bring the row back.
select pg_temp.con(pg_temp.a(12), 'delete from public.publicaciones where id = ''30000000-0000-0000-0000-0000000000f1''');
select is((select count(*) from public.publicaciones where id = '30000000-0000-0000-0000-0000000000f1'), 1::bigint,
          'un borrado más viejo que la última escritura no se aplica');
select pg_temp.con(pg_temp.a(30), 'delete from public.publicaciones where id = ''30000000-0000-0000-0000-0000000000f1''');
select pg_temp.con(pg_temp.a(29), $$insert into public.publicaciones (id, proyecto_id, titulo)
  values ('30000000-0000-0000-0000-0000000000f1', '10000000-0000-0000-0000-000000000001', 'vuelve')
  on conflict (id) do update set titulo = excluded.titulo$$);
select is((select count(*) from public.publicaciones where id = '30000000-0000-0000-0000-0000000000f1'), 0::bigint,
          'un upsert más viejo que el borrado no trae la fila de vuelta');

-- A cascade follows its statement even where the client wrote the child later.
select pg_temp.con(pg_temp.a(41), 'update public.publicacion_comentarios set resuelto = true '
                           'where id = ''40000000-0000-0000-0000-000000000001''');
select pg_temp.con(pg_temp.a(40), 'delete from public.publicaciones ' || :'TARJETA');
select is((select count(*) from public.publicacion_comentarios where id = '40000000-0000-0000-0000-000000000001'),
          0::bigint, 'el borrado en cascada no se detiene');

select throws_ok($$select pg_temp.con('otra cosa', 'update public.guia_secciones set titulo = ''x''')$$, '22023', null,
                 'una cabecera que no se entiende se rechaza');

-- Entries a day old are let go behind the client's floor, at most every ten minutes.
select pg_temp.con(pg_temp.a(50), 'update public.guia_secciones set titulo = ''s50'' '
                           'where id = ''50000000-0000-0000-0000-000000000001''');
update privado.escrituras set hecha = now() - interval '2 days' where cliente = 'aaaaaaaa-0000-0000-0000-000000000001';
select count(*) as entradas from privado.escrituras where cliente = 'aaaaaaaa-0000-0000-0000-000000000001' \gset
select pg_temp.con(pg_temp.b(2), 'update public.auditorias set titulo = ''b2'' where id = ''60000000-0000-0000-0000-000000000001''');
select is((select count(*) from privado.escrituras where cliente = 'aaaaaaaa-0000-0000-0000-000000000001'), :entradas::bigint,
          'antes de diez minutos no se poda');
update privado.escrituras_poda set hecha = now() - interval '11 minutes';
select pg_temp.con(pg_temp.b(3), 'update public.auditorias set titulo = ''b3'' where id = ''60000000-0000-0000-0000-000000000001''');
select is((select count(*) from privado.escrituras where cliente = 'aaaaaaaa-0000-0000-0000-000000000001'), 0::bigint,
          'las entradas de más de un día se van');
select is((select suelo from privado.escritores where cliente = 'aaaaaaaa-0000-0000-0000-000000000001'), 50::bigint,
          'y su número más nuevo queda como suelo del cliente');
select pg_temp.con(pg_temp.a(45), 'update public.guia_secciones set titulo = ''s45'' '
                           'where id = ''50000000-0000-0000-0000-000000000001''');
select is((select titulo from public.guia_secciones where id = '50000000-0000-0000-0000-000000000001'), 's50',
          'una escritura por debajo del suelo no se aplica');
select pg_temp.con(pg_temp.a(51), 'update public.guia_secciones set titulo = ''s51'' '
                           'where id = ''50000000-0000-0000-0000-000000000001''');
select is((select titulo from public.guia_secciones where id = '50000000-0000-0000-0000-000000000001'), 's51',
          'una por encima sí');
-- A floor goes a month after it last rose, once the client has no entries.
update privado.escritores set hecha = now() - interval '31 days';
update privado.escrituras set hecha = now() - interval '2 days' where cliente = 'aaaaaaaa-0000-0000-0000-000000000001';
update privado.escrituras_poda set hecha = now() - interval '11 minutes';
select pg_temp.con(pg_temp.b(4), 'update public.auditorias set titulo = ''b4'' where id = ''60000000-0000-0000-0000-000000000001''');
select is((select count(*) from privado.escritores where cliente = 'aaaaaaaa-0000-0000-0000-000000000001'), 1::bigint,
          'un suelo que acaba de subir se queda');
update privado.escritores set hecha = now() - interval '31 days';
update privado.escrituras_poda set hecha = now() - interval '11 minutes';
select pg_temp.con(pg_temp.b(5), 'update public.auditorias set titulo = ''b5'' where id = ''60000000-0000-0000-0000-000000000001''');
select is((select count(*) from privado.escritores where cliente = 'aaaaaaaa-0000-0000-0000-000000000001'), 0::bigint,
          'un suelo de hace un mes sin entradas se va');

-- Nobody but the backend reads or writes the entries.
select is(pg_temp.intentar('miembro', 'select * from privado.escrituras'), 'denegado', 'las entradas son privadas');

select * from finish();
rollback;
