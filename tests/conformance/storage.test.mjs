// File storage through the official JS client: profile photos and the published downloads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readdirSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { entorno, token, personaConProyecto, cliente, sql } from './lib/comun.mjs';

const e = entorno();
const jpeg = (n) => Buffer.concat([Buffer.from([0xff, 0xd8, 0xff]), Buffer.alloc(n, 7)]);

test('a person uploads a photo under their own folder and anyone reads it back as stored', async () => {
  const ana = personaConProyecto(e);
  const c = cliente(e.PELMARO_PRUEBA_URL, e, token(e, ana.persona));
  const ruta = `${ana.persona}/foto-1700000000.jpg`;
  const fotos = c.storage.from('fotos');
  let r = await fotos.upload(ruta, jpeg(100), { contentType: 'image/jpeg', cacheControl: '3600', upsert: true });
  assert.equal(r.error, null);
  assert.equal(r.data.fullPath, `fotos/${ruta}`);
  assert.match(r.data.id, /^[0-9a-f-]{36}$/);

  // Overwriting is allowed with upsert, refused without it.
  r = await fotos.upload(ruta, jpeg(200), { contentType: 'image/jpeg', upsert: true });
  assert.equal(r.error, null);
  r = await fotos.upload(ruta, jpeg(300), { contentType: 'image/jpeg', upsert: false });
  assert.equal(r.error?.statusCode, '409');

  const { publicUrl } = fotos.getPublicUrl(ruta).data;
  const leido = await fetch(publicUrl);
  assert.equal(leido.status, 200);
  assert.equal(leido.headers.get('content-type'), 'image/jpeg');
  assert.equal(leido.headers.get('cache-control'), 'max-age=3600');
  assert.deepEqual(Buffer.from(await leido.arrayBuffer()), jpeg(200));

  // A Blob goes as a multipart form, the way a browser sends it.
  const blob = new Blob([jpeg(50)], { type: 'image/png' });
  r = await fotos.upload(`${ana.persona}/b.png`, blob, { cacheControl: '60', upsert: true });
  assert.equal(r.error, null);
  const b = await fetch(fotos.getPublicUrl(`${ana.persona}/b.png`).data.publicUrl);
  assert.equal(b.headers.get('content-type'), 'image/png');
  assert.equal(b.headers.get('cache-control'), 'max-age=60');
  assert.deepEqual(Buffer.from(await b.arrayBuffer()), jpeg(50));
});

test('writes outside one\'s folder, to downloads, too large or without a session are refused', async () => {
  const ana = personaConProyecto(e);
  const beto = personaConProyecto(e);
  const c = cliente(e.PELMARO_PRUEBA_URL, e, token(e, ana.persona));
  const anonimo = cliente(e.PELMARO_PRUEBA_URL, e, e.PELMARO_PRUEBA_CLAVE);
  const casos = [
    ['another person\'s folder', c, 'fotos', `${beto.persona}/x.jpg`, jpeg(10), '403'],
    ['the downloads bucket', c, 'descargas', 'version.json', Buffer.from('{}'), '403'],
    ['an object over the bucket\'s limit', c, 'fotos', `${ana.persona}/grande.jpg`, jpeg(6 * 1024 * 1024), '413'],
    ['no session', anonimo, 'fotos', `${ana.persona}/y.jpg`, jpeg(10), '403'],
    ['an unknown bucket', c, 'nada', `${ana.persona}/z.jpg`, jpeg(10), '404'],
  ];
  for (const [que, cl, cubeta, ruta, datos, estado] of casos) {
    const r = await cl.storage.from(cubeta).upload(ruta, datos, { contentType: 'image/jpeg', upsert: true });
    assert.equal(String(r.error?.statusCode), estado, que);
  }
  const leido = await fetch(c.storage.from('fotos').getPublicUrl(`${beto.persona}/x.jpg`).data.publicUrl);
  assert.equal(leido.status, 404);
});

test('photos are raster images; public reads never run in the backend\'s origin', async () => {
  const ana = personaConProyecto(e);
  const fotos = cliente(e.PELMARO_PRUEBA_URL, e, token(e, ana.persona)).storage.from('fotos');
  const casos = [
    ['HTML', 'a.html', 'text/html', null],
    ['SVG', 'a.svg', 'image/svg+xml', null],
    ['JavaScript', 'a.js', 'text/javascript', null],
    ['XHTML', 'a.xhtml', 'application/xhtml+xml', null],
    ['JPEG', 'a.jpg', 'image/jpeg', 'image/jpeg'],
    ['PNG with a parameter', 'b.png', 'IMAGE/PNG; q=1', 'IMAGE/PNG; q=1'],
  ];
  for (const [que, nombre, contentType, servido] of casos) {
    const r = await fotos.upload(`${ana.persona}/${nombre}`, Buffer.from('<script>alert(1)</script>'), { contentType, upsert: true });
    if (!servido) {
      assert.equal(String(r.error?.statusCode), '415', que);
      continue;
    }
    assert.equal(r.error, null, que);
    const leido = await fetch(fotos.getPublicUrl(`${ana.persona}/${nombre}`).data.publicUrl);
    assert.equal(leido.headers.get('content-type'), servido, que);
    assert.equal(leido.headers.get('x-content-type-options'), 'nosniff', que);
    assert.equal(leido.headers.get('content-disposition'), null, que);
  }
  // An active type stored before images were required goes out as an attachment.
  const viejo = `${ana.persona}/viejo.html`;
  mkdirSync(path.join(e.PELMARO_PRUEBA_DIR, 'almacen', 'fotos', ana.persona), { recursive: true });
  writeFileSync(path.join(e.PELMARO_PRUEBA_DIR, 'almacen', 'fotos', viejo), '<script>alert(1)</script>');
  sql(e, `insert into storage.objetos (cubeta, ruta, tipo) values ('fotos', '${viejo}', 'text/html')`);
  const leido = await fetch(fotos.getPublicUrl(viejo).data.publicUrl);
  assert.equal(leido.status, 200);
  assert.equal(leido.headers.get('content-disposition'), 'attachment');
  assert.equal(leido.headers.get('x-content-type-options'), 'nosniff');
});

test('an object and a folder of the same name conflict, in either order', async () => {
  const ana = personaConProyecto(e);
  const fotos = cliente(e.PELMARO_PRUEBA_URL, e, token(e, ana.persona)).storage.from('fotos');
  const casos = [
    ['an object, then one below it', ['a', 'a/b.png']],
    ['an object, then one above it', ['c/d.png', 'c']],
  ];
  for (const [que, [primero, segundo]] of casos) {
    assert.equal((await fotos.upload(`${ana.persona}/${primero}`, jpeg(5), { contentType: 'image/png' })).error, null, que);
    const r = await fotos.upload(`${ana.persona}/${segundo}`, jpeg(5), { contentType: 'image/png', upsert: true });
    assert.equal(String(r.error?.statusCode), '409', que);
    const leido = await fetch(fotos.getPublicUrl(`${ana.persona}/${segundo}`).data.publicUrl);
    assert.equal(leido.status, 404, `${que}: no row is left behind`);
  }
});

// The path exactly as written: fetch() would resolve the dot segments first.
function crudo(method, ruta, headers, cuerpo) {
  const url = new URL(e.PELMARO_PRUEBA_URL);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, method, path: ruta, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end(cuerpo);
  });
}

test('unsafe paths are refused before anything touches the disk', async () => {
  const ana = personaConProyecto(e);
  const jwt = token(e, ana.persona);
  const almacen = path.join(e.PELMARO_PRUEBA_DIR, 'almacen');
  const antes = readdirSync(almacen, { recursive: true }).sort();
  const rutas = [
    `${ana.persona}/../${ana.persona}/a.jpg`,
    `${ana.persona}/%2e%2e/a.jpg`,
    `${ana.persona}//a.jpg`,
    `${ana.persona}/a%5Cb.jpg`,
    `${ana.persona}/a%0Ab.jpg`,
    `${ana.persona}/a%00.jpg`,
    `${ana.persona}/`,
    `${ana.persona}/a%2`,
  ];
  for (const ruta of rutas) {
    const estado = await crudo('POST', `/storage/v1/object/fotos/${ruta}`, {
      apikey: e.PELMARO_PRUEBA_CLAVE, authorization: `Bearer ${jwt}`, 'content-type': 'image/jpeg', 'x-upsert': 'true',
    }, jpeg(5));
    assert.equal(estado, 400, ruta);
  }
  for (const ruta of ['fotos/../entorno', 'fotos/%2e%2e/x', '../x', 'descargas/..%2F..%2Fentorno']) {
    assert.equal(await crudo('GET', `/storage/v1/object/public/${ruta}`, {}), 400, ruta);
  }
  assert.deepEqual(readdirSync(almacen, { recursive: true }).sort(), antes);
});

test('the publishing command puts the update feed into downloads, read fresh by anyone', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'publicar-'));
  const feed = path.join(dir, 'version.json');
  writeFileSync(feed, JSON.stringify({ version: '1.2', compilacion: 12 }));
  const guion = path.resolve('..', '..', 'scripts', 'publicar');
  const env = { ...process.env, PELMARO_ALMACEN: path.join(e.PELMARO_PRUEBA_DIR, 'almacen'), PELMARO_PUBLICAR_BD: e.PELMARO_PRUEBA_BD };
  execFileSync('bash', [guion, feed, 'version.json'], { env, stdio: 'pipe' });
  const r = await fetch(`${e.PELMARO_PRUEBA_URL}/storage/v1/object/public/descargas/version.json`);
  assert.equal(r.status, 200);
  assert.equal(r.headers.get('content-type'), 'application/json');
  assert.equal(r.headers.get('cache-control'), 'no-cache');
  assert.deepEqual(await r.json(), { version: '1.2', compilacion: 12 });
  assert.throws(() => execFileSync('bash', [guion, feed, '../fuera.json'], { env, stdio: 'pipe' }));
});
