-- Checking a batch of changes used to plan its read again for every subscriber (dynamic SQL is
-- planned at each run): most of a batch's time with many subscribers. privado.filas_visibles holds
-- one static read per table with change records, so each keeps its plan for the session; it is
-- written out again from the catalogue by privado.escribir_filas_visibles() whenever tables change.
-- Each entry of the batch is checked once, however many changes share its key, and the row is sent
-- back only for entries marked "f" (the change record did not carry it).

-- claves: [{"i": entry, "k": primary key, "f": true when the row is wanted}]. Runs under the
-- subscriber's role and claims, so row-level security decides which entries come back.
create or replace procedure privado.escribir_filas_visibles()
language plpgsql set search_path = pg_catalog as $gen$
declare
    t record;
    condicion text;
    ramas text := '';
begin
    for t in select c.oid, c.relname::text as nombre
             from pg_class c join pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind = 'r'
               and exists (select 1 from pg_trigger g where g.tgrelid = c.oid and g.tgname = 'A_cambios')
             order by c.relname loop
        select string_agg(format('t.%1$I = (x->''k''->>%2$L)::%3$s', a.attname, a.attname,
                                 format_type(a.atttypid, a.atttypmod)), ' and ')
        into condicion
        from unnest(privado.clave_primaria(t.oid)) as k(col)
        join pg_attribute a on a.attrelid = t.oid and a.attname = k.col;
        if condicion is null then
            continue;
        end if;
        ramas := ramas || format(
            '    %1$s tabla = %2$L then' || chr(10) ||
            '        return query select (x->>''i'')::int, case when x ? ''f'' then to_jsonb(t) end' || chr(10) ||
            '            from jsonb_array_elements(claves) x join public.%3$I t on %4$s;' || chr(10),
            case when ramas = '' then 'if' else 'elsif' end, t.nombre, t.nombre, condicion);
    end loop;
    if ramas = '' then
        ramas := '    if false then' || chr(10) || '        null;' || chr(10);
    end if;
    execute format($f$
create or replace function privado.filas_visibles(tabla text, claves jsonb)
returns table(entrada int, fila jsonb)
language plpgsql stable set search_path = pg_catalog as $cuerpo$
begin
%s    end if;
end $cuerpo$;
$f$, ramas);
    revoke all on function privado.filas_visibles(text, jsonb) from public;
    grant execute on function privado.filas_visibles(text, jsonb) to anon, authenticated, service_role;
end $gen$;

revoke all on procedure privado.escribir_filas_visibles() from public;
call privado.escribir_filas_visibles();

-- The entries whose row still exists, whoever may read it. A row inserted and deleted before its
-- batch is checked is gone: its insert and update are then shown to those who can see its project,
-- as its delete is.
create or replace function privado.entradas_existentes(cambios jsonb) returns setof int
language plpgsql stable security definer set search_path = pg_catalog as $$
declare
    grupo record;
    rel oid;
    condicion text;
begin
    for grupo in select e->>'t' as tabla, jsonb_agg(e) as lista
                 from jsonb_array_elements(coalesce(cambios, '[]')) e
                 where e->>'s' = 'public' group by 1 loop
        select c.oid into rel from pg_class c join pg_namespace n on n.oid = c.relnamespace
        where n.nspname = 'public' and c.relname = grupo.tabla and c.relkind = 'r';
        select string_agg(format('t.%1$I = r.%1$I', c), ' and ') into condicion
        from unnest(privado.clave_primaria(rel)) as c;
        if rel is null or condicion is null then
            continue;
        end if;
        return query execute format(
            'select (x->>''i'')::int from jsonb_array_elements($1) x, '
            'jsonb_populate_record(null::public.%1$I, x->''k'') r, public.%1$I t where %2$s',
            grupo.tabla, condicion) using grupo.lista;
    end loop;
end $$;

revoke all on function privado.entradas_existentes(jsonb) from public;
grant execute on function privado.entradas_existentes(jsonb) to autenticador;

-- cambios: [{"i": entry, "s": schema, "t": table, "k": primary key, "p": project, "f": true}] (see
-- above); proyectos: the projects of the batch's deletes. Gives the entries whose row still exists
-- (sujeto -1), then per subscriber (its index in sujetos) the entries whose row it can read (with the
-- row when asked) and the projects it can see: those of the deletes and of the entries whose row is
-- gone. The gateway calls it in a repeatable-read transaction, so that all of it sees one snapshot.
create or replace function privado.cambios_visibles(cambios jsonb, proyectos uuid[], sujetos jsonb)
returns table(sujeto int, cambio int, fila jsonb, proyecto uuid)
language plpgsql set search_path = pg_catalog as $$
declare
    tablas text[];
    listas jsonb[];
    existentes int[];
    s jsonb;
    i int := 0;
    n int;
begin
    select coalesce(array_agg(x.tabla), '{}'), coalesce(array_agg(x.lista), '{}') into tablas, listas
    from (select e->>'t' as tabla, jsonb_agg(e) as lista
          from jsonb_array_elements(coalesce(cambios, '[]')) e
          where e->>'s' = 'public' group by 1) x;
    existentes := array(select privado.entradas_existentes(cambios));
    sujeto := -1;
    fila := null;
    proyecto := null;
    foreach cambio in array existentes loop
        return next;
    end loop;
    proyectos := coalesce(proyectos, '{}') || array(
        select distinct (e->>'p')::uuid from jsonb_array_elements(coalesce(cambios, '[]')) e
        where e ? 'p' and not (e->>'i')::int = any (existentes));
    for s in select value from jsonb_array_elements(sujetos) loop
        perform set_config('role', s->>'rol', true), set_config('request.jwt.claims', s->>'claims', true);
        sujeto := i;
        proyecto := null;
        for n in 1 .. cardinality(tablas) loop
            for cambio, fila in select v.entrada, v.fila from privado.filas_visibles(tablas[n], listas[n]) v loop
                return next;
            end loop;
        end loop;
        cambio := null;
        fila := null;
        if cardinality(proyectos) > 0 then
            for proyecto in select p.id from public.proyectos p where p.id = any (proyectos) loop
                return next;
            end loop;
        end if;
        i := i + 1;
    end loop;
end $$;
