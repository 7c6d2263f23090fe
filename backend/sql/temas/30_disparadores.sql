-- What the database does by itself: profiles at sign-up, memberships from projects and invitations,
-- authors that cannot be forged, the last edit of guide sections, and the checks of what a person writes
-- into their own profile.

-- Turns the pending invitations of a confirmed address into memberships of that person.
create or replace function privado.unir_invitaciones(persona uuid, direccion text) returns void
language plpgsql security definer set search_path = pg_catalog, public
as $$
begin
  if persona is null or direccion is null or direccion = '' then
    return;
  end if;
  insert into public.proyecto_miembros (proyecto_id, perfil_id, rol)
  select i.proyecto_id, persona, case when bool_or(i.rol = 'admin') then 'admin' else 'editor' end
  from public.invitaciones i
  where lower(i.correo) = lower(direccion)
  group by i.proyecto_id
  on conflict (proyecto_id, perfil_id) do nothing;
  delete from public.invitaciones where lower(correo) = lower(direccion);
end
$$;

create or replace function privado.al_crear_usuario() returns trigger
language plpgsql security definer set search_path = pg_catalog, public
as $$
begin
  insert into public.perfiles (id, nombre, correo)
  values (new.id,
          coalesce(nullif(btrim(new.raw_user_meta_data ->> 'nombre'), ''),
                   nullif(split_part(coalesce(new.email, ''), '@', 1), ''),
                   ''),
          coalesce(new.email, ''))
  on conflict (id) do nothing;
  if new.email_confirmed_at is not null then
    perform privado.unir_invitaciones(new.id, new.email);
  end if;
  return null;
end
$$;

create or replace trigger crear_perfil
  after insert on auth.users
  for each row execute function privado.al_crear_usuario();

create or replace function privado.al_cambiar_usuario() returns trigger
language plpgsql security definer set search_path = pg_catalog, public
as $$
begin
  if new.email is distinct from old.email and new.email is not null then
    update public.perfiles set correo = new.email where id = new.id;
  end if;
  if new.email_confirmed_at is not null
     and (old.email_confirmed_at is null or new.email is distinct from old.email) then
    perform privado.unir_invitaciones(new.id, new.email);
  end if;
  return null;
end
$$;

create or replace trigger confirmar_usuario
  after update of email, email_confirmed_at on auth.users
  for each row execute function privado.al_cambiar_usuario();

-- Inviting someone who already has a confirmed account makes them a member at once.
create or replace function privado.al_invitar() returns trigger
language plpgsql security definer set search_path = pg_catalog, public
as $$
declare
  persona uuid;
begin
  select id into persona from auth.users
  where email = lower(new.correo) and email_confirmed_at is not null;
  if found then
    perform privado.unir_invitaciones(persona, new.correo);
  end if;
  return null;
end
$$;

create or replace trigger unir_invitado
  after insert on public.invitaciones
  for each row execute function privado.al_invitar();

-- Whoever creates a project administers it.
create or replace function privado.al_crear_proyecto() returns trigger
language plpgsql security definer set search_path = pg_catalog, public
as $$
begin
  if auth.uid() is not null and exists (select 1 from public.perfiles where id = auth.uid()) then
    insert into public.proyecto_miembros (proyecto_id, perfil_id, rol)
    values (new.id, auth.uid(), 'admin')
    on conflict (proyecto_id, perfil_id) do update set rol = 'admin';
  end if;
  return null;
end
$$;

create or replace trigger hacer_admin
  after insert on public.proyectos
  for each row execute function privado.al_crear_proyecto();

-- A signed-in person writes as themselves: the author of a new row is the caller, and an update keeps
-- the stored author. Only the backend's own role writes rows without an author or for someone else.
create or replace function privado.fijar_autor() returns trigger
language plpgsql
as $$
begin
  if current_user not in ('authenticated', 'anon') then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.autor_id := auth.uid();
  else
    new.autor_id := old.autor_id;
  end if;
  return new;
end
$$;

create or replace trigger fijar_autor before insert or update on public.publicaciones
  for each row execute function privado.fijar_autor();
create or replace trigger fijar_autor before insert or update on public.publicacion_comentarios
  for each row execute function privado.fijar_autor();
create or replace trigger fijar_autor before insert or update on public.ideas_mensajes
  for each row execute function privado.fijar_autor();
create or replace trigger fijar_autor before insert or update on public.auditorias
  for each row execute function privado.fijar_autor();

create or replace function privado.al_editar_seccion() returns trigger
language plpgsql
as $$
begin
  new.actualizada := now();
  if current_user in ('authenticated', 'anon') then
    new.editada_por := auth.uid();
  end if;
  return new;
end
$$;

create or replace trigger marcar_edicion
  before insert or update on public.guia_secciones
  for each row execute function privado.al_editar_seccion();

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

create or replace trigger comprobar before update on public.perfiles
    for each row execute function privado.comprobar_perfil();

revoke all on function privado.unir_invitaciones(uuid, text), privado.al_crear_usuario(),
  privado.al_cambiar_usuario(), privado.al_invitar(), privado.al_crear_proyecto(), privado.fijar_autor(),
  privado.al_editar_seccion(), privado.comprobar_perfil()
  from public;
