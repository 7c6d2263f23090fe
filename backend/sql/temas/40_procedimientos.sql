-- Remote procedures over the private tables. Each checks the caller itself.

-- Whether the project has a model key in use and how the key ends; never the key itself.
create or replace function public.estado_claude(p uuid)
returns table (activo boolean, clave_fin text)
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  if auth.uid() is null or not privado.es_miembro(p) then
    raise exception 'permission denied for project %', p using errcode = '42501';
  end if;
  return query select c.activo, c.clave_fin from privado.claves_modelo c where c.proyecto_id = p;
end
$$;

create or replace function public.registrar_dispositivo(token text, plataforma text, entorno text) returns void
language plpgsql security definer set search_path = pg_catalog, public
as $$
#variable_conflict use_column
begin
  if auth.uid() is null then
    raise exception 'permission denied: sign in to register a device' using errcode = '42501';
  end if;
  if coalesce(registrar_dispositivo.token, '') = '' then
    raise exception 'token vacío' using errcode = '22023';
  end if;
  insert into privado.dispositivos as d (perfil_id, token, plataforma, entorno)
  values (auth.uid(), registrar_dispositivo.token, coalesce(registrar_dispositivo.plataforma, ''),
          coalesce(registrar_dispositivo.entorno, ''))
  on conflict (perfil_id, token) do update
    set plataforma = excluded.plataforma, entorno = excluded.entorno, actualizado = now();
end
$$;

create or replace function public.quitar_dispositivo(token text) returns void
language plpgsql security definer set search_path = pg_catalog, public
as $$
#variable_conflict use_column
begin
  if auth.uid() is null then
    raise exception 'permission denied: sign in to remove a device' using errcode = '42501';
  end if;
  delete from privado.dispositivos d where d.perfil_id = auth.uid() and d.token = quitar_dispositivo.token;
end
$$;

revoke all on function public.estado_claude(uuid), public.registrar_dispositivo(text, text, text),
  public.quitar_dispositivo(text)
  from public;
grant execute on function public.estado_claude(uuid), public.registrar_dispositivo(text, text, text),
  public.quitar_dispositivo(text)
  to authenticated, service_role;
