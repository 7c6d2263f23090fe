-- Notifications: when a card is assigned, sent for approval, approved, commented on or reviewed by
-- the model, each person concerned is told by push and e-mail as their perfiles.avisos choose
-- ("push"/"push_<kind>" on unless false, "correo" off unless true, "correo_<kind>" on unless false).
-- Nobody is told of what they did themselves. E-mail goes through the mail outbox; push is recorded
-- and skipped, as this backend holds no push credentials.

-- Notifications go only to current members of the card's project: anyone's id can be written into
-- a card's responsible or reviewer, and the texts quote the card and its comments.
create or replace function privado.avisar(persona uuid, tipo text, titulo text, cuerpo text, proyecto uuid,
                                          publicacion uuid) returns void
language plpgsql security definer set search_path = pg_catalog as $$
declare
    prefs jsonb;
    direccion text;
begin
    if persona is null or persona = auth.uid() then
        return;
    end if;
    if not exists (select 1 from public.proyecto_miembros m
                   where m.proyecto_id = avisar.proyecto and m.perfil_id = persona) then
        return;
    end if;
    select coalesce(p.avisos, '{}'::jsonb), p.correo into prefs, direccion from public.perfiles p where p.id = persona;
    if not found then
        return;
    end if;
    if coalesce(prefs->'push' <> 'false'::jsonb, true) and coalesce(prefs->('push_' || tipo) <> 'false'::jsonb, true) then
        insert into privado.avisos_push (perfil, tipo, titulo, cuerpo, proyecto, publicacion)
        values (persona, tipo, titulo, cuerpo, proyecto, publicacion);
    end if;
    if coalesce(prefs->'correo' = 'true'::jsonb, false) and coalesce(prefs->('correo_' || tipo) <> 'false'::jsonb, true)
       and direccion is not null and direccion <> '' then
        insert into privado.correos (para, asunto, cuerpo)
        values (direccion, titulo, cuerpo || E'\n\n— Pelmaro Social');
    end if;
end $$;

-- The name of whoever acts, for the texts. Asked at every written card and comment: PL/pgSQL keeps its plan
-- for the session, where a SQL function that cannot be inlined (a definer function cannot) is planned again
-- at each call, which was three quarters of this trigger's time.
create or replace function privado.nombre_de_quien() returns text
language plpgsql stable security definer set search_path = pg_catalog as $$
begin
    return coalesce((select nombre from public.perfiles where id = auth.uid()), 'Alguien');
end $$;

create or replace function privado.avisar_publicacion() returns trigger
language plpgsql security definer set search_path = pg_catalog as $$
declare
    proyecto text := coalesce((select nombre from public.proyectos where id = new.proyecto_id), '');
    tarjeta text := '«' || new.titulo || '»';
    quien text := privado.nombre_de_quien();
    p uuid;
begin
    if new.responsable_id is not null
       and (tg_op = 'INSERT' or new.responsable_id is distinct from old.responsable_id) then
        perform privado.avisar(new.responsable_id, 'asignaciones', 'Te toca ' || tarjeta,
                               quien || ' te dejó como responsable de ' || tarjeta || ' en ' || proyecto || '.',
                               new.proyecto_id, new.id);
    end if;
    if new.estado = 'revision' and (tg_op = 'INSERT' or old.estado is distinct from 'revision') then
        perform privado.avisar(new.revisor_id, 'revision', 'Para aprobar: ' || tarjeta,
                               tarjeta || ' llegó a Revisión en ' || proyecto || ' y tú la apruebas.',
                               new.proyecto_id, new.id);
    end if;
    if new.estado = 'aprobado' and tg_op = 'UPDATE' and old.estado is distinct from 'aprobado' then
        for p in select distinct x from unnest(array[new.responsable_id, new.autor_id]) as x where x is not null loop
            perform privado.avisar(p, 'aprobadas', 'Aprobaron ' || tarjeta,
                                   quien || ' aprobó ' || tarjeta || ' en ' || proyecto || '. Ya se puede programar.',
                                   new.proyecto_id, new.id);
        end loop;
    end if;
    if tg_op = 'UPDATE' and new.revision_claude is not null
       and new.revision_claude is distinct from old.revision_claude then
        for p in select distinct x from unnest(array[new.responsable_id, new.autor_id, new.revisor_id]) as x
                 where x is not null loop
            perform privado.avisar(p, 'comentarios', 'Claude revisó ' || tarjeta,
                                   'Claude revisó ' || tarjeta || ' en ' || proyecto || ': ' ||
                                   coalesce(new.revision_claude->>'resumen', ''),
                                   new.proyecto_id, new.id);
        end loop;
    end if;
    return null;
end $$;

create or replace function privado.avisar_comentario() returns trigger
language plpgsql security definer set search_path = pg_catalog as $$
declare
    t public.publicaciones%rowtype;
    proyecto text;
    quien text := privado.nombre_de_quien();
    que text;
    p uuid;
begin
    select * into t from public.publicaciones where id = new.publicacion_id;
    if not found then
        return null;
    end if;
    proyecto := coalesce((select nombre from public.proyectos where id = t.proyecto_id), '');
    que := case new.tipo when 'cambio' then ' pidió cambios en ' when 'aprobado' then ' aprobó '
                         else ' comentó en ' end;
    for p in select distinct x from unnest(array[t.responsable_id, t.autor_id, t.revisor_id]) as x
             where x is not null and x is distinct from new.autor_id loop
        perform privado.avisar(p, 'comentarios', quien || que || '«' || t.titulo || '»',
                               quien || que || '«' || t.titulo || '» en ' || proyecto || E':\n\n' || new.texto,
                               t.proyecto_id, t.id);
    end loop;
    return null;
end $$;

revoke all on function privado.avisar(uuid, text, text, text, uuid, uuid) from public;
revoke all on function privado.avisar_publicacion() from public;
revoke all on function privado.avisar_comentario() from public;

create or replace trigger avisos after insert or update on public.publicaciones
    for each row execute function privado.avisar_publicacion();
create or replace trigger avisos after insert on public.publicacion_comentarios
    for each row execute function privado.avisar_comentario();
