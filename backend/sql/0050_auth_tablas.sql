-- Tables of the sign-in service: identities, sessions, refresh tokens, one-time codes, code-exchange
-- flows, per-address send throttling and the mail outbox. Every token and code is stored hashed. Only
-- auth_gateway reaches them (its policies and the service's functions: temas/50_auth_piezas.sql and on).

create extension if not exists pgcrypto;
create schema if not exists privado;

create table if not exists auth.identities (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  provider text not null,
  provider_id text not null,
  identity_data jsonb not null default '{}',
  email text generated always as (lower(identity_data ->> 'email')) stored,
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (provider, provider_id)
);
create index if not exists identities_user_id on auth.identities (user_id);

create table if not exists auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  aal text not null default 'aal1',
  amr jsonb not null default '[]',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists sessions_user_id on auth.sessions (user_id);

-- A session's refresh tokens form one family: each refresh spends the current token and issues its
-- successor; presenting a spent token again ends the whole session.
create table if not exists auth.refresh_tokens (
  id bigserial primary key,
  token_hash text not null unique,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists refresh_tokens_session_id on auth.refresh_tokens (session_id);

-- One live code per person and kind; a new one replaces the old.
create table if not exists auth.one_time_codes (
  user_id uuid not null references auth.users (id) on delete cascade,
  tipo text not null check (tipo in ('signup', 'recovery')),
  codigo_hash text not null,
  intentos integer not null default 0,
  creado timestamptz not null default now(),
  primary key (user_id, tipo)
);

-- Web sign-in through an outside provider: created by /authorize (state and nonce sent to the provider),
-- completed by the callback (user and auth code), spent by the code exchange.
create table if not exists auth.flow_state (
  id uuid primary key default gen_random_uuid(),
  estado_hash text not null unique,
  nonce text not null,
  provider text not null,
  code_challenge text not null,
  code_challenge_method text not null check (code_challenge_method in ('s256', 'plain')),
  redirect_to text not null,
  user_id uuid references auth.users (id) on delete cascade,
  auth_code_hash text unique,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists auth.envios (
  correo text not null,
  tipo text not null,
  ultimo timestamptz not null,
  primary key (correo, tipo)
);

create table if not exists privado.correos (
  id bigserial primary key,
  para text not null,
  asunto text not null,
  cuerpo text not null,
  creado timestamptz not null default now(),
  -- Bodies that carry a sign-in code are blanked once they are no longer needed.
  con_codigo boolean not null default false,
  enviado timestamptz,
  intentos integer not null default 0,
  error text
);
create index if not exists correos_pendientes on privado.correos (id) where enviado is null;
create index if not exists correos_para on privado.correos (para, creado);

do $$
declare
  t text;
begin
  foreach t in array array['auth.identities', 'auth.sessions', 'auth.refresh_tokens', 'auth.one_time_codes',
                           'auth.flow_state', 'auth.envios', 'privado.correos'] loop
    execute format('alter table %s enable row level security', t);
    execute format('alter table %s force row level security', t);
    execute format('grant select, insert, update, delete on %s to auth_gateway', t);
  end loop;
end
$$;

grant usage on schema auth, privado to auth_gateway;
grant select, insert, update, delete on auth.users to auth_gateway;
grant usage on all sequences in schema auth to auth_gateway;
grant usage on all sequences in schema privado to auth_gateway;
