-- Change records for the realtime channels: every write to a public table sends one NOTIFY on
-- 'pelmaro_cambios' with the table, the operation, the primary key and, when it fits, the row.
-- The gateway LISTENs on one connection and checks each subscriber's right to the row itself.

create or replace function privado.clave_primaria(rel oid) returns text[]
language sql stable set search_path = pg_catalog as $$
    select coalesce(array_agg(a.attname::text order by k.ord), '{}')
    from pg_index x
    cross join lateral unnest(x.indkey) with ordinality as k(attnum, ord)
    join pg_attribute a on a.attrelid = x.indrelid and a.attnum = k.attnum
    where x.indrelid = rel and x.indisprimary
$$;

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
    columnas text[] := privado.clave_primaria(tg_relid);
    clave jsonb := '{}';
    clave_previa jsonb := '{}';
    col text;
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
    foreach col in array columnas loop
        clave := clave || jsonb_build_object(col, fila->col);
        if previa is not null then
            clave_previa := clave_previa || jsonb_build_object(col, previa->col);
        end if;
    end loop;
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

-- Fired as subscriber by subscriber: the gateway passes each one's role and claims, and the row
-- is read (or the project looked up) under them, so row-level security decides.
-- Only the gateway's login role may call it: it changes the role of the session.
create or replace function privado.cambio_visible(esquema text, tabla text, clave jsonb, proyecto uuid, sujetos jsonb)
returns table(indice int, fila jsonb, ve_proyecto boolean)
language plpgsql set search_path = pg_catalog as $$
declare
    rel oid;
    condicion text;
    consulta text;
    s jsonb;
    i int := 0;
begin
    -- Looked up by name: the gateway's login role has no rights on the tables' schema.
    select c.oid into rel from pg_class c join pg_namespace n on n.oid = c.relnamespace
    where n.nspname = esquema and c.relname = tabla;
    if rel is not null then
        select string_agg(format('t.%1$I = r.%1$I', c), ' and ')
        into condicion from unnest(privado.clave_primaria(rel)) as c;
        consulta := format('select to_jsonb(t) from %1$I.%2$I t, jsonb_populate_record(null::%1$I.%2$I, $1) r where %3$s',
                           esquema, tabla, condicion);
    end if;
    for s in select value from jsonb_array_elements(sujetos) loop
        perform set_config('role', s->>'rol', true), set_config('request.jwt.claims', s->>'claims', true);
        fila := null;
        ve_proyecto := false;
        if clave is not null and condicion is not null then
            execute consulta into fila using clave;
        end if;
        if proyecto is not null then
            execute 'select exists(select 1 from public.proyectos where id = $1)' into ve_proyecto using proyecto;
        end if;
        indice := i;
        return next;
        i := i + 1;
    end loop;
end $$;

revoke all on function privado.cambio_visible(text, text, jsonb, uuid, jsonb) from public;
grant usage on schema privado to autenticador;
grant execute on function privado.cambio_visible(text, text, jsonb, uuid, jsonb) to autenticador;
revoke all on function privado.notificar_cambio() from public;
revoke all on function privado.proyecto_de_fila(text, jsonb) from public;

-- Name sorts before the foreign keys' own triggers, so a card's project is left behind before
-- its comments are removed by the cascade.
do $$
declare
    t text;
begin
    for t in select tablename from pg_tables where schemaname = 'public' and tablename <> 'schema_migraciones' loop
        execute format('drop trigger if exists "A_cambios" on public.%I', t);
        execute format('create trigger "A_cambios" after insert or update or delete on public.%I '
                       'for each row execute function privado.notificar_cambio()', t);
    end loop;
end $$;
