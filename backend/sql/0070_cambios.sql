-- Change records for the realtime channels: the triggers and the gateway's checks are in
-- temas/60_cambios.sql. The gateway's login role calls those checks in privado.
grant usage on schema privado to autenticador;
