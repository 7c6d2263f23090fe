-- Who may read and write what. A person reaches only the rows of the projects they belong to; only an
-- administrator of a project (or of the whole system) changes the project, its members and its invitations.
-- The rights on the tables are granted where the tables are made (0003); these policies narrow them to rows.
-- Reads ask through the caller's sets, writes through the per-row checks (10_acceso.sql).

-- perfiles: made by the backend; a person changes only their own name, notices and photo.
drop policy if exists leer on public.perfiles;
create policy leer on public.perfiles for select to authenticated
  using (id = auth.uid() or id in (select privado.mis_companeros()));
drop policy if exists cambiar_el_propio on public.perfiles;
create policy cambiar_el_propio on public.perfiles for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());

-- proyectos: anyone signed in creates one (and becomes its administrator); its administrators change it.
-- A row not stored yet still passes the read: see privado.proyecto_existe.
drop policy if exists leer on public.proyectos;
create policy leer on public.proyectos for select to authenticated
  using (id in (select privado.mis_proyectos()) or not privado.proyecto_existe(id));
drop policy if exists crear on public.proyectos;
create policy crear on public.proyectos for insert to authenticated
  with check (auth.uid() is not null);
drop policy if exists cambiar on public.proyectos;
create policy cambiar on public.proyectos for update to authenticated
  using (id in (select privado.mis_proyectos_administrados())) with check (privado.es_admin_de(id));
drop policy if exists borrar on public.proyectos;
create policy borrar on public.proyectos for delete to authenticated
  using (id in (select privado.mis_proyectos_administrados()));

-- proyecto_miembros: only the backend makes memberships; administrators remove them.
drop policy if exists leer on public.proyecto_miembros;
create policy leer on public.proyecto_miembros for select to authenticated
  using (proyecto_id in (select privado.mis_proyectos()));
drop policy if exists quitar on public.proyecto_miembros;
create policy quitar on public.proyecto_miembros for delete to authenticated
  using (proyecto_id in (select privado.mis_proyectos_administrados()));

-- invitaciones: the members see them; administrators invite and withdraw.
drop policy if exists leer on public.invitaciones;
create policy leer on public.invitaciones for select to authenticated
  using (proyecto_id in (select privado.mis_proyectos()));
drop policy if exists invitar on public.invitaciones;
create policy invitar on public.invitaciones for insert to authenticated
  with check (privado.es_admin_de(proyecto_id));
drop policy if exists retirar on public.invitaciones;
create policy retirar on public.invitaciones for delete to authenticated
  using (proyecto_id in (select privado.mis_proyectos_administrados()));

-- The project's content: every member reads and writes it. Idea messages are written by the backend
-- function or inserted whole, and comments change only their resolved flag: the grants say so.
drop policy if exists miembros on public.publicaciones;
create policy miembros on public.publicaciones for all to authenticated
  using (proyecto_id in (select privado.mis_proyectos())) with check (privado.es_miembro(proyecto_id));
drop policy if exists miembros on public.guia_secciones;
create policy miembros on public.guia_secciones for all to authenticated
  using (proyecto_id in (select privado.mis_proyectos())) with check (privado.es_miembro(proyecto_id));
drop policy if exists miembros on public.auditorias;
create policy miembros on public.auditorias for all to authenticated
  using (proyecto_id in (select privado.mis_proyectos())) with check (privado.es_miembro(proyecto_id));
drop policy if exists miembros on public.ideas_mensajes;
create policy miembros on public.ideas_mensajes for all to authenticated
  using (proyecto_id in (select privado.mis_proyectos())) with check (privado.es_miembro(proyecto_id));

-- Comments belong to a card's project: a comment is read where its card is, through the cards' own policy.
-- Asked as a correlated exists, the planner picks per statement: a full read hashes the caller's cards once,
-- while a read of a few comments (the realtime check of one) looks their cards up by key, instead of
-- gathering all the caller's cards, 10,000 on a large team, for each.
drop policy if exists miembros on public.publicacion_comentarios;
create policy miembros on public.publicacion_comentarios for all to authenticated
  using (exists (select 1 from public.publicaciones p where p.id = publicacion_id))
  with check (privado.es_miembro_de_publicacion(publicacion_id));
