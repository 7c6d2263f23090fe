-- The gateway's check of a realtime batch agrees with row-level security on every table with change
-- records: each person is told of exactly the rows they can read themselves.
begin;
select no_plan();
\ir semilla.psql

-- Every row of every table with change records, as the entries of one batch, plus one row that is gone.
create temp table lote (i int, t text, k jsonb);
do $$
declare
  tabla record;
begin
  for tabla in select c.oid, c.relname::text as nombre from pg_class c join pg_namespace n on n.oid = c.relnamespace
           where n.nspname = 'public' and exists (select 1 from pg_trigger g where g.tgrelid = c.oid and g.tgname = 'A_cambios')
  loop
    execute format('insert into lote (t, k) select %L, (select jsonb_object_agg(col, to_jsonb(r)->col)
                    from unnest(privado.clave_primaria(%s)) col) from public.%I r', tabla.nombre, tabla.oid, tabla.nombre);
  end loop;
  insert into lote (t, k) values ('publicaciones', '{"id": "3fffffff-0000-0000-0000-000000000000"}');
  update lote set i = n.i from (select ctid, row_number() over (order by t, k::text) - 1 as i from lote) n
  where lote.ctid = n.ctid;
end $$;

select cmp_ok((select count(distinct t) from lote), '>=', 8::bigint, 'el lote tiene filas de cada tabla con cambios');

-- The batch as the gateway sends it, every row asked for.
create function pg_temp.cambios() returns jsonb language sql as $$
  select jsonb_agg(jsonb_build_object('i', i, 's', 'public', 't', t, 'k', k, 'f', true) order by i) from lote
$$;

create function pg_temp.sujeto(actor text) returns jsonb language sql as $$
  select case actor
    when 'anonimo' then jsonb_build_object('rol', 'anon', 'claims', '{"role": "anon"}')
    when 'servicio' then jsonb_build_object('rol', 'service_role', 'claims', '{"role": "service_role"}')
    when 'inexistente' then jsonb_build_object('rol', 'no_existe', 'claims', '{}')
    else jsonb_build_object('rol', 'authenticated', 'claims', json_build_object('sub', case actor
      when 'admin' then '00000000-0000-0000-0000-0000000000a1' when 'miembro' then '00000000-0000-0000-0000-0000000000b2'
      when 'ajeno' then '00000000-0000-0000-0000-0000000000c3' when 'global' then '00000000-0000-0000-0000-0000000000d4'
      end, 'role', 'authenticated', 'aud', 'authenticated')::text)
  end
$$;

-- The check for the given people at once; the role it leaves behind is undone.
create function pg_temp.comprobar(actores text[]) returns table (sujeto int, cambio int, fila jsonb, proyecto uuid)
language plpgsql as $$
declare
  r record;
  todo jsonb := '[]';
begin
  for r in select * from privado.cambios_visibles(pg_temp.cambios(), '{}',
                                                 (select jsonb_agg(pg_temp.sujeto(a) order by n)
                                                  from unnest(actores) with ordinality x (a, n))) loop
    todo := todo || jsonb_build_object('s', r.sujeto, 'c', r.cambio, 'f', r.fila, 'p', r.proyecto);
  end loop;
  reset role;
  return query select (x->>'s')::int, (x->>'c')::int, x->'f', (x->>'p')::uuid from jsonb_array_elements(todo) x;
end $$;

-- The entries whose row the person reads with a plain query, under their own role and claims.
create function pg_temp.legibles(actor text) returns int[] language plpgsql as $$
declare
  entradas jsonb := (select jsonb_agg(jsonb_build_object('i', i, 't', t, 'k', k)) from lote);
  e jsonb;
  n int;
  r int[] := '{}';
begin
  perform pg_temp.como(actor);
  for e in select value from jsonb_array_elements(entradas) loop
    execute format('select count(*) from public.%I t where to_jsonb(t) @> $1', e->>'t') into n using e->'k';
    if n > 0 then
      r := r || (e->>'i')::int;
    end if;
  end loop;
  reset role;
  return (select coalesce(array_agg(x order by x), '{}') from unnest(r) x);
end $$;

create temp table visto as select * from pg_temp.comprobar(array['admin', 'miembro', 'ajeno', 'global', 'servicio']);

select is((select array_agg(cambio order by cambio) from visto where sujeto = -1),
          (select array_agg(i order by i) from lote where k <> '{"id": "3fffffff-0000-0000-0000-000000000000"}'),
          'las filas que existen, y solo ellas');
select is((select coalesce(array_agg(cambio order by cambio), '{}') from visto where sujeto = s - 1 and cambio is not null),
          pg_temp.legibles(actor), actor || ' recibe exactamente las filas que puede leer')
from unnest(array['admin', 'miembro', 'ajeno', 'global', 'servicio']) with ordinality x (actor, s);
select is(count(*), 0::bigint, 'cada fila pedida vuelve entera')
from visto v join lote l on l.i = v.cambio
where v.sujeto >= 0 and not coalesce(v.fila @> l.k, false);

-- A person whose role cannot read a table, or does not exist, fails alone; the others still get theirs.
create temp table mixto as select * from pg_temp.comprobar(array['anonimo', 'miembro', 'inexistente']);
select results_eq($$select sujeto, cambio from mixto where sujeto in (0, 2)$$,
                  $$values (0, -1), (2, -1)$$, 'sin derechos o sin rol: la comprobación falla, una sola fila');
select is((select coalesce(array_agg(cambio order by cambio), '{}') from mixto where sujeto = 1 and cambio is not null),
          pg_temp.legibles('miembro'), 'miembro recibe lo suyo junto a los que fallan');

-- A row's check reads that row, not its table: with thousands of cards, checking one card, or one comment
-- (whose card the comments' policy asks about), reads almost none of the other cards, whoever asks.
insert into public.publicaciones (proyecto_id, titulo)
  select (case when n % 2 = 0 then '10000000-0000-0000-0000-000000000001'
               else '20000000-0000-0000-0000-000000000002' end)::uuid, 'Tarjeta ' || n
  from generate_series(1, 4000) n;
analyze public.publicaciones;

-- The cards read so far in this transaction.
create function pg_temp.tarjetas_leidas() returns bigint language sql as $$
  select seq_tup_read + coalesce(idx_tup_fetch, 0) from pg_stat_xact_user_tables
  where schemaname = 'public' and relname = 'publicaciones'
$$;

create function pg_temp.leidas_al_comprobar(actor text, tabla text, id text) returns bigint
language plpgsql as $$
declare
  antes bigint := pg_temp.tarjetas_leidas();
  r record;
  visible boolean := false;
begin
  for r in select * from privado.cambios_visibles(
             jsonb_build_array(jsonb_build_object('i', 0, 's', 'public', 't', tabla, 'k', jsonb_build_object('id', id),
                                                  'f', true)), '{}', jsonb_build_array(pg_temp.sujeto(actor))) loop
    visible := visible or (r.sujeto = 0 and r.cambio = 0 and r.fila is not null);
  end loop;
  reset role;
  if visible <> (actor <> 'ajeno') then
    raise exception '% % la fila de %', actor, case when visible then 've' else 'no ve' end, tabla;
  end if;
  return pg_temp.tarjetas_leidas() - antes;
end $$;

select cmp_ok(pg_temp.leidas_al_comprobar(actor, tabla, id), '<', 10::bigint,
              actor || ': comprobar una fila de ' || tabla || ' entre 4.000 tarjetas lee su tarjeta, no la tabla')
from unnest(array['admin', 'miembro', 'ajeno', 'global', 'servicio']) actor,
     (values ('publicaciones', '30000000-0000-0000-0000-000000000001'),
             ('publicacion_comentarios', '40000000-0000-0000-0000-000000000001')) f (tabla, id);

select * from finish();
rollback;
