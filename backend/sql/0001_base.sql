-- Extensions, roles, schemas, the request's identity and the accounts table of the sign-in service.

create extension if not exists pgcrypto;

-- Roles are cluster-wide: a second database in the same cluster finds them already there.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'auth_gateway') then
    create role auth_gateway nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'autenticador') then
    create role autenticador login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role, auth_gateway to autenticador;

create schema if not exists auth;
create schema if not exists storage;
create schema if not exists privado;

-- Nothing is reachable by default: every right below is granted on purpose.
revoke all on schema public from public;
revoke all on schema privado from public;
grant usage on schema public to anon, authenticated, service_role, auth_gateway;
grant usage on schema auth to anon, authenticated, service_role, auth_gateway;
grant create on schema auth to auth_gateway;
-- The row-level security helpers live in privado and are called from policies as the caller.
grant usage on schema privado to authenticated, service_role, auth_gateway;

-- The request's identity is defined here, not with the other functions in temas/: a column default
-- (storage.objetos.dueno) calls auth.uid(), and the topic files come after the migrations.

-- The claims of the request's access token, as the gateway sets them per transaction.
create or replace function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb)
$$;

-- The signed-in person's id, or null for an anonymous request.
create or replace function auth.uid() returns uuid
language sql stable
as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  email text unique,
  encrypted_password text,
  email_confirmed_at timestamptz,
  raw_user_meta_data jsonb not null default '{}',
  raw_app_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_sign_in_at timestamptz
);

alter table auth.users owner to auth_gateway;
revoke all on auth.users from anon, authenticated;

-- Addresses are kept lower-case by the trigger correo_en_minusculas: temas/50_auth_piezas.sql.
