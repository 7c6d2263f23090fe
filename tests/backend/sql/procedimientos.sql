-- The remote procedures: the model key's state and the push devices.
begin;
select no_plan();
\ir semilla.psql

insert into privado.claves_modelo (proyecto_id, cifrada, nonce, clave_fin, activo)
values ('10000000-0000-0000-0000-000000000001', '\x00', '\x01', 'a1b2', true);

select is(pg_temp.intentar(actor, $$select * from public.estado_claude('10000000-0000-0000-0000-000000000001')$$),
          esperado, actor || ' pide el estado de la clave de P')
from (values ('miembro', 'si'), ('admin', 'si'), ('ajeno', 'denegado'), ('anonimo', 'denegado')) v (actor, esperado);
select is(pg_temp.intentar('ajeno', $$select * from public.estado_claude('20000000-0000-0000-0000-000000000002')$$),
          'no', 'un proyecto sin clave no da filas');

select lives_ok($$select pg_temp.hacer('miembro', $q$select set_config('prueba.estado',
                  (select (e.*)::text from public.estado_claude('10000000-0000-0000-0000-000000000001') e), true)$q$)$$,
                'leer el estado');
select is(current_setting('prueba.estado'), '(t,a1b2)', 'el estado dice activo y el final de la clave');

-- Devices belong to whoever registers them; the same token registered twice stays one row.
select lives_ok($$select pg_temp.hacer('miembro', $q$select public.registrar_dispositivo('abc', 'macos', 'sandbox')$q$)$$,
                'registrar un dispositivo');
select lives_ok($$select pg_temp.hacer('miembro', $q$select public.registrar_dispositivo('abc', 'macos', 'production')$q$)$$,
                'registrarlo otra vez');
select lives_ok($$select pg_temp.hacer('ajeno', $q$select public.registrar_dispositivo('abc', 'macos', 'production')$q$)$$,
                'otra persona registra el mismo token');
select results_eq($$select perfil_id::text, entorno from privado.dispositivos where token = 'abc' order by perfil_id$$,
                  $$values ('00000000-0000-0000-0000-0000000000b2', 'production'),
                           ('00000000-0000-0000-0000-0000000000c3', 'production')$$,
                  'un registro por persona y token, con el último entorno');
select lives_ok($$select pg_temp.hacer('ajeno', $q$select public.quitar_dispositivo('abc')$q$)$$, 'quitar un dispositivo');
select results_eq($$select perfil_id::text from privado.dispositivos where token = 'abc'$$,
                  $$values ('00000000-0000-0000-0000-0000000000b2')$$, 'quitar solo borra el registro propio');
select is(pg_temp.intentar('anonimo', $$select public.registrar_dispositivo('x', 'macos', 'production')$$), 'denegado',
          'sin sesión no se registra nada');
select throws_ok($$select pg_temp.hacer('miembro', $q$select public.registrar_dispositivo('', 'macos', 'production')$q$)$$,
                 '22023', null, 'un token vacío se rechaza');

select * from finish();
rollback;
