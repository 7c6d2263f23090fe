#pragma once

// The seeded team the benchmarks load: 20 projects, 10,000 cards, 50,000 comments, 2,000 idea messages.
namespace Siembra {

// Once per backend (a second run on the same backend reuses it); the new account joins every
// project.
inline constexpr const char* equipo = R"SQL(
do $siembra$
begin
if exists (select from proyectos where nombre = 'Proyecto 1') then
  return;
end if;
insert into proyectos (id, nombre, orden)
  select ('00000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid, 'Proyecto ' || i, i
  from generate_series(1, 20) i;
insert into publicaciones (id, proyecto_id, titulo, texto, laminas, pendientes, orden, fecha_salida)
  select ('10000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid,
         ('00000000-0000-4000-8000-' || lpad((1 + i % 20)::text, 12, '0'))::uuid,
         'Tarjeta ' || i, repeat('Texto de la publicación. ', 8),
         '[{"texto":"uno"},{"texto":"dos"},{"texto":"tres"}]'::jsonb, '[{"texto":"grabar","hecho":false}]'::jsonb,
         i, now() + i * interval '1 hour'
  from generate_series(1, 10000) i;
insert into publicacion_comentarios (publicacion_id, autor_id, texto)
  select ('10000000-0000-4000-8000-' || lpad((1 + i % 10000)::text, 12, '0'))::uuid, '%1', 'Comentario ' || i
  from generate_series(1, 50000) i;
insert into ideas_mensajes (proyecto_id, texto, creado)
  select ('00000000-0000-4000-8000-' || lpad((1 + i % 20)::text, 12, '0'))::uuid, 'Idea ' || i,
         now() - i * interval '1 minute'
  from generate_series(1, 2000) i;
end
$siembra$;
insert into proyecto_miembros (proyecto_id, perfil_id, rol)
  select id, '%1', 'admin' from proyectos where nombre like 'Proyecto %'
  on conflict do nothing;
)SQL";

} // namespace Siembra
