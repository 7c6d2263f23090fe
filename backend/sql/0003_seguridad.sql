-- Who may read and write what. A person reaches only the rows of the projects they belong to; only an
-- administrator of a project (or of the whole system) changes the project, its members and its invitations.

-- Policies of proyectos and proyecto_miembros ask about memberships; reading them through these definer
-- functions keeps the policies from recursing into each other.
create function privado.es_admin_global() returns boolean
language sql stable security definer set search_path = pg_catalog, public
as $$
  select coalesce((select es_admin from public.perfiles where id = auth.uid()), false)
$$;

create function privado.es_miembro(p uuid) returns boolean
language sql stable security definer set search_path = pg_catalog, public
as $$
  select exists (select 1 from public.proyecto_miembros where proyecto_id = p and perfil_id = auth.uid())
      or privado.es_admin_global()
$$;

create function privado.es_admin_de(p uuid) returns boolean
language sql stable security definer set search_path = pg_catalog, public
as $$
  select exists (select 1 from public.proyecto_miembros
                 where proyecto_id = p and perfil_id = auth.uid() and rol = 'admin')
      or privado.es_admin_global()
$$;

create function privado.es_miembro_de_publicacion(pub uuid) returns boolean
language sql stable security definer set search_path = pg_catalog, public
as $$
  select privado.es_miembro((select proyecto_id from public.publicaciones where id = pub))
$$;

-- Whether a person shares a project with the caller (so that the caller may see their profile).
create function privado.comparte_proyecto(perfil uuid) returns boolean
language sql stable security definer set search_path = pg_catalog, public
as $$
  select exists (select 1
                 from public.proyecto_miembros mio
                 join public.proyecto_miembros suyo on suyo.proyecto_id = mio.proyecto_id
                 where mio.perfil_id = auth.uid() and suyo.perfil_id = perfil)
$$;

-- A project being inserted is not stored yet, so its creator is not its member yet either: an upsert
-- checks the new row against the read policy before the trigger that adds the membership has run.
create function privado.proyecto_existe(p uuid) returns boolean
language sql volatile security definer set search_path = pg_catalog, public
as $$
  select exists (select 1 from public.proyectos where id = p)
$$;

revoke all on function privado.es_admin_global(), privado.es_miembro(uuid), privado.es_admin_de(uuid),
  privado.es_miembro_de_publicacion(uuid), privado.comparte_proyecto(uuid), privado.proyecto_existe(uuid)
  from public;
grant execute on function privado.es_admin_global(), privado.es_miembro(uuid), privado.es_admin_de(uuid),
  privado.es_miembro_de_publicacion(uuid), privado.comparte_proyecto(uuid), privado.proyecto_existe(uuid)
  to authenticated, service_role;

-- perfiles: made by the backend; a person changes only their own name, notices and photo.
grant select on public.perfiles to authenticated;
grant update (nombre, avisos, foto) on public.perfiles to authenticated;
create policy leer on public.perfiles for select to authenticated
  using (id = auth.uid() or privado.comparte_proyecto(id) or privado.es_admin_global());
create policy cambiar_el_propio on public.perfiles for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());

-- proyectos: anyone signed in creates one (and becomes its administrator); its administrators change it.
grant select, insert, update, delete on public.proyectos to authenticated;
create policy leer on public.proyectos for select to authenticated
  using (privado.es_miembro(id) or not privado.proyecto_existe(id));
create policy crear on public.proyectos for insert to authenticated
  with check (auth.uid() is not null);
create policy cambiar on public.proyectos for update to authenticated
  using (privado.es_admin_de(id)) with check (privado.es_admin_de(id));
create policy borrar on public.proyectos for delete to authenticated
  using (privado.es_admin_de(id));

-- proyecto_miembros: only the backend makes memberships; administrators remove them.
grant select, delete on public.proyecto_miembros to authenticated;
create policy leer on public.proyecto_miembros for select to authenticated
  using (privado.es_miembro(proyecto_id));
create policy quitar on public.proyecto_miembros for delete to authenticated
  using (privado.es_admin_de(proyecto_id));

-- invitaciones: the members see them; administrators invite and withdraw.
grant select, delete on public.invitaciones to authenticated;
grant insert (correo, proyecto_id, rol) on public.invitaciones to authenticated;
create policy leer on public.invitaciones for select to authenticated
  using (privado.es_miembro(proyecto_id));
create policy invitar on public.invitaciones for insert to authenticated
  with check (privado.es_admin_de(proyecto_id));
create policy retirar on public.invitaciones for delete to authenticated
  using (privado.es_admin_de(proyecto_id));

-- The project's content: every member reads and writes it.
do $$
declare
  t text;
begin
  foreach t in array array['publicaciones', 'guia_secciones', 'auditorias']
  loop
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
    execute format('create policy miembros on public.%I for all to authenticated
                      using (privado.es_miembro(proyecto_id)) with check (privado.es_miembro(proyecto_id))', t);
  end loop;
end
$$;

-- Messages are written by the backend function or inserted whole; the conversation is cleared, never edited.
grant select, insert, delete on public.ideas_mensajes to authenticated;
create policy miembros on public.ideas_mensajes for all to authenticated
  using (privado.es_miembro(proyecto_id)) with check (privado.es_miembro(proyecto_id));

-- Comments belong to a card's project; once written only their resolved flag changes.
grant select, insert, delete on public.publicacion_comentarios to authenticated;
grant update (resuelto) on public.publicacion_comentarios to authenticated;
create policy miembros on public.publicacion_comentarios for all to authenticated
  using (privado.es_miembro_de_publicacion(publicacion_id))
  with check (privado.es_miembro_de_publicacion(publicacion_id));
