-- The nine tables the application reads and writes, and the private tables behind its procedures.

create table public.perfiles (
  id uuid primary key references auth.users (id) on delete cascade,
  nombre text not null,
  correo text not null,
  foto text,
  es_admin boolean not null default false,
  avisos jsonb default '{}'
);

create table public.proyectos (
  id uuid primary key default gen_random_uuid(),
  nombre text not null,
  simbolo text not null default 'megaphone.fill',
  color text not null default 'naranja',
  orden double precision not null default 0,
  archivado boolean not null default false,
  redes text[] not null default '{instagram,facebook,tiktok}',
  redes_default text[] not null default '{instagram,facebook}',
  responsable_default uuid references public.perfiles (id) on delete set null,
  revisor_default uuid references public.perfiles (id) on delete set null,
  dias_entrega bigint
);

create table public.proyecto_miembros (
  proyecto_id uuid not null references public.proyectos (id) on delete cascade,
  perfil_id uuid not null references public.perfiles (id) on delete cascade,
  rol text not null default 'editor' check (rol in ('admin', 'editor')),
  creado timestamptz not null default now(),
  primary key (proyecto_id, perfil_id)
);
create index on public.proyecto_miembros (perfil_id);

create table public.invitaciones (
  id uuid primary key default gen_random_uuid(),
  correo text not null check (correo <> ''),
  proyecto_id uuid not null references public.proyectos (id) on delete cascade,
  rol text not null default 'editor' check (rol in ('admin', 'editor')),
  creada timestamptz not null default now()
);
-- One pending invitation per address and project, whatever the spelling of the address.
create unique index invitaciones_correo on public.invitaciones (proyecto_id, lower(correo));
create index on public.invitaciones (lower(correo));

create table public.publicaciones (
  id uuid primary key default gen_random_uuid(),
  proyecto_id uuid not null references public.proyectos (id) on delete cascade,
  titulo text not null,
  estado text not null default 'idea',
  formato text not null default 'carrusel',
  redes text[] not null default '{}',
  fecha_salida timestamptz,
  responsable_id uuid references public.perfiles (id) on delete set null,
  revisor_id uuid references public.perfiles (id) on delete set null,
  entrega date,
  pilar text not null default '',
  pedido text not null default '',
  texto text not null default '',
  primeras_lineas text[] not null default '{}',
  hashtags text not null default '',
  laminas jsonb not null default '[]',
  enlace_diseno text not null default '',
  enlaces jsonb not null default '[]',
  archivos jsonb not null default '[]',
  pendientes jsonb not null default '[]',
  enlace_publicado text not null default '',
  revision_claude jsonb,
  orden double precision,
  autor_id uuid references public.perfiles (id) on delete set null,
  creada timestamptz not null default now()
);
create index on public.publicaciones (proyecto_id);

create table public.publicacion_comentarios (
  id uuid primary key default gen_random_uuid(),
  publicacion_id uuid not null references public.publicaciones (id) on delete cascade,
  autor_id uuid references public.perfiles (id) on delete set null,
  texto text not null,
  tipo text not null default 'comentario',
  resuelto boolean not null default false,
  creado timestamptz not null default now()
);
create index on public.publicacion_comentarios (publicacion_id);

create table public.guia_secciones (
  id uuid primary key default gen_random_uuid(),
  proyecto_id uuid not null references public.proyectos (id) on delete cascade,
  titulo text not null default '',
  contenido text not null default '',
  orden double precision not null default 0,
  actualizada timestamptz not null default now(),
  editada_por uuid references public.perfiles (id) on delete set null
);
create index on public.guia_secciones (proyecto_id);

create table public.auditorias (
  id uuid primary key default gen_random_uuid(),
  proyecto_id uuid not null references public.proyectos (id) on delete cascade,
  titulo text not null default '',
  desde date,
  hasta date,
  datos text not null default '',
  resultado jsonb,
  estado text not null default 'borrador',
  error text,
  autor_id uuid references public.perfiles (id) on delete set null,
  creada timestamptz not null default now()
);
create index on public.auditorias (proyecto_id);

create table public.ideas_mensajes (
  id uuid primary key default gen_random_uuid(),
  proyecto_id uuid not null references public.proyectos (id) on delete cascade,
  autor_id uuid references public.perfiles (id) on delete set null,
  texto text not null default '',
  ideas jsonb not null default '[]',
  creado timestamptz not null default now()
);
create index on public.ideas_mensajes (proyecto_id, creado);

-- Each project's model key, encrypted by the backend function; only its last characters leave it.
create table privado.claves_modelo (
  proyecto_id uuid primary key references public.proyectos (id) on delete cascade,
  cifrada bytea not null,
  nonce bytea not null,
  clave_fin text not null,
  activo boolean not null default true,
  creada timestamptz not null default now(),
  actualizada timestamptz not null default now()
);

-- The push tokens of each person's devices.
create table privado.dispositivos (
  perfil_id uuid not null references public.perfiles (id) on delete cascade,
  token text not null check (token <> ''),
  plataforma text not null,
  entorno text not null,
  creado timestamptz not null default now(),
  actualizado timestamptz not null default now(),
  primary key (perfil_id, token)
);

do $$
declare
  t text;
begin
  foreach t in array array['perfiles', 'proyectos', 'proyecto_miembros', 'invitaciones', 'publicaciones',
                           'publicacion_comentarios', 'guia_secciones', 'auditorias', 'ideas_mensajes']
  loop
    execute format('alter table public.%I enable row level security', t);
    execute format('alter table public.%I force row level security', t);
    execute format('revoke all on public.%I from public, anon, authenticated', t);
    execute format('grant all on public.%I to service_role', t);
  end loop;
  foreach t in array array['claves_modelo', 'dispositivos']
  loop
    execute format('alter table privado.%I enable row level security', t);
    execute format('alter table privado.%I force row level security', t);
    execute format('revoke all on privado.%I from public, anon, authenticated', t);
    execute format('grant all on privado.%I to service_role', t);
  end loop;
end
$$;
