-- Writes of one client land in the order it made them (temas/65_orden.sql): what each client last wrote of
-- each row, and the floor of the clients whose older entries were let go.

-- Per client (of one kind of write) and row, the counter of the newest write that landed.
create table if not exists privado.escrituras (
  cliente uuid not null,
  tabla text not null,
  clave text not null,
  ultima bigint not null default 0,
  hecha timestamptz not null default now(),
  primary key (cliente, tabla, clave)
);
create index if not exists escrituras_hecha on privado.escrituras (hecha);

-- Entries older than a day are let go; the newest counter let go of each client becomes its floor: a write
-- of that client at or below it, on a row it has no entry for, was made over a day ago and is not applied.
create table if not exists privado.escritores (
  cliente uuid primary key,
  suelo bigint not null,
  hecha timestamptz not null default now()
);

-- When entries were last let go (one row).
create table if not exists privado.escrituras_poda (
  unica boolean primary key default true check (unica),
  hecha timestamptz not null default now()
);
insert into privado.escrituras_poda default values on conflict do nothing;

-- Only the trigger's definer functions touch them.
do $$
declare
  t text;
begin
  foreach t in array array['escrituras', 'escritores', 'escrituras_poda']
  loop
    execute format('alter table privado.%I enable row level security', t);
    execute format('alter table privado.%I force row level security', t);
    execute format('revoke all on privado.%I from public, anon, authenticated', t);
  end loop;
end
$$;
