-- The record of push notices is private like every other table of `privado`: row-level security enabled and
-- forced, no right for the request roles. Only the notification functions (security definer) write it.
alter table privado.avisos_push enable row level security;
alter table privado.avisos_push force row level security;
revoke all on privado.avisos_push from public, anon, authenticated;
grant all on privado.avisos_push to service_role;
revoke all on sequence privado.avisos_push_id_seq from public, anon, authenticated;
grant usage on sequence privado.avisos_push_id_seq to service_role;
