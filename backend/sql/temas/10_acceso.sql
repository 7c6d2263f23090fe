-- The access checks behind the policies (20_politicas.sql). Policies of proyectos and proyecto_miembros ask
-- about memberships; reading them through these definer functions keeps the policies from recursing into
-- each other. They are PL/pgSQL, not SQL: being security definer with their own search_path, the planner
-- never inlines them, and a SQL function that is not inlined is planned again at each call, while PL/pgSQL
-- keeps its plans for the session.
--
-- Reading a whole table asks through the set functions (mis_*) once per statement: a policy written as
-- "x in (select privado.f())" becomes one hashed subplan. The write checks use the per-row functions: they
-- see one row at a time anyway.
--
-- A definer function that calls another pays about as much for the call as for its own read, in every
-- statement that uses it. So the functions below ask whether the caller is a global administrator with the
-- read es_admin_global() makes, not through a call of it. The realtime check runs the policies once per
-- subscriber and batch: checking 25 subscribers took 1.7 ms with the nested calls and 1.0 ms without.

create or replace function privado.es_admin_global() returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return coalesce((select es_admin from public.perfiles where id = auth.uid()), false);
end $$;

create or replace function privado.es_miembro(p uuid) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return exists (select 1 from public.proyecto_miembros where proyecto_id = p and perfil_id = auth.uid())
      or exists (select 1 from public.perfiles where id = auth.uid() and es_admin);
end $$;

create or replace function privado.es_admin_de(p uuid) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return exists (select 1 from public.proyecto_miembros
                 where proyecto_id = p and perfil_id = auth.uid() and rol = 'admin')
      or exists (select 1 from public.perfiles where id = auth.uid() and es_admin);
end $$;

create or replace function privado.es_miembro_de_publicacion(pub uuid) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return privado.es_miembro((select proyecto_id from public.publicaciones where id = pub));
end $$;

-- Whether a person shares a project with the caller (so that the caller may see their profile).
create or replace function privado.comparte_proyecto(perfil uuid) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return exists (select 1
                 from public.proyecto_miembros mio
                 join public.proyecto_miembros suyo on suyo.proyecto_id = mio.proyecto_id
                 where mio.perfil_id = auth.uid() and suyo.perfil_id = perfil);
end $$;

-- A project being inserted is not stored yet, so its creator is not its member yet either: an upsert
-- checks the new row against the read policy before the trigger that adds the membership has run.
create or replace function privado.proyecto_existe(p uuid) returns boolean
language plpgsql volatile security definer set search_path = pg_catalog, public
as $$
begin
  return exists (select 1 from public.proyectos where id = p);
end $$;

-- The projects the caller belongs to; every project for a global administrator.
create or replace function privado.mis_proyectos() returns setof uuid
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return query
    select proyecto_id from public.proyecto_miembros where perfil_id = auth.uid()
    union
    select id from public.proyectos
    where exists (select 1 from public.perfiles where id = auth.uid() and es_admin);
end $$;

-- The projects the caller administers; every project for a global administrator.
create or replace function privado.mis_proyectos_administrados() returns setof uuid
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return query
    select proyecto_id from public.proyecto_miembros where perfil_id = auth.uid() and rol = 'admin'
    union
    select id from public.proyectos
    where exists (select 1 from public.perfiles where id = auth.uid() and es_admin);
end $$;

-- The people sharing a project with the caller (the caller among them once a member); everyone for a
-- global administrator.
create or replace function privado.mis_companeros() returns setof uuid
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return query
    select suyo.perfil_id
    from public.proyecto_miembros mio
    join public.proyecto_miembros suyo on suyo.proyecto_id = mio.proyecto_id
    where mio.perfil_id = auth.uid()
    union
    select id from public.perfiles
    where exists (select 1 from public.perfiles a where a.id = auth.uid() and a.es_admin);
end $$;

revoke all on function privado.es_admin_global(), privado.es_miembro(uuid), privado.es_admin_de(uuid),
  privado.es_miembro_de_publicacion(uuid), privado.comparte_proyecto(uuid), privado.proyecto_existe(uuid),
  privado.mis_proyectos(), privado.mis_proyectos_administrados(), privado.mis_companeros()
  from public;
grant execute on function privado.es_admin_global(), privado.es_miembro(uuid), privado.es_admin_de(uuid),
  privado.es_miembro_de_publicacion(uuid), privado.comparte_proyecto(uuid), privado.proyecto_existe(uuid),
  privado.mis_proyectos(), privado.mis_proyectos_administrados(), privado.mis_companeros()
  to authenticated, service_role;
