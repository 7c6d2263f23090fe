-- The realtime check of a batch reads each table's rows in privado.cambios_visibles itself, and the
-- existence check has static reads too, both written out by privado.escribir_filas_visibles
-- (temas/60_cambios.sql): the separate per-table read goes.
drop function if exists privado.filas_visibles(text, jsonb);
