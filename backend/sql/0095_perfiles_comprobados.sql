-- What a person writes into their own profile: a name of sensible length, a small preferences map,
-- and as photo nothing or the public address of an object in their own folder of "fotos". The
-- backend's host is not known here (a proxy may front it), so the address is checked from its path.
create or replace function privado.comprobar_perfil() returns trigger
language plpgsql set search_path = pg_catalog as $$
begin
    if new.nombre is distinct from old.nombre and char_length(new.nombre) > 120 then
        raise exception 'nombre is longer than 120 characters' using errcode = '22001';
    end if;
    if new.avisos is distinct from old.avisos and new.avisos is not null
       and (jsonb_typeof(new.avisos) <> 'object' or octet_length(new.avisos::text) > 4096) then
        raise exception 'avisos must be an object of at most 4096 bytes' using errcode = '23514';
    end if;
    if new.foto is distinct from old.foto and new.foto is not null
       and (octet_length(new.foto) > 2048
            or new.foto !~ ('^https?://[A-Za-z0-9.:\[\]-]+(/[A-Za-z0-9._~%-]+)*/storage/v1/object/public/fotos/'
                            || new.id::text || '/[A-Za-z0-9._~-]+$')) then
        raise exception 'foto must be the address of a photo in one''s own folder' using errcode = '23514';
    end if;
    return new;
end $$;

drop trigger if exists comprobar on public.perfiles;
create trigger comprobar before update on public.perfiles
    for each row execute function privado.comprobar_perfil();
revoke all on function privado.comprobar_perfil() from public;
