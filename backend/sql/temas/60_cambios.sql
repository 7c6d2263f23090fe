-- Change records for the realtime channels: every write to a public table sends one NOTIFY on
-- 'pelmaro_cambios' with the table, the operation, the primary key, the project and, when it fits, the
-- row. The gateway LISTENs on one connection and checks each batch of changes against its subscribers
-- with privado.cambios_visibles, under each subscriber's role and claims, so row-level security decides.

-- The primary key's columns, asked by the trigger at every write. PL/pgSQL keeps the plan of its read for
-- the session, where a SQL function that is not inlined is planned again at each call: that planning was
-- half of the trigger's time.
create or replace function privado.clave_primaria(rel oid) returns text[]
language plpgsql stable set search_path = pg_catalog as $$
begin
    return (select coalesce(array_agg(a.attname::text order by k.ord), '{}')
            from pg_index x
            cross join lateral unnest(x.indkey) with ordinality as k(attnum, ord)
            join pg_attribute a on a.attrelid = x.indrelid and a.attnum = k.attnum
            where x.indrelid = rel and x.indisprimary);
end $$;

-- A row's primary key, as an object of its columns' values (the row as jsonb).
create or replace function privado.clave_de(rel oid, fila jsonb) returns jsonb
language plpgsql stable set search_path = pg_catalog as $$
declare
    clave jsonb := '{}';
    col text;
begin
    foreach col in array privado.clave_primaria(rel) loop
        clave := clave || jsonb_build_object(col, fila->col);
    end loop;
    return clave;
end $$;

-- The project a row belongs to, so that a delete can be shown to those who could see it.
-- A comment removed together with its card finds the card gone: the card's own trigger leaves
-- the project behind for the rest of the transaction.
create or replace function privado.proyecto_de_fila(tabla text, fila jsonb) returns text
language plpgsql stable security definer set search_path = pg_catalog as $$
begin
    if tabla = 'proyectos' then
        return fila->>'id';
    elsif fila ? 'proyecto_id' then
        return fila->>'proyecto_id';
    elsif tabla = 'publicacion_comentarios' then
        return coalesce(
            (select p.proyecto_id::text from public.publicaciones p where p.id = (fila->>'publicacion_id')::uuid),
            nullif(current_setting('pelmaro_cambios.pub_' || replace(fila->>'publicacion_id', '-', ''), true), ''));
    end if;
    return null;
end $$;

create or replace function privado.notificar_cambio() returns trigger
language plpgsql security definer set search_path = pg_catalog as $$
declare
    fila jsonb;
    previa jsonb;
    clave jsonb;
    clave_previa jsonb := '{}';
    carga jsonb;
    texto text;
begin
    if tg_op = 'DELETE' then
        fila := to_jsonb(old);
    else
        fila := to_jsonb(new);
    end if;
    if tg_op = 'UPDATE' then
        previa := to_jsonb(old);
    end if;
    clave := privado.clave_de(tg_relid, fila);
    if previa is not null then
        clave_previa := privado.clave_de(tg_relid, previa);
    end if;
    if tg_op = 'DELETE' and tg_table_name = 'publicaciones' then
        perform set_config('pelmaro_cambios.pub_' || replace(fila->>'id', '-', ''), fila->>'proyecto_id', true);
    end if;
    carga := jsonb_build_object(
        's', tg_table_schema, 't', tg_table_name, 'o', tg_op, 'k', clave,
        'c', to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
        'p', privado.proyecto_de_fila(tg_table_name, fila));
    if previa is not null then
        carga := carga || jsonb_build_object('a', clave_previa);
    end if;
    texto := carga::text;
    -- NOTIFY payloads stop short of 8000 bytes; a large row travels by key and is read back.
    if tg_op <> 'DELETE' and octet_length(texto) + octet_length(fila::text) < 7900 then
        texto := (carga || jsonb_build_object('r', fila))::text;
    end if;
    perform pg_notify('pelmaro_cambios', texto);
    return null;
end $$;

revoke all on function privado.notificar_cambio() from public;
revoke all on function privado.proyecto_de_fila(text, jsonb) from public;

-- Every public table has change records, those made by later migrations too. The name sorts before the
-- foreign keys' own triggers, so a card's project is left behind before its comments are removed by the
-- cascade.
do $$
declare
    t text;
begin
    for t in select tablename from pg_tables where schemaname = 'public' and tablename <> 'schema_migraciones' loop
        execute format('create or replace trigger "A_cambios" after insert or update or delete on public.%I '
                       'for each row execute function privado.notificar_cambio()', t);
    end loop;
end $$;

-- Which of the projects asked about still exist, whoever may see them. PL/pgSQL, like the key read above:
-- it is asked once per realtime check call, and keeps its plan.
create or replace function privado.proyectos_existentes(proyectos uuid[]) returns setof uuid
language plpgsql stable security definer set search_path = pg_catalog as $$
begin
    return query select p.id from public.proyectos p where p.id = any (coalesce(proyectos, '{}'));
end $$;

revoke all on function privado.proyectos_existentes(uuid[]) from public;
grant execute on function privado.proyectos_existentes(uuid[]) to autenticador;

-- Checking a batch of changes with dynamic SQL would parse and plan its reads again at every call, for
-- every subscriber. privado.escribir_filas_visibles() writes both checks out from the catalogue instead,
-- one static read per table with change records, so each keeps its plan for the session: it runs at the
-- end of every run of the schema, so that they cover the tables as they are.
--
-- privado.entradas_existentes(cambios): the entries whose row still exists, whoever may read it. A row
-- inserted and deleted before its batch is checked is gone: its insert and update are then shown to those
-- who can see its project, as its delete is.
--
-- privado.cambios_visibles(cambios, proyectos, sujetos), the check of a batch. cambios: [{"i": entry,
-- "s": schema, "t": table, "k": primary key, "p": project, "f": true when the row is wanted}], one entry
-- per table and key of the batch's inserts and updates (the row comes back only where the change record
-- could not carry it); proyectos: the projects of the batch's deletes. A row gone before its batch is
-- checked is judged by who can see its project now; what a channel was shown counts only when the project
-- itself is gone. Each subscriber's reads run under its role and claims, so row-level security decides,
-- and each stands alone: one whose role has no right to a table (a channel joined with only the
-- publishable key) or whose check fails for any other reason is reported as failed, and the others of the
-- batch still get theirs. The gateway calls it in a repeatable-read transaction, so that all of it sees
-- one snapshot.
--
-- Both find a batch's rows by their key's index, whatever the table's size: each read compares the key
-- with the batch's keys gathered into an array beforehand, besides joining the entries. The join alone
-- would not do: row-level security filters a table before any condition that could reveal what a hidden
-- row holds, and reading the keys out of the jsonb entries counts as one, so each subscriber's read went
-- through the whole table under the policy (10,000 cards for one card's change); and the planner,
-- expecting a hundred entries from any jsonb array, scans a table of a few thousand rows rather than
-- look a hundred keys up. The array comparison reveals nothing, and the planner expects a few rows of it.
-- Its reads are planned as what they are, lookups of rows in memory (random_page_cost): the comments' policy
-- asks for each comment's card, and with a lookup priced as a disk read the planner chose to read all of a
-- subscriber's cards once over looking a few up, on a team of a few thousand small cards.
-- Rows: sujeto -1 with the entries whose row still exists; sujeto -2 with the projects (of the deletes and
-- of the gone rows) that still exist; then per subscriber (its index in sujetos) the entries it can read
-- (with the row when asked) and the projects it can see, or one row with cambio -1 when its check failed.
create or replace procedure privado.escribir_filas_visibles()
language plpgsql set search_path = pg_catalog as $gen$
declare
    t record;
    condicion text;
    indice text;
    existentes text := '';
    visibles text := '';
begin
    for t in select c.oid, c.relname::text as nombre
             from pg_class c join pg_namespace n on n.oid = c.relnamespace
             where n.nspname = 'public' and c.relkind = 'r'
               and exists (select 1 from pg_trigger g where g.tgrelid = c.oid and g.tgname = 'A_cambios')
             order by c.relname loop
        select string_agg(format('t.%1$I = (x->''k''->>%2$L)::%3$s', a.attname, a.attname,
                                 format_type(a.atttypid, a.atttypmod)), ' and ' order by k.n)
        into condicion
        from unnest(privado.clave_primaria(t.oid)) with ordinality as k(col, n)
        join pg_attribute a on a.attrelid = t.oid and a.attname = k.col;
        select string_agg(format('t.%1$I = any (array(select (e->''k''->>%2$L)::%3$s '
                                 'from jsonb_array_elements(lista) e))',
                                 a.attname, a.attname, format_type(a.atttypid, a.atttypmod)),
                          ' and ' order by k.n)
        into indice
        from unnest(privado.clave_primaria(t.oid)) with ordinality as k(col, n)
        join pg_attribute a on a.attrelid = t.oid and a.attname = k.col;
        if condicion is null then
            continue;
        end if;
        existentes := existentes || format(
            '        %1$s grupo.tabla = %2$L then' || chr(10) ||
            '            return query select (x->>''i'')::int from jsonb_array_elements(lista) x' || chr(10) ||
            '                join public.%3$I t on %4$s' || chr(10) ||
            '                where %5$s;' || chr(10),
            case when existentes = '' then 'if' else 'elsif' end, t.nombre, t.nombre, condicion, indice);
        visibles := visibles || format(
            '                %1$s tablas[n] = %2$L then' || chr(10) ||
            '                    select entradas || array_agg((x->>''i'')::int),' || chr(10) ||
            '                           filas || array_agg(case when x ? ''f'' then to_jsonb(t) end)' || chr(10) ||
            '                    into entradas, filas' || chr(10) ||
            '                    from jsonb_array_elements(lista) x join public.%3$I t on %4$s' || chr(10) ||
            '                    where %5$s;' || chr(10),
            case when visibles = '' then 'if' else 'elsif' end, t.nombre, t.nombre, condicion, indice);
    end loop;
    if existentes = '' then
        existentes := '        if false then' || chr(10) || '            null;' || chr(10);
        visibles := '                if false then' || chr(10) || '                    null;' || chr(10);
    end if;

    execute format($f$
create or replace function privado.entradas_existentes(cambios jsonb) returns setof int
language plpgsql stable security definer set search_path = pg_catalog as $cuerpo$
declare
    grupo record;
    lista jsonb;
begin
    for grupo in select e->>'t' as tabla, jsonb_agg(e) as lista
                 from jsonb_array_elements(coalesce(cambios, '[]')) e
                 where e->>'s' = 'public' group by 1 loop
        lista := grupo.lista;
%s        end if;
    end loop;
end $cuerpo$;
$f$, existentes);
    revoke all on function privado.entradas_existentes(jsonb) from public;
    grant execute on function privado.entradas_existentes(jsonb) to autenticador;

    execute format($f$
create or replace function privado.cambios_visibles(cambios jsonb, proyectos uuid[], sujetos jsonb)
returns table(sujeto int, cambio int, fila jsonb, proyecto uuid)
language plpgsql set search_path = pg_catalog set random_page_cost = 1.1 as $cuerpo$
declare
    tablas text[];
    listas jsonb[];
    lista jsonb;
    existentes int[];
    s jsonb;
    i int := 0;
    n int;
    entradas int[];
    filas jsonb[];
    vistos uuid[];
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
    sujeto := -2;
    cambio := null;
    for proyecto in select privado.proyectos_existentes(proyectos) loop
        return next;
    end loop;
    for s in select value from jsonb_array_elements(sujetos) loop
        sujeto := i;
        i := i + 1;
        entradas := '{}';
        filas := '{}';
        vistos := '{}';
        -- Rows are gathered before any is returned: a failure part way leaves none behind.
        begin
            perform set_config('role', s->>'rol', true), set_config('request.jwt.claims', s->>'claims', true);
            for n in 1 .. cardinality(tablas) loop
                lista := listas[n];
%s                end if;
            end loop;
            if cardinality(proyectos) > 0 then
                vistos := array(select p.id from public.proyectos p where p.id = any (proyectos));
            end if;
        exception when others then
            cambio := -1;
            fila := null;
            proyecto := null;
            return next;
            continue;
        end;
        proyecto := null;
        for n in 1 .. cardinality(entradas) loop
            cambio := entradas[n];
            fila := filas[n];
            return next;
        end loop;
        cambio := null;
        fila := null;
        foreach proyecto in array vistos loop
            return next;
        end loop;
    end loop;
end $cuerpo$;
$f$, visibles);
    revoke all on function privado.cambios_visibles(jsonb, uuid[], jsonb) from public;
    grant execute on function privado.cambios_visibles(jsonb, uuid[], jsonb) to autenticador;
end $gen$;

revoke all on procedure privado.escribir_filas_visibles() from public;
call privado.escribir_filas_visibles();
