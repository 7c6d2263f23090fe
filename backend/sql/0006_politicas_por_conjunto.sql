-- Reading a whole table asked about membership once per row, through definer functions the planner
-- cannot inline. These give the caller's sets once per statement instead: a policy written as
-- "x in (select privado.f())" becomes one hashed subplan. The write checks keep the per-row functions:
-- they see one row at a time anyway.

-- The projects the caller belongs to; every project for a global administrator.
create function privado.mis_proyectos() returns setof uuid
language sql stable security definer set search_path = pg_catalog, public
as $$
  select proyecto_id from public.proyecto_miembros where perfil_id = auth.uid()
  union
  select id from public.proyectos where privado.es_admin_global()
$$;

-- The projects the caller administers; every project for a global administrator.
create function privado.mis_proyectos_administrados() returns setof uuid
language sql stable security definer set search_path = pg_catalog, public
as $$
  select proyecto_id from public.proyecto_miembros where perfil_id = auth.uid() and rol = 'admin'
  union
  select id from public.proyectos where privado.es_admin_global()
$$;

-- The cards of the caller's projects, for the comments.
create function privado.mis_publicaciones() returns setof uuid
language sql stable security definer set search_path = pg_catalog, public
as $$
  select id from public.publicaciones where proyecto_id in (select privado.mis_proyectos())
$$;

-- The people sharing a project with the caller (the caller among them once a member); everyone for a
-- global administrator.
create function privado.mis_companeros() returns setof uuid
language sql stable security definer set search_path = pg_catalog, public
as $$
  select suyo.perfil_id
  from public.proyecto_miembros mio
  join public.proyecto_miembros suyo on suyo.proyecto_id = mio.proyecto_id
  where mio.perfil_id = auth.uid()
  union
  select id from public.perfiles where privado.es_admin_global()
$$;

revoke all on function privado.mis_proyectos(), privado.mis_proyectos_administrados(),
  privado.mis_publicaciones(), privado.mis_companeros() from public;
grant execute on function privado.mis_proyectos(), privado.mis_proyectos_administrados(),
  privado.mis_publicaciones(), privado.mis_companeros() to authenticated, service_role;

alter policy leer on public.perfiles
  using (id = auth.uid() or id in (select privado.mis_companeros()));

-- A row not stored yet still passes: see privado.proyecto_existe.
alter policy leer on public.proyectos
  using (id in (select privado.mis_proyectos()) or not privado.proyecto_existe(id));
alter policy cambiar on public.proyectos
  using (id in (select privado.mis_proyectos_administrados()));
alter policy borrar on public.proyectos
  using (id in (select privado.mis_proyectos_administrados()));

alter policy leer on public.proyecto_miembros
  using (proyecto_id in (select privado.mis_proyectos()));
alter policy quitar on public.proyecto_miembros
  using (proyecto_id in (select privado.mis_proyectos_administrados()));

alter policy leer on public.invitaciones
  using (proyecto_id in (select privado.mis_proyectos()));
alter policy retirar on public.invitaciones
  using (proyecto_id in (select privado.mis_proyectos_administrados()));

do $$
declare
  t text;
begin
  foreach t in array array['publicaciones', 'guia_secciones', 'auditorias', 'ideas_mensajes']
  loop
    execute format('alter policy miembros on public.%I using (proyecto_id in (select privado.mis_proyectos()))', t);
  end loop;
end
$$;

alter policy miembros on public.publicacion_comentarios
  using (publicacion_id in (select privado.mis_publicaciones()));
