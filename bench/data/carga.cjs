// The nine reads of the two loads through the official JS client; prints the median time in milliseconds.
const path = require('path');
const { createRequire } = require('module');
const raiz = process.argv[2];
const requerir = createRequire(path.join(raiz, 'tests/conformance/package.json'));
const { createClient } = requerir('@supabase/supabase-js');

async function main() {
  const cliente = createClient(process.env.BANCO_URL, process.env.BANCO_CLAVE, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: requerir('ws') },
  });
  const { error } = await cliente.auth.signInWithPassword({
    email: process.env.BANCO_CORREO,
    password: process.env.BANCO_CONTRASENA,
  });
  if (error) throw error;
  const leer = async (consulta) => {
    const { data, error } = await consulta;
    if (error) throw error;
    return data;
  };
  const tiempos = [];
  for (let i = 0; i < Number(process.env.BANCO_RONDAS || 7); i++) {
    const inicio = process.hrtime.bigint();
    await Promise.all([
      leer(cliente.from('proyectos').select('*').eq('archivado', false).order('orden', { ascending: true, nullsFirst: false })),
      leer(cliente.from('publicaciones').select('*')),
      leer(cliente.from('publicacion_comentarios').select('*').order('creado', { ascending: true, nullsFirst: false })),
      leer(cliente.from('proyecto_miembros').select('proyecto_id,perfil_id,rol')),
      leer(cliente.from('perfiles').select('id,nombre,correo,foto,es_admin').order('nombre', { ascending: true, nullsFirst: false })),
      leer(cliente.from('invitaciones').select('id,correo,proyecto_id,rol')),
      leer(cliente.from('guia_secciones').select('*').order('orden', { ascending: true })),
      leer(cliente.from('auditorias').select('*').order('creada', { ascending: false })),
      leer(cliente.from('ideas_mensajes').select('*').order('creado', { ascending: false }).limit(2000)),
    ]);
    tiempos.push(Number(process.hrtime.bigint() - inicio) / 1e6);
  }
  tiempos.sort((a, b) => a - b);
  console.log(tiempos[Math.floor(tiempos.length / 2)].toFixed(1));
  process.exit(0);
}

main().catch((e) => {
  console.error(e && e.message ? e.message : e);
  process.exit(1);
});
