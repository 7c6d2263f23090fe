-- The operations of the sign-in service, one function per request kind. Addresses arrive already
-- checked and lower-cased by the gateway; passwords are hashed here with bcrypt.

-- Sign-up. A repeated sign-up of an unconfirmed address sends the code again and keeps the first password
-- and data: anyone may ask for this, and only the mailbox's owner gets the code.
create or replace function auth.gw_registrar(p_correo text, p_clave text, p_datos jsonb, p_confirmar boolean,
                                             p_secreto text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions set timezone = 'UTC' as $$
declare
  v_usuario auth.users;
  v_id uuid;
  v_fallo jsonb;
begin
  select * into v_usuario from auth.users where email = p_correo for update;
  if found and v_usuario.email_confirmed_at is not null then
    if not p_confirmar then
      return jsonb_build_object('fallo', 'user_already_exists');
    end if;
    -- Answered with an empty identity list and a made-up id, which clients read as "this address
    -- has an account"; nothing is sent.
    return jsonb_build_object('usuario', jsonb_build_object(
      'id', gen_random_uuid(), 'aud', 'authenticated', 'role', 'authenticated', 'email', p_correo,
      'phone', '', 'app_metadata', jsonb_build_object('provider', 'email', 'providers', jsonb_build_array('email')),
      'user_metadata', coalesce(p_datos, '{}'), 'identities', '[]'::jsonb,
      'created_at', now(), 'updated_at', now(), 'is_anonymous', false));
  end if;

  if found then
    -- Unconfirmed: the code goes again to the mailbox; the password and data stay those of the first
    -- sign-up, as anyone may ask for this.
    v_fallo := auth.gw_permitir_envio(p_correo, 'signup');
    if v_fallo is not null then
      return v_fallo;
    end if;
    perform auth.gw_enviar_codigo(v_usuario.id, 'signup', p_secreto);
    return jsonb_build_object('usuario', auth.gw_usuario_json(v_usuario.id));
  end if;

  if p_confirmar then
    v_fallo := auth.gw_permitir_envio(p_correo, 'signup');
    if v_fallo is not null then
      return v_fallo;
    end if;
  end if;
  insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data, raw_app_meta_data)
  values (p_correo, crypt(p_clave, gen_salt('bf')), case when p_confirmar then null else now() end,
          coalesce(p_datos, '{}'),
          jsonb_build_object('provider', 'email', 'providers', jsonb_build_array('email')))
  returning id into v_id;
  insert into auth.identities (user_id, provider, provider_id, identity_data)
  values (v_id, 'email', v_id::text,
          jsonb_build_object('sub', v_id::text, 'email', p_correo, 'email_verified', not p_confirmar,
                             'phone_verified', false));
  if p_confirmar then
    perform auth.gw_enviar_codigo(v_id, 'signup', p_secreto);
    return jsonb_build_object('usuario', auth.gw_usuario_json(v_id));
  end if;
  return jsonb_build_object('sesion', auth.gw_abrir_sesion(v_id, 'password'));
end
$$;

-- A password sign-in of an unknown address takes as long as one with a wrong password, so the answer's
-- timing does not tell which addresses have an account.
create or replace function auth.gw_entrar_con_clave(p_correo text, p_clave text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_usuario auth.users;
  -- A bcrypt hash of nothing anyone knows, with the cost gen_salt('bf') uses.
  v_senuelo constant text := '$2a$06$Q0zv0nZ1m6o8wVJ0H3f2yO7n9b1rT3yQeWJ7l5wq0mX3oHq0h8E6u';
begin
  select * into v_usuario from auth.users where email = p_correo;
  if not found or v_usuario.encrypted_password is null or v_usuario.encrypted_password = '' then
    perform crypt(p_clave, v_senuelo);
    return jsonb_build_object('fallo', 'invalid_credentials');
  end if;
  if crypt(p_clave, v_usuario.encrypted_password) <> v_usuario.encrypted_password then
    return jsonb_build_object('fallo', 'invalid_credentials');
  end if;
  if v_usuario.email_confirmed_at is null then
    return jsonb_build_object('fallo', 'email_not_confirmed');
  end if;
  return jsonb_build_object('sesion', auth.gw_abrir_sesion(v_usuario.id, 'password'));
end
$$;

create or replace function auth.gw_refrescar(p_token text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions set timezone = 'UTC' as $$
declare
  v_fila auth.refresh_tokens;
  v_token text := auth.gw_token();
begin
  select * into v_fila from auth.refresh_tokens where token_hash = auth.gw_hash(p_token) for update;
  if not found then
    return jsonb_build_object('fallo', 'refresh_token_not_found');
  end if;
  if v_fila.revoked then
    -- A spent token came back: someone holds a copy. End the whole session.
    delete from auth.sessions where id = v_fila.session_id;
    return jsonb_build_object('fallo', 'refresh_token_already_used');
  end if;
  update auth.refresh_tokens set revoked = true, updated_at = now() where id = v_fila.id;
  insert into auth.refresh_tokens (token_hash, session_id, user_id)
  values (auth.gw_hash(v_token), v_fila.session_id, v_fila.user_id);
  update auth.sessions set updated_at = now() where id = v_fila.session_id;
  return jsonb_build_object('sesion', jsonb_build_object(
    'sesion_id', v_fila.session_id, 'refresh_token', v_token,
    'amr', (select amr from auth.sessions where id = v_fila.session_id),
    'usuario', auth.gw_usuario_json(v_fila.user_id)));
end
$$;

-- Codes live one hour and allow five tries; after that they are gone.
create or replace function auth.gw_verificar(p_correo text, p_tipo text, p_codigo text, p_secreto text)
returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_usuario uuid;
  v_codigo auth.one_time_codes;
  v_tipo text := case p_tipo when 'recovery' then 'recovery' else 'signup' end;
begin
  select id into v_usuario from auth.users where email = p_correo;
  select * into v_codigo from auth.one_time_codes where user_id = v_usuario and tipo = v_tipo for update;
  if not found then
    return jsonb_build_object('fallo', 'otp_expired');
  end if;
  if v_codigo.creado < now() - interval '1 hour' or v_codigo.intentos >= 5 then
    delete from auth.one_time_codes where user_id = v_usuario and tipo = v_tipo;
    return jsonb_build_object('fallo', 'otp_expired');
  end if;
  if v_codigo.codigo_hash <> auth.gw_hash_codigo(p_codigo, v_usuario, v_tipo, p_secreto) then
    update auth.one_time_codes set intentos = intentos + 1 where user_id = v_usuario and tipo = v_tipo;
    return jsonb_build_object('fallo', 'otp_expired');
  end if;
  delete from auth.one_time_codes where user_id = v_usuario and tipo = v_tipo;
  -- Either code proves the mailbox.
  update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now()
   where id = v_usuario;
  update auth.identities
     set identity_data = identity_data || '{"email_verified": true}', updated_at = now()
   where user_id = v_usuario and provider = 'email';
  return jsonb_build_object('sesion', auth.gw_abrir_sesion(v_usuario, 'otp'));
end
$$;

-- Sign-up code again (only for an unconfirmed account) or a recovery code; every address is throttled
-- the same and gets the same empty answer.
create or replace function auth.gw_enviar(p_correo text, p_tipo text, p_secreto text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_usuario auth.users;
  v_fallo jsonb;
begin
  v_fallo := auth.gw_permitir_envio(p_correo, p_tipo);
  if v_fallo is not null then
    return v_fallo;
  end if;
  select * into v_usuario from auth.users where email = p_correo;
  if not found or (p_tipo = 'signup' and v_usuario.email_confirmed_at is not null) then
    return '{}'::jsonb;
  end if;
  perform auth.gw_enviar_codigo(v_usuario.id, p_tipo, p_secreto);
  return '{}'::jsonb;
end
$$;

create or replace function auth.gw_usuario(p_usuario uuid, p_sesion uuid) returns jsonb
language plpgsql stable set search_path = pg_catalog, public, extensions as $$
begin
  if not exists (select 1 from auth.sessions where id = p_sesion and user_id = p_usuario) then
    return jsonb_build_object('fallo', 'session_not_found');
  end if;
  return jsonb_build_object('usuario', auth.gw_usuario_json(p_usuario));
end
$$;

-- Password and metadata change of the signed-in person. Keys of p_datos with a null value are removed
-- from the metadata; the rest are set. A new password ends every other session of the person, with
-- their refresh tokens: whoever held the old password may hold one of them.
create or replace function auth.gw_actualizar(p_usuario uuid, p_sesion uuid, p_clave text, p_datos jsonb)
returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_usuario auth.users;
begin
  if not exists (select 1 from auth.sessions where id = p_sesion and user_id = p_usuario) then
    return jsonb_build_object('fallo', 'session_not_found');
  end if;
  select * into v_usuario from auth.users where id = p_usuario for update;
  if p_clave is not null then
    if v_usuario.encrypted_password is not null and v_usuario.encrypted_password <> ''
       and crypt(p_clave, v_usuario.encrypted_password) = v_usuario.encrypted_password then
      return jsonb_build_object('fallo', 'same_password');
    end if;
    update auth.users set encrypted_password = crypt(p_clave, gen_salt('bf')), updated_at = now()
     where id = p_usuario;
    delete from auth.sessions where user_id = p_usuario and id <> p_sesion;
    -- Someone who signed in only through a provider now also has a password.
    insert into auth.identities (user_id, provider, provider_id, identity_data)
    values (p_usuario, 'email', p_usuario::text,
            jsonb_build_object('sub', p_usuario::text, 'email', v_usuario.email,
                               'email_verified', v_usuario.email_confirmed_at is not null,
                               'phone_verified', false))
    on conflict (provider, provider_id) do nothing;
    perform auth.gw_anotar_proveedores(p_usuario);
  end if;
  if p_datos is not null and jsonb_typeof(p_datos) = 'object' then
    update auth.users
       set raw_user_meta_data = (raw_user_meta_data || p_datos)
                                - array(select key from jsonb_each(p_datos) where value = 'null'::jsonb),
           updated_at = now()
     where id = p_usuario;
  end if;
  return jsonb_build_object('usuario', auth.gw_usuario_json(p_usuario));
end
$$;

create or replace function auth.gw_salir(p_usuario uuid, p_sesion uuid, p_alcance text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
begin
  if p_alcance = 'local' then
    delete from auth.sessions where id = p_sesion and user_id = p_usuario;
  elsif p_alcance = 'others' then
    delete from auth.sessions where user_id = p_usuario and id <> p_sesion;
  else
    delete from auth.sessions where user_id = p_usuario;
  end if;
  return '{}'::jsonb;
end
$$;

