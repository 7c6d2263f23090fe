-- The access checks behind every policy were SQL functions. Being security definer with their own
-- search_path, the planner never inlines them, and a SQL function that is not inlined is planned
-- again at each call: about a tenth of a millisecond for every statement that reads a table, and
-- for every row that a write checks. The same checks in PL/pgSQL keep their plans for the session.
-- Same names, signatures, rights and answers.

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
      or privado.es_admin_global();
end $$;

create or replace function privado.es_admin_de(p uuid) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return exists (select 1 from public.proyecto_miembros
                 where proyecto_id = p and perfil_id = auth.uid() and rol = 'admin')
      or privado.es_admin_global();
end $$;

create or replace function privado.es_miembro_de_publicacion(pub uuid) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return privado.es_miembro((select proyecto_id from public.publicaciones where id = pub));
end $$;

create or replace function privado.comparte_proyecto(perfil uuid) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return exists (select 1
                 from public.proyecto_miembros mio
                 join public.proyecto_miembros suyo on suyo.proyecto_id = mio.proyecto_id
                 where mio.perfil_id = auth.uid() and suyo.perfil_id = perfil);
end $$;

create or replace function privado.proyecto_existe(p uuid) returns boolean
language plpgsql volatile security definer set search_path = pg_catalog, public
as $$
begin
  return exists (select 1 from public.proyectos where id = p);
end $$;

create or replace function privado.mis_proyectos() returns setof uuid
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return query
    select proyecto_id from public.proyecto_miembros where perfil_id = auth.uid()
    union
    select id from public.proyectos where privado.es_admin_global();
end $$;

create or replace function privado.mis_proyectos_administrados() returns setof uuid
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return query
    select proyecto_id from public.proyecto_miembros where perfil_id = auth.uid() and rol = 'admin'
    union
    select id from public.proyectos where privado.es_admin_global();
end $$;

create or replace function privado.mis_publicaciones() returns setof uuid
language plpgsql stable security definer set search_path = pg_catalog, public
as $$
begin
  return query
    select id from public.publicaciones where proyecto_id in (select privado.mis_proyectos());
end $$;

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
    select id from public.perfiles where privado.es_admin_global();
end $$;
