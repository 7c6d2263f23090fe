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
