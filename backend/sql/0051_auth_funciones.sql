-- Building blocks of the sign-in service. Each operation of the gateway calls one function and gets one
-- jsonb back: the answer, or {"fallo": <error code>, ...} when the request is refused (refusals that
-- must still be recorded, such as a wrong code's attempt, cannot roll back, so they are not exceptions).
-- Everything runs as auth_gateway.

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

-- Throttles mail per address and kind (one a minute) and in bulk (per address and hour, and overall).
-- Returns null when sending may go ahead (and records it), else the refusal.
create or replace function auth.gw_permitir_envio(p_correo text, p_tipo text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_ultimo timestamptz;
  v_espera integer;
begin
  select ultimo into v_ultimo from auth.envios where correo = p_correo and tipo = p_tipo for update;
  if v_ultimo is not null and v_ultimo > now() - interval '60 seconds' then
    v_espera := greatest(1, ceil(60 - extract(epoch from now() - v_ultimo))::integer);
    return jsonb_build_object('fallo', 'over_email_send_rate_limit_espera', 'espera', v_espera);
  end if;
  if (select count(*) from privado.correos where para = p_correo and creado > now() - interval '1 hour') >= 10
     or (select count(*) from privado.correos where creado > now() - interval '1 hour') >= 5000 then
    return jsonb_build_object('fallo', 'over_email_send_rate_limit');
  end if;
  insert into auth.envios (correo, tipo, ultimo) values (p_correo, p_tipo, now())
  on conflict (correo, tipo) do update set ultimo = excluded.ultimo;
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
