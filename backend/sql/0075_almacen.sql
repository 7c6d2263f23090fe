-- File storage: buckets and object metadata. The bytes live on disk under PELMARO_ALMACEN; a row
-- here holds what a public read answers with, and its policies (temas/70_almacen.sql) decide who may
-- write where.

create table if not exists storage.cubetas (
    id text primary key,
    publica boolean not null default false,
    limite bigint -- largest object in bytes; null for no limit
);

insert into storage.cubetas (id, publica, limite) values
    ('fotos', true, 5 * 1024 * 1024),
    ('descargas', true, null)
on conflict (id) do nothing;

create table if not exists storage.objetos (
    cubeta text not null references storage.cubetas (id),
    ruta text not null,
    id uuid not null default gen_random_uuid(),
    tipo text not null default 'application/octet-stream',
    cache text not null default 'max-age=3600',
    tamano bigint not null default 0,
    dueno uuid default auth.uid(),
    creado timestamptz not null default now(),
    actualizado timestamptz not null default now(),
    primary key (cubeta, ruta)
);

alter table storage.cubetas enable row level security;
alter table storage.cubetas force row level security;
alter table storage.objetos enable row level security;
alter table storage.objetos force row level security;

grant usage on schema storage to anon, authenticated, service_role;
grant select on storage.cubetas to anon, authenticated, service_role;
grant select, insert, update on storage.objetos to anon, authenticated, service_role;
