-- Notifications: the record of push notices (skipped, as this backend holds no push credentials). Who is
-- told of what, and how: temas/80_avisos.sql.

create table if not exists privado.avisos_push (
    id bigserial primary key,
    perfil uuid not null references public.perfiles (id) on delete cascade,
    tipo text not null,
    titulo text not null,
    cuerpo text not null,
    proyecto uuid,
    publicacion uuid,
    estado text not null default 'omitido',
    creado timestamptz not null default now()
);
