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

revoke all on function privado.avisar(uuid, text, text, text, uuid, uuid) from public;
