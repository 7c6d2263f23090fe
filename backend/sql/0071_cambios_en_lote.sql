-- The gateway checks a batch of changes against all their subscribers in one call
-- (privado.cambios_visibles, temas/60_cambios.sql), which replaces the one-change-at-a-time check.
drop function if exists privado.cambio_visible(text, text, jsonb, uuid, jsonb);
