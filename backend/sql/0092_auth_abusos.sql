-- Sign-in against abuse: a repeated sign-up of an unconfirmed address keeps the first password (only
-- the mailbox's owner can prove it, and the newest code goes to that owner whoever asked for it); a
-- password change ends the person's other sessions; recovery and resend are throttled alike for
-- every address, known, unconfirmed or unknown, so that their answers do not tell which have an
-- account.

-- Requests per address and hour, counted whether or not a mail goes out.
alter table auth.envios add column if not exists hora timestamptz not null default now();
alter table auth.envios add column if not exists cuenta integer not null default 0;

-- Null when a request for p_correo may go ahead (and records it), else the refusal: one a minute per
-- address and kind, ten an hour per address (requests, and mails actually queued), 5000 mails an
-- hour overall.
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
  if (select coalesce(sum(cuenta), 0) from auth.envios
       where correo = p_correo and hora > now() - interval '1 hour') >= 10
     or (select count(*) from privado.correos where para = p_correo and creado > now() - interval '1 hour') >= 10
     or (select count(*) from privado.correos where creado > now() - interval '1 hour') >= 5000 then
    return jsonb_build_object('fallo', 'over_email_send_rate_limit');
  end if;
  insert into auth.envios (correo, tipo, ultimo, hora, cuenta) values (p_correo, p_tipo, now(), now(), 1)
  on conflict (correo, tipo) do update
    set ultimo = excluded.ultimo,
        hora = case when auth.envios.hora > now() - interval '1 hour' then auth.envios.hora else now() end,
        cuenta = case when auth.envios.hora > now() - interval '1 hour' then auth.envios.cuenta + 1 else 1 end;
  return null;
end
$$;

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
