-- Who may read and write what: the rights on the tables. The policies that narrow them to rows are in
-- temas/20_politicas.sql, the access checks they ask in temas/10_acceso.sql.

-- perfiles: made by the backend; a person changes only their own name, notices and photo.
grant select on public.perfiles to authenticated;
grant update (nombre, avisos, foto) on public.perfiles to authenticated;

-- proyectos: anyone signed in creates one (and becomes its administrator); its administrators change it.
grant select, insert, update, delete on public.proyectos to authenticated;

-- proyecto_miembros: only the backend makes memberships; administrators remove them.
grant select, delete on public.proyecto_miembros to authenticated;

-- invitaciones: the members see them; administrators invite and withdraw.
grant select, delete on public.invitaciones to authenticated;
grant insert (correo, proyecto_id, rol) on public.invitaciones to authenticated;

-- The project's content: every member reads and writes it.
grant select, insert, update, delete on public.publicaciones, public.guia_secciones, public.auditorias
  to authenticated;

-- Messages are written by the backend function or inserted whole; the conversation is cleared, never edited.
grant select, insert, delete on public.ideas_mensajes to authenticated;

-- Comments belong to a card's project; once written only their resolved flag changes.
grant select, insert, delete on public.publicacion_comentarios to authenticated;
grant update (resuelto) on public.publicacion_comentarios to authenticated;
