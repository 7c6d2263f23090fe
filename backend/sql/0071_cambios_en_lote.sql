-- The gateway checks a batch of changes against all their subscribers in one call: per subscriber
-- one statement per table of the batch, under that subscriber's role and claims. Replaces the
-- one-change-at-a-time check.

drop function if exists privado.cambio_visible(text, text, jsonb, uuid, jsonb);

-- cambios: [{"i": index, "s": schema, "t": table, "k": primary key}] of inserts and updates;
-- proyectos: the projects of the batch's deletes. Gives, per subscriber (its index in sujetos),
-- the rows it can read (with the change's index) and the projects it can see.
create or replace function privado.cambios_visibles(cambios jsonb, proyectos uuid[], sujetos jsonb)
returns table(sujeto int, cambio int, fila jsonb, proyecto uuid)
language plpgsql set search_path = pg_catalog as $$
declare
    grupo record;
    rel oid;
    condicion text;
    consultas text[] := '{}';
    listas jsonb[] := '{}';
    s jsonb;
    i int := 0;
    n int;
begin
    -- Looked up by name: the gateway's login role has no rights on the tables' schema.
    for grupo in select x->>'s' as esquema, x->>'t' as tabla, jsonb_agg(x) as lista
                 from jsonb_array_elements(coalesce(cambios, '[]')) x group by 1, 2 loop
        select c.oid into rel from pg_class c join pg_namespace ns on ns.oid = c.relnamespace
        where ns.nspname = grupo.esquema and c.relname = grupo.tabla;
        if rel is null then
            continue;
        end if;
        select string_agg(format('t.%1$I = r.%1$I', c), ' and ') into condicion
        from unnest(privado.clave_primaria(rel)) as c;
        if condicion is null then
            continue;
        end if;
        consultas := consultas || format(
            'select (x->>''i'')::int, to_jsonb(t) from jsonb_array_elements($1) x, '
            'jsonb_populate_record(null::%1$I.%2$I, x->''k'') r, %1$I.%2$I t where %3$s',
            grupo.esquema, grupo.tabla, condicion);
        listas := listas || grupo.lista;
    end loop;
    for s in select value from jsonb_array_elements(sujetos) loop
        perform set_config('role', s->>'rol', true), set_config('request.jwt.claims', s->>'claims', true);
        sujeto := i;
        proyecto := null;
        for n in 1 .. coalesce(array_length(consultas, 1), 0) loop
            for cambio, fila in execute consultas[n] using listas[n] loop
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

revoke all on function privado.cambios_visibles(jsonb, uuid[], jsonb) from public;
grant execute on function privado.cambios_visibles(jsonb, uuid[], jsonb) to autenticador;
