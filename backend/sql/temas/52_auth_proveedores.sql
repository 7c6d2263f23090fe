-- Sign-in through outside OpenID Connect providers: web flows with code exchange, and identity tokens.

create or replace function auth.gw_flujo_nuevo(p_provider text, p_challenge text, p_metodo text,
                                               p_redirect text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_estado text := auth.gw_token();
  v_nonce text := auth.gw_token();
begin
  delete from auth.flow_state where created_at < now() - interval '1 day';
  insert into auth.flow_state (estado_hash, nonce, provider, code_challenge, code_challenge_method, redirect_to)
  values (auth.gw_hash(v_estado), v_nonce, p_provider, p_challenge, p_metodo, p_redirect);
  return jsonb_build_object('estado', v_estado, 'nonce', v_nonce);
end
$$;

-- The provider came back with our state: the flow must be fresh and not yet completed.
create or replace function auth.gw_flujo_abrir(p_estado text) returns jsonb
language plpgsql stable set search_path = pg_catalog, public, extensions as $$
declare
  v_flujo auth.flow_state;
begin
  select * into v_flujo from auth.flow_state
   where estado_hash = auth.gw_hash(p_estado) and user_id is null and created_at > now() - interval '10 minutes';
  if not found then
    return jsonb_build_object('fallo', 'flow_state_not_found');
  end if;
  return jsonb_build_object('flujo', v_flujo.id, 'provider', v_flujo.provider, 'nonce', v_flujo.nonce,
                            'redirect_to', v_flujo.redirect_to);
end
$$;

-- Finds or makes the person of a verified provider identity. A verified address links to the account
-- that has it; when that account was never confirmed, its password was set by someone who did not prove
-- the mailbox, so it is dropped. With p_flujo the web flow gets its one-time auth code, else a session
-- opens at once.
create or replace function auth.gw_identidad(p_provider text, p_sub text, p_correo text, p_verificado boolean,
                                             p_datos jsonb, p_flujo uuid) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions set timezone = 'UTC' as $$
declare
  v_usuario uuid;
  v_confirmado timestamptz;
  v_codigo text;
  v_redirect text;
begin
  select user_id into v_usuario from auth.identities where provider = p_provider and provider_id = p_sub;
  if found then
    update auth.identities set identity_data = p_datos, last_sign_in_at = now(), updated_at = now()
     where provider = p_provider and provider_id = p_sub;
  else
    if p_correo is not null then
      select id, email_confirmed_at into v_usuario, v_confirmado from auth.users where email = p_correo for update;
      if found and not p_verificado then
        return jsonb_build_object('fallo', 'email_exists');
      end if;
      if found and v_confirmado is null then
        update auth.users set encrypted_password = '', email_confirmed_at = now(), updated_at = now()
         where id = v_usuario;
        delete from auth.identities where user_id = v_usuario and provider = 'email';
        delete from auth.one_time_codes where user_id = v_usuario;
      end if;
    end if;
    if v_usuario is null then
      -- The provider's name becomes the profile's name.
      insert into auth.users (email, email_confirmed_at, raw_user_meta_data, raw_app_meta_data)
      values (p_correo, case when p_verificado then now() end,
              p_datos || jsonb_strip_nulls(jsonb_build_object('nombre', nullif(btrim(p_datos ->> 'full_name'), ''))),
              jsonb_build_object('provider', p_provider, 'providers', jsonb_build_array(p_provider)))
      returning id into v_usuario;
    end if;
    insert into auth.identities (user_id, provider, provider_id, identity_data, last_sign_in_at)
    values (v_usuario, p_provider, p_sub, p_datos, now());
    perform auth.gw_anotar_proveedores(v_usuario);
  end if;

  if p_flujo is null then
    return jsonb_build_object('sesion', auth.gw_abrir_sesion(v_usuario, 'oauth'));
  end if;
  v_codigo := auth.gw_token();
  update auth.flow_state set user_id = v_usuario, auth_code_hash = auth.gw_hash(v_codigo), updated_at = now()
   where id = p_flujo and user_id is null
  returning redirect_to into v_redirect;
  if not found then
    return jsonb_build_object('fallo', 'flow_state_not_found');
  end if;
  return jsonb_build_object('auth_code', v_codigo, 'redirect_to', v_redirect);
end
$$;

-- Exchanges a web flow's auth code (five minutes, once) and the client's verifier for a session.
create or replace function auth.gw_canjear(p_codigo text, p_verificador text) returns jsonb
language plpgsql volatile set search_path = pg_catalog, public, extensions as $$
declare
  v_flujo auth.flow_state;
  v_calculado text;
begin
  delete from auth.flow_state where auth_code_hash = auth.gw_hash(p_codigo) returning * into v_flujo;
  if not found or v_flujo.updated_at < now() - interval '5 minutes' then
    return jsonb_build_object('fallo', 'flow_state_not_found');
  end if;
  v_calculado := case v_flujo.code_challenge_method
    when 's256' then translate(rtrim(encode(digest(p_verificador, 'sha256'), 'base64'), '='), '+/', '-_')
    else p_verificador end;
  if v_calculado <> v_flujo.code_challenge then
    return jsonb_build_object('fallo', 'bad_code_verifier');
  end if;
  return jsonb_build_object('sesion', auth.gw_abrir_sesion(v_flujo.user_id, 'oauth'));
end
$$;

