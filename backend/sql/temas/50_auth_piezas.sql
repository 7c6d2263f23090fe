-- Building blocks of the sign-in service (its operations: 51_auth_operaciones.sql and
-- 52_auth_proveedores.sql). Each operation of the gateway calls one function and gets one jsonb back: the
-- answer, or {"fallo": <error code>, ...} when the request is refused (refusals that must still be recorded,
-- such as a wrong code's attempt, cannot roll back, so they are not exceptions). Everything runs as
-- auth_gateway, which alone reaches the service's tables (the policies at the end).

-- Addresses are kept lower-case so that one mailbox is one account whatever its spelling.
create or replace function auth.correo_en_minusculas() returns trigger
language plpgsql
as $$
begin
  new.email := lower(new.email);
  return new;
end
$$;

create or replace trigger correo_en_minusculas
  before insert or update of email on auth.users
  for each row execute function auth.correo_en_minusculas();

create or replace function auth.gw_token() returns text
language sql volatile set search_path = pg_catalog, public, extensions as $$
  select encode(gen_random_bytes(32), 'hex')
$$;

create or replace function auth.gw_hash(p_valor text) returns text
language sql immutable set search_path = pg_catalog, public, extensions as $$
  select encode(digest(p_valor, 'sha256'), 'hex')
$$;

-- Six-digit codes have little entropy, so their hash is keyed with the server's secret and bound to
-- the person and kind: a copy of the table alone does not give the codes away.
create or replace function auth.gw_hash_codigo(p_codigo text, p_usuario uuid, p_tipo text, p_secreto text)
returns text
language sql immutable set search_path = pg_catalog, public, extensions as $$
  select encode(hmac(p_usuario::text || ':' || p_tipo || ':' || p_codigo, p_secreto, 'sha256'), 'hex')
$$;

create or replace function auth.gw_usuario_json(p_usuario uuid) returns jsonb
language sql stable set search_path = pg_catalog, public, extensions set timezone = 'UTC' as $$
  select jsonb_build_object(
    'id', u.id,
    'aud', 'authenticated',
    'role', 'authenticated',
    'email', u.email,
    'email_confirmed_at', u.email_confirmed_at,
    'confirmed_at', u.email_confirmed_at,
    'phone', '',
    'last_sign_in_at', u.last_sign_in_at,
    'app_metadata', u.raw_app_meta_data,
    'user_metadata', u.raw_user_meta_data,
    'identities', coalesce((
      select jsonb_agg(jsonb_build_object(
        'identity_id', i.id,
        'id', i.provider_id,
        'user_id', i.user_id,
        'identity_data', i.identity_data,
        'provider', i.provider,
        'email', i.email,
        'last_sign_in_at', i.last_sign_in_at,
        'created_at', i.created_at,
        'updated_at', i.updated_at) order by i.created_at, i.id)
      from auth.identities i where i.user_id = u.id), '[]'::jsonb),
    'created_at', u.created_at,
    'updated_at', u.updated_at,
    'is_anonymous', false)
  from auth.users u where u.id = p_usuario
$$;

-- Keeps the providers list of the app metadata in step with the person's identities.
create or replace function auth.gw_anotar_proveedores(p_usuario uuid) returns void
language sql volatile set search_path = pg_catalog, public, extensions as $$
  update auth.users
     set raw_app_meta_data = jsonb_set(raw_app_meta_data, '{providers}',
           (select coalesce(jsonb_agg(distinct i.provider), '[]') from auth.identities i where i.user_id = p_usuario)),
         updated_at = now()
   where id = p_usuario
$$;

-- Opens a session with its first refresh token. The gateway signs the access token from this answer.
create or replace function auth.gw_abrir_sesion(p_usuario uuid, p_metodo text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions set timezone = 'UTC' as $$
declare
  v_sesion uuid;
  v_token text := auth.gw_token();
begin
  insert into auth.sessions (user_id, amr)
  values (p_usuario, jsonb_build_array(jsonb_build_object('method', p_metodo,
                                                           'timestamp', extract(epoch from now())::bigint)))
  returning id into v_sesion;
  insert into auth.refresh_tokens (token_hash, session_id, user_id)
  values (auth.gw_hash(v_token), v_sesion, p_usuario);
  update auth.users set last_sign_in_at = now() where id = p_usuario;
  return jsonb_build_object('sesion_id', v_sesion, 'refresh_token', v_token,
                            'amr', (select amr from auth.sessions where id = v_sesion),
                            'usuario', auth.gw_usuario_json(p_usuario));
end
$$;

-- Null when a request for p_correo may go ahead (and records it), else the refusal with the seconds to
-- wait: one a minute per address and kind, ten an hour per address (requests, and mails actually
-- queued), 5000 mails an hour overall.
create or replace function auth.gw_permitir_envio(p_correo text, p_tipo text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_ultimo timestamptz;
  v_espera integer;
  v_hasta timestamptz;
begin
  select ultimo into v_ultimo from auth.envios where correo = p_correo and tipo = p_tipo for update;
  if v_ultimo is not null and v_ultimo > now() - interval '60 seconds' then
    v_espera := greatest(1, ceil(60 - extract(epoch from now() - v_ultimo))::integer);
    return jsonb_build_object('fallo', 'over_email_send_rate_limit_espera', 'espera', v_espera);
  end if;
  -- For each hour limit that is reached, the moment enough of what it counts has left the hour for it to
  -- let a request through; the refusal waits for the last of them.
  if (select coalesce(sum(cuenta), 0) from auth.envios
       where correo = p_correo and hora > now() - interval '1 hour') >= 10 then
    -- Requests are counted per kind from the start of the kind's hour: the oldest kinds go first.
    select min(t.hora) + interval '1 hour' into v_hasta
      from (select e.hora, coalesce(sum(e.cuenta) over (order by e.hora desc
                                                        rows between unbounded preceding and 1 preceding), 0) as despues
              from auth.envios e
             where e.correo = p_correo and e.hora > now() - interval '1 hour') t
     where t.despues < 10;
  end if;
  v_hasta := greatest(v_hasta,
    (select creado + interval '1 hour' from privado.correos
      where para = p_correo and creado > now() - interval '1 hour' order by creado desc offset 9 limit 1),
    (select creado + interval '1 hour' from privado.correos
      where creado > now() - interval '1 hour' order by creado desc offset 4999 limit 1));
  if v_hasta is not null then
    v_espera := greatest(1, ceil(extract(epoch from v_hasta - now()))::integer);
    return jsonb_build_object('fallo', 'over_email_send_rate_limit', 'espera', v_espera);
  end if;
  insert into auth.envios (correo, tipo, ultimo, hora, cuenta) values (p_correo, p_tipo, now(), now(), 1)
  on conflict (correo, tipo) do update
    set ultimo = excluded.ultimo,
        hora = case when auth.envios.hora > now() - interval '1 hour' then auth.envios.hora else now() end,
        cuenta = case when auth.envios.hora > now() - interval '1 hour' then auth.envios.cuenta + 1 else 1 end;
  return null;
end
$$;

-- Makes a new six-digit code (replacing an earlier one of the same kind) and queues its mail.
create or replace function auth.gw_enviar_codigo(p_usuario uuid, p_tipo text, p_secreto text) returns void
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_bytes bytea;
  v_numero bigint;
  v_codigo text;
  v_correo text;
begin
  -- Rejection sampling keeps every code equally likely.
  loop
    v_bytes := gen_random_bytes(4);
    v_numero := (get_byte(v_bytes, 0)::bigint << 24) | (get_byte(v_bytes, 1) << 16)
                | (get_byte(v_bytes, 2) << 8) | get_byte(v_bytes, 3);
    exit when v_numero < 4294000000;
  end loop;
  v_codigo := lpad((v_numero % 1000000)::text, 6, '0');
  select email into v_correo from auth.users where id = p_usuario;
  insert into auth.one_time_codes (user_id, tipo, codigo_hash)
  values (p_usuario, p_tipo, auth.gw_hash_codigo(v_codigo, p_usuario, p_tipo, p_secreto))
  on conflict (user_id, tipo) do update
    set codigo_hash = excluded.codigo_hash, intentos = 0, creado = now();
  insert into privado.correos (para, asunto, cuerpo, con_codigo)
  values (v_correo,
          case p_tipo when 'signup' then 'Confirma tu cuenta de Pelmaro Social'
                      else 'Restablece tu contraseña de Pelmaro Social' end,
          case p_tipo
            when 'signup' then 'Tu código para confirmar tu cuenta es ' || v_codigo
                               || E'.\n\nVence en una hora. Si no creaste una cuenta, ignora este correo.'
            else 'Tu código para restablecer tu contraseña es ' || v_codigo
                 || E'.\n\nVence en una hora. Si no lo pediste, ignora este correo.' end,
          true);
end
$$;

-- Mail delivery: the gateway's delivery loop claims pending mail, then marks each one sent or failed.
-- Code mails sent over SMTP lose their body at once; printed ones keep it until the code expires,
-- so a developer (and the tests) can still read the code.
create or replace function privado.correo_entregado(p_id bigint, p_por_smtp boolean, p_error text)
returns void
language plpgsql volatile as $$
begin
  if p_error is null then
    update privado.correos
       set enviado = now(), error = null, intentos = intentos + 1,
           cuerpo = case when p_por_smtp and con_codigo then '' else cuerpo end
     where id = p_id;
  else
    update privado.correos set intentos = intentos + 1, error = p_error where id = p_id;
  end if;
  update privado.correos set cuerpo = ''
   where con_codigo and cuerpo <> '' and creado < now() - interval '1 hour';
end
$$;

do $$
declare
  t text;
begin
  foreach t in array array['auth.identities', 'auth.sessions', 'auth.refresh_tokens', 'auth.one_time_codes',
                           'auth.flow_state', 'auth.envios', 'privado.correos'] loop
    execute format('drop policy if exists servicio_acceso on %s', t);
    execute format('create policy servicio_acceso on %s to auth_gateway using (true) with check (true)', t);
  end loop;
end
$$;
