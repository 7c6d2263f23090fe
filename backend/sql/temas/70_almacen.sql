-- File storage: who may read and write the objects' rows (the bytes live on disk under PELMARO_ALMACEN).
-- Public buckets are read by anyone.

drop policy if exists leer on storage.cubetas;
create policy leer on storage.cubetas for select using (true);

drop policy if exists leer on storage.objetos;
create policy leer on storage.objetos for select
    using (exists (select 1 from storage.cubetas c where c.id = cubeta and c.publica));

-- A person writes profile photos only under the folder named by their own id. Nobody writes
-- "descargas" through the gateway: the publishing command works as the database owner.
drop policy if exists subir_foto on storage.objetos;
create policy subir_foto on storage.objetos for insert to authenticated
    with check (cubeta = 'fotos' and split_part(ruta, '/', 1) = auth.uid()::text);

drop policy if exists cambiar_foto on storage.objetos;
create policy cambiar_foto on storage.objetos for update to authenticated
    using (cubeta = 'fotos' and split_part(ruta, '/', 1) = auth.uid()::text)
    with check (cubeta = 'fotos' and split_part(ruta, '/', 1) = auth.uid()::text);
