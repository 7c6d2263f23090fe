-- A client's writes of a row land in the order it made them, however long the network, the gateway or a
-- lock held one of them. The client numbers its writes and sends its id and the number in the header
-- X-Escritura ("<uuid>/<n>"), which the gateway hands over in request.headers, as the hosted backend does.
-- Before a row is written, the row and the client's entry for it are locked, and a write older than the
-- newest that landed is skipped whole: each write of the client carries every change since the version the
-- backend last confirmed, so a newer one supersedes it, columns it left out (set back) included. A client
-- sends each kind of write that can run beside another on one row (a card's save, an audit's result) under
-- an id of its own. A write without the header (the official JS client, the backend's own work) is not
-- checked, and each client has its own entries: two people's writes never refuse each other.

-- Lets entries go once they are a day old, at most every ten minutes and by one transaction at a time; the
-- newest counter let go of each client is kept as its floor (privado.escritores), and a floor is let go
-- thirty days after it last rose, once the client has no entries left.
create or replace function privado.podar_escrituras() returns void
language plpgsql security definer set search_path = pg_catalog as $$
begin
    if (select p.hecha from privado.escrituras_poda p) > now() - interval '10 minutes' then
        return;
    end if;
    if not pg_try_advisory_xact_lock(hashtext('privado.podar_escrituras')) then
        return;
    end if;
    update privado.escrituras_poda set hecha = now() where hecha <= now() - interval '10 minutes';
    if not found then
        return;
    end if;
    with idas as (
        delete from privado.escrituras where hecha < now() - interval '1 day' returning cliente, ultima
    )
    insert into privado.escritores as e (cliente, suelo)
    select cliente, max(ultima) from idas group by cliente
    on conflict (cliente) do update set suelo = greatest(e.suelo, excluded.suelo), hecha = now();
    delete from privado.escritores e
     where e.hecha < now() - interval '30 days'
       and not exists (select 1 from privado.escrituras w where w.cliente = e.cliente);
end $$;

create or replace function privado.escritura_en_orden() returns trigger
language plpgsql security definer set search_path = pg_catalog as $$
declare
    marca text;
    v_cliente uuid;
    v_n bigint;
    v_clave jsonb;
    e privado.escrituras;
begin
    -- A cascade or another trigger's write follows the statement that caused it: refusing it would leave a
    -- foreign key broken.
    if pg_trigger_depth() > 1 then
        return case when tg_op = 'DELETE' then old else new end;
    end if;
    marca := nullif(current_setting('request.headers', true), '')::jsonb ->> 'x-escritura';
    if marca is null then
        return case when tg_op = 'DELETE' then old else new end;
    end if;
    if marca !~ '^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}/[0-9]{1,18}$' then
        raise exception 'X-Escritura must be "<uuid>/<counter>"' using errcode = '22023';
    end if;
    v_cliente := split_part(marca, '/', 1)::uuid;
    v_n := split_part(marca, '/', 2)::bigint;
    if tg_op = 'DELETE' then
        v_clave := privado.clave_de(tg_relid, to_jsonb(old));
    else
        v_clave := privado.clave_de(tg_relid, to_jsonb(new));
    end if;

    perform privado.podar_escrituras();
    insert into privado.escrituras as w (cliente, tabla, clave)
    values (v_cliente, tg_table_name, v_clave::text) on conflict do nothing;
    select * into e from privado.escrituras w
     where w.cliente = v_cliente and w.tabla = tg_table_name and w.clave = v_clave::text
       for update;
    -- Read after the entry's lock: a floor raised by entries let go meanwhile is seen.
    if greatest(e.ultima, coalesce((select s.suelo from privado.escritores s where s.cliente = v_cliente), 0)) > v_n then
        return null;
    end if;
    -- An upsert comes here twice with one number, as an insert and then as an update.
    update privado.escrituras w set ultima = v_n, hecha = now()
     where w.cliente = e.cliente and w.tabla = e.tabla and w.clave = e.clave;
    return case when tg_op = 'DELETE' then old else new end;
end $$;

revoke all on function privado.escritura_en_orden(), privado.podar_escrituras() from public;

-- Every public table, those of later migrations too. The name sorts before the other triggers of a row,
-- so a write skipped here runs none of them.
do $$
declare
    t text;
begin
    for t in select tablename from pg_tables where schemaname = 'public' and tablename <> 'schema_migraciones' loop
        execute format('create or replace trigger "A_orden" before insert or update or delete on public.%I '
                       'for each row execute function privado.escritura_en_orden()', t);
    end loop;
end $$;
