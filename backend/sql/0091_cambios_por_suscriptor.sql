-- Each subscriber's check stands alone: one whose role has no right to a table (a channel joined
-- with only the publishable key) or whose check fails for any other reason is reported as failed,
-- and the others of the batch still get theirs. Also reports which of the projects asked about
-- still exist, so that the gateway judges a gone row by who can see its project now and falls back
-- on what a channel was shown only when the project itself is gone.

create or replace function privado.proyectos_existentes(proyectos uuid[]) returns setof uuid
language sql stable security definer set search_path = pg_catalog as $$
    select p.id from public.proyectos p where p.id = any (coalesce(proyectos, '{}'))
$$;

revoke all on function privado.proyectos_existentes(uuid[]) from public;
grant execute on function privado.proyectos_existentes(uuid[]) to autenticador;

-- Rows: sujeto -1 with the entries whose row still exists; sujeto -2 with the projects (of the
-- deletes and of the gone rows) that still exist; then per subscriber (its index in sujetos) the
-- entries it can read (with the row when asked) and the projects it can see, or one row with
-- cambio -1 when its check failed.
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
    v record;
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
                for v in select x.entrada, x.fila from privado.filas_visibles(tablas[n], listas[n]) x loop
                    entradas := entradas || v.entrada;
                    filas := filas || v.fila;
                end loop;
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
end $$;
