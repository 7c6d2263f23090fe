-- The types a bucket takes (null: any). Profile photos are raster images only: an HTML, SVG or
-- script file in "fotos" would be served from the backend's own origin.
alter table storage.cubetas add column if not exists tipos text[];

update storage.cubetas
   set tipos = array['image/jpeg', 'image/png', 'image/gif', 'image/webp', 'image/avif', 'image/heic', 'image/heif']
 where id = 'fotos';
