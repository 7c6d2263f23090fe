// The sign-in service as the official JS client uses it: sign-up with a mailed code, password sign-in,
// refresh-token rotation, the user, sign-out scopes, recovery, throttling, and the two provider flows
// (web sign-in with code exchange, identity tokens) against a loopback OpenID provider.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createHash, randomUUID } from 'node:crypto';
import { entorno as ajustes, consulta, cliente as clienteDe, gatewayPropio } from './lib/comun.mjs';
import { iniciarProveedor } from '../support/oidc-falso.mjs';

const entorno = ajustes();
const CLAVE = entorno.PELMARO_PRUEBA_CLAVE;

const sql = (texto) => consulta(entorno, texto);
const literal = (t) => `'${t.replaceAll("'", "''")}'`;

function memoria() {
  const datos = new Map();
  return {
    getItem: (k) => (datos.has(k) ? datos.get(k) : null),
    setItem: (k, v) => void datos.set(k, v),
    removeItem: (k) => void datos.delete(k),
  };
}

// Keeps its own session, as the application does.
function cliente(url = entorno.PELMARO_PRUEBA_URL) {
  return clienteDe(url, entorno, null, {
    auth: { storage: memoria(), persistSession: true, flowType: 'pkce', detectSessionInUrl: false },
  });
}

const correoNuevo = () => `p-${randomUUID().slice(0, 12)}@prueba.test`;
const correos = (para) => Number(sql(`select count(*) from privado.correos where para = ${literal(para)}`));

// The newest code mailed to an address (the outbox row, read before anything blanks it).
function codigo(para) {
  const c = sql(`select substring(cuerpo from '\\d{6}') from privado.correos where para = ${literal(para)} order by id desc limit 1`);
  assert.match(c, /^\d{6}$/, `no code mailed to ${para}`);
  return c;
}

// Lets the next mail to an address through the once-a-minute throttle.
const sinEspera = (para) => sql(`update auth.envios set ultimo = now() - interval '2 minutes' where correo = ${literal(para)}`);

async function cuentaConfirmada(clave = 'secreto-1') {
  const correo = correoNuevo();
  const c = cliente();
  const alta = await c.auth.signUp({ email: correo, password: clave, options: { data: { nombre: 'Ana' } } });
  assert.equal(alta.error, null);
  const v = await c.auth.verifyOtp({ email: correo, token: codigo(correo), type: 'signup' });
  assert.equal(v.error, null);
  return { correo, clave, cliente: c, id: v.data.user.id };
}

async function entrar(correo, clave) {
  const c = cliente();
  const r = await c.auth.signInWithPassword({ email: correo, password: clave });
  assert.equal(r.error, null);
  return c;
}

test('settings name the enabled sign-in methods', async () => {
  const r = await fetch(`${entorno.PELMARO_PRUEBA_URL}/auth/v1/settings`, { headers: { apikey: CLAVE } });
  const ajustes = await r.json();
  assert.equal(ajustes.external.email, true);
  assert.equal(typeof ajustes.external.google, 'boolean');
  assert.equal(ajustes.mailer_autoconfirm, false);
});

test('sign-up mails a code; before it the password is refused as unconfirmed; the code signs in', async () => {
  const correo = correoNuevo();
  const c = cliente();
  const alta = await c.auth.signUp({ email: correo.toUpperCase(), password: 'secreto-1', options: { data: { nombre: 'Ana' } } });
  assert.equal(alta.error, null);
  assert.equal(alta.data.session, null);
  assert.equal(alta.data.user.email, correo);
  assert.deepEqual(alta.data.user.identities.map((i) => i.provider), ['email']);
  assert.equal(alta.data.user.user_metadata.nombre, 'Ana');

  const antes = await cliente().auth.signInWithPassword({ email: correo, password: 'secreto-1' });
  assert.equal(antes.error.message, 'Email not confirmed');

  const v = await c.auth.verifyOtp({ email: correo, token: codigo(correo), type: 'signup' });
  assert.equal(v.error, null);
  assert.equal(v.data.session.user.id, alta.data.user.id);
  assert.equal(v.data.session.expires_in, 3600);
  assert.ok(v.data.user.email_confirmed_at);
  const { data } = await c.auth.getUser();
  assert.equal(data.user.id, alta.data.user.id);
  // The profile row is made by the database for the new person.
  assert.equal(sql(`select nombre from public.perfiles where id = '${alta.data.user.id}'`), 'Ana');
});

test('a registered address answers a user without identities and mails nothing', async () => {
  const { correo } = await cuentaConfirmada();
  const antes = correos(correo);
  const r = await cliente().auth.signUp({ email: correo, password: 'otra-clave' });
  assert.equal(r.error, null);
  assert.equal(r.data.session, null);
  assert.deepEqual(r.data.user.identities, []);
  assert.equal(correos(correo), antes);
  // The old password still holds.
  await entrar(correo, 'secreto-1');
});

test('sign-up input errors use the texts clients translate', async () => {
  const c = cliente();
  const malo = await c.auth.signUp({ email: 'no-es-un-correo', password: 'secreto-1' });
  assert.equal(malo.error.message, 'Unable to validate email address: invalid format');
  const corta = await c.auth.signUp({ email: correoNuevo(), password: '12345' });
  assert.equal(corta.error.message, 'Password should be at least 6 characters.');
  assert.equal(corta.error.name, 'AuthWeakPasswordError');
});

test('codes: a wrong one is refused, and five wrong tries spend the right one', async () => {
  const correo = correoNuevo();
  const c = cliente();
  await c.auth.signUp({ email: correo, password: 'secreto-1' });
  const bueno = codigo(correo);
  const malo = bueno === '000000' ? '111111' : '000000';
  for (let i = 0; i < 5; i++) {
    const r = await c.auth.verifyOtp({ email: correo, token: malo, type: 'signup' });
    assert.equal(r.error.message, 'Token has expired or is invalid');
    assert.equal(r.error.status, 403);
  }
  const tarde = await c.auth.verifyOtp({ email: correo, token: bueno, type: 'signup' });
  assert.equal(tarde.error.message, 'Token has expired or is invalid');
  // Stored hashed: the outbox has the code, the code table never does.
  assert.equal(sql(`select count(*) from auth.one_time_codes where codigo_hash = ${literal(bueno)}`), '0');
});

test('a code older than an hour is refused', async () => {
  const correo = correoNuevo();
  const c = cliente();
  await c.auth.signUp({ email: correo, password: 'secreto-1' });
  sql(`update auth.one_time_codes set creado = now() - interval '61 minutes'
        where user_id = (select id from auth.users where email = ${literal(correo)})`);
  const r = await c.auth.verifyOtp({ email: correo, token: codigo(correo), type: 'signup' });
  assert.equal(r.error.message, 'Token has expired or is invalid');
});

test('the outbox forgets codes: at once when sent by SMTP, after an hour when printed', async () => {
  const correo = correoNuevo();
  await cliente().auth.signUp({ email: correo, password: 'secreto-1' });
  const id = sql(`select id from privado.correos where para = ${literal(correo)}`);
  sql(`select privado.correo_entregado(${id}, true, null)`);
  assert.equal(sql(`select cuerpo from privado.correos where id = ${id}`), '');

  const otro = correoNuevo();
  await cliente().auth.signUp({ email: otro, password: 'secreto-1' });
  const impreso = sql(`select id from privado.correos where para = ${literal(otro)}`);
  sql(`select privado.correo_entregado(${impreso}, false, null)`);
  assert.match(sql(`select cuerpo from privado.correos where id = ${impreso}`), /\d{6}/);
  sql(`update privado.correos set creado = now() - interval '61 minutes' where id = ${impreso}`);
  sql(`select privado.correo_entregado(${impreso}, false, null)`);
  assert.equal(sql(`select cuerpo from privado.correos where id = ${impreso}`), '');
});

test('the hourly mail limits of an address refuse and say how long they last', async () => {
  // What fills each limit, the moment it lets a request through again, and the seconds from the filling.
  const casos = [
    ['mail queued in bulk', (para) => sql(`insert into privado.correos (para, asunto, cuerpo, enviado, creado)
       select ${literal(para)}, 'x', 'x', now(), now() - case when i = 0 then interval '55 minutes' else interval '40 minutes' end
       from generate_series(0, 10) i`),
     (para) => `(select max(creado) from privado.correos where para = ${literal(para)}) + interval '1 hour'`, 20 * 60],
    ['requests of two kinds', (para) => sql(`insert into auth.envios (correo, tipo, ultimo, hora, cuenta) values
       (${literal(para)}, 'recovery', now() - interval '50 minutes', now() - interval '50 minutes', 6),
       (${literal(para)}, 'signup', now() - interval '20 minutes', now() - interval '20 minutes', 4)`),
     (para) => `(select min(hora) from auth.envios where correo = ${literal(para)}) + interval '1 hour'`, 10 * 60],
  ];
  const puerto = Number(new URL(entorno.PELMARO_PRUEBA_URL).port);
  for (const [que, llenar, hasta, espera] of casos) {
    const para = correoNuevo();
    llenar(para);
    const r = await pedir({ puerto, ruta: '/auth/v1/recover', cuerpo: { email: para } });
    assert.equal(r.estado, 429, que);
    assert.equal(JSON.parse(r.cuerpo).msg, 'Email rate limit exceeded', que);
    const segundos = Number(r.cabeceras['retry-after']);
    const resto = Number(sql(`select ceil(extract(epoch from ${hasta(para)} - now()))`));
    assert.ok(resto <= segundos && segundos <= espera, `${que}: Retry-After ${r.cabeceras['retry-after']}`);
    const c = await cliente().auth.resetPasswordForEmail(para);
    assert.deepEqual([c.error?.status, c.error?.message], [429, 'Email rate limit exceeded'], que);
  }
});

test('resend is throttled per address and a new code replaces the old one', async () => {
  const correo = correoNuevo();
  const c = cliente();
  await c.auth.signUp({ email: correo, password: 'secreto-1' });
  const primero = codigo(correo);
  const pronto = await c.auth.resend({ type: 'signup', email: correo });
  assert.match(pronto.error.message, /^For security purposes, you can only request this after \d+ seconds\.$/);
  assert.equal(pronto.error.status, 429);

  sinEspera(correo);
  const otra = await c.auth.resend({ type: 'signup', email: correo });
  assert.equal(otra.error, null);
  const segundo = codigo(correo);
  if (segundo !== primero) {
    const viejo = await c.auth.verifyOtp({ email: correo, token: primero, type: 'signup' });
    assert.equal(viejo.error.message, 'Token has expired or is invalid');
  }
  const v = await c.auth.verifyOtp({ email: correo, token: segundo, type: 'signup' });
  assert.equal(v.error, null);
});

test('password sign-in refuses a wrong password and an unknown address alike', async () => {
  const { correo } = await cuentaConfirmada();
  for (const [email, password] of [[correo, 'equivocada'], [correoNuevo(), 'secreto-1']]) {
    const r = await cliente().auth.signInWithPassword({ email, password });
    assert.equal(r.error.message, 'Invalid login credentials');
    assert.equal(r.error.status, 400);
  }
  const c = await entrar(correo.toUpperCase(), 'secreto-1');
  const { data } = await c.auth.getSession();
  const claims = JSON.parse(Buffer.from(data.session.access_token.split('.')[1], 'base64url'));
  assert.equal(claims.aud, 'authenticated');
  assert.equal(claims.role, 'authenticated');
  assert.equal(claims.email, correo);
  assert.ok(claims.session_id);
  assert.equal(claims.exp - claims.iat, 3600);
});

test('refresh spends the old token; presenting it again ends the whole session', async () => {
  const { correo } = await cuentaConfirmada();
  const c = await entrar(correo, 'secreto-1');
  const viejo = (await c.auth.getSession()).data.session.refresh_token;
  const r = await c.auth.refreshSession();
  assert.equal(r.error, null);
  const nuevo = r.data.session.refresh_token;
  assert.notEqual(nuevo, viejo);

  const reuso = await cliente().auth.refreshSession({ refresh_token: viejo });
  assert.equal(reuso.error.message, 'Invalid Refresh Token: Already Used');
  const despues = await cliente().auth.refreshSession({ refresh_token: nuevo });
  assert.ok(despues.error, 'the successor of a reused token must be dead too');
  const u = await c.auth.getUser();
  assert.ok(u.error, 'the access token of an ended session no longer reads the user');
});

test('updateUser changes metadata and password under the rules', async () => {
  const { correo, cliente: c, id } = await cuentaConfirmada();
  const datos = await c.auth.updateUser({ data: { foto: 'f.png', nombre: 'Ana María' } });
  assert.equal(datos.error, null);
  assert.deepEqual(datos.data.user.user_metadata, { nombre: 'Ana María', foto: 'f.png' });
  assert.equal(sql(`select raw_user_meta_data->>'foto' from auth.users where id = '${id}'`), 'f.png');

  const igual = await c.auth.updateUser({ password: 'secreto-1' });
  assert.equal(igual.error.message, 'New password should be different from the old password.');
  const corta = await c.auth.updateUser({ password: 'abc' });
  assert.equal(corta.error.message, 'Password should be at least 6 characters.');
  const nueva = await c.auth.updateUser({ password: 'secreto-2' });
  assert.equal(nueva.error, null);
  await entrar(correo, 'secreto-2');
});

test('sign-out scopes: others, local and global', async () => {
  const { correo } = await cuentaConfirmada();
  const [a, b, c] = [await entrar(correo, 'secreto-1'), await entrar(correo, 'secreto-1'), await entrar(correo, 'secreto-1')];
  // The client forgets its own session on sign-out, so each check reads with a copy of the access token.
  const token = async (x) => (await x.auth.getSession()).data.session.access_token;
  const vive = async (jwt) => (await cliente().auth.getUser(jwt)).error === null;
  const [ta, tb, tc] = [await token(a), await token(b), await token(c)];

  assert.equal((await a.auth.signOut({ scope: 'others' })).error, null);
  assert.deepEqual([await vive(ta), await vive(tb), await vive(tc)], [true, false, false]);
  assert.equal((await a.auth.signOut({ scope: 'local' })).error, null);
  assert.equal(await vive(ta), false);

  const [d, e] = [await entrar(correo, 'secreto-1'), await entrar(correo, 'secreto-1')];
  const [td, te] = [await token(d), await token(e)];
  assert.equal((await d.auth.signOut()).error, null);
  assert.deepEqual([await vive(td), await vive(te)], [false, false]);
  const gone = await cliente().auth.getUser(te);
  assert.equal(gone.error.name, 'AuthSessionMissingError');
});

test('recovery: an unknown address answers the same; the code signs in and sets a new password', async () => {
  const { correo } = await cuentaConfirmada();
  const desconocido = correoNuevo();
  assert.equal((await cliente().auth.resetPasswordForEmail(desconocido)).error, null);
  assert.equal(correos(desconocido), 0);

  const c = cliente();
  assert.equal((await c.auth.resetPasswordForEmail(correo)).error, null);
  const otra = await c.auth.resetPasswordForEmail(correo);
  assert.match(otra.error.message, /^For security purposes, you can only request this after \d+ seconds\.$/);

  const v = await c.auth.verifyOtp({ email: correo, token: codigo(correo), type: 'recovery' });
  assert.equal(v.error, null);
  assert.equal((await c.auth.updateUser({ password: 'recuperada' })).error, null);
  await entrar(correo, 'recuperada');
  const vieja = await cliente().auth.signInWithPassword({ email: correo, password: 'secreto-1' });
  assert.equal(vieja.error.message, 'Invalid login credentials');
});

test('a repeated sign-up of an unconfirmed address mails the code again and keeps the first password', async () => {
  const correo = correoNuevo();
  const duena = await cliente().auth.signUp({ email: correo, password: 'de-la-duena', options: { data: { nombre: 'Ana' } } });
  assert.equal(duena.error, null);
  sinEspera(correo);
  const otro = await cliente().auth.signUp({ email: correo, password: 'del-intruso', options: { data: { nombre: 'Intruso' } } });
  assert.equal(otro.error, null);
  assert.equal(otro.data.user.id, duena.data.user.id);
  const v = await cliente().auth.verifyOtp({ email: correo, token: codigo(correo), type: 'signup' });
  assert.equal(v.error, null);
  assert.equal(v.data.user.user_metadata.nombre, 'Ana');
  const intruso = await cliente().auth.signInWithPassword({ email: correo, password: 'del-intruso' });
  assert.equal(intruso.error.message, 'Invalid login credentials');
  await entrar(correo, 'de-la-duena');
});

test('a new password, by change or by recovery, ends the other sessions', async () => {
  const casos = [
    ['changed while signed in', (correo) => entrar(correo, 'secreto-1')],
    ['set after a recovery code', async (correo) => {
      const c = cliente();
      sinEspera(correo);
      assert.equal((await c.auth.resetPasswordForEmail(correo)).error, null);
      assert.equal((await c.auth.verifyOtp({ email: correo, token: codigo(correo), type: 'recovery' })).error, null);
      return c;
    }],
  ];
  for (const [que, sesion] of casos) {
    const { correo } = await cuentaConfirmada();
    const otra = await entrar(correo, 'secreto-1');
    const refresco = (await otra.auth.getSession()).data.session.refresh_token;
    const acceso = (await otra.auth.getSession()).data.session.access_token;
    const c = await sesion(correo);
    assert.equal((await c.auth.updateUser({ password: 'secreto-nuevo' })).error, null, que);
    const r = await cliente().auth.refreshSession({ refresh_token: refresco });
    assert.equal(r.error?.message, 'Invalid Refresh Token: Refresh Token Not Found', que);
    assert.ok((await cliente().auth.getUser(acceso)).error, que);
    // The session that set it goes on.
    assert.equal((await c.auth.refreshSession()).error, null, que);
  }
});

test('passwords bcrypt cannot keep whole are refused, on sign-up and on change', async () => {
  const { cliente: c } = await cuentaConfirmada();
  const casos = [
    ['a NUL byte', 'ab\u0000cdefgh', 'Password cannot contain a NUL character'],
    ['73 bytes', 'x'.repeat(73), 'Password cannot be longer than 72 bytes'],
    ['37 two-byte letters', 'ñ'.repeat(37), 'Password cannot be longer than 72 bytes'],
    ['72 bytes', 'ñ'.repeat(36), null],
  ];
  for (const [que, password, texto] of casos) {
    const alta = await cliente().auth.signUp({ email: correoNuevo(), password });
    const cambio = await c.auth.updateUser({ password });
    for (const r of [alta, cambio]) {
      assert.equal(r.error?.message ?? null, texto, que);
      if (texto) assert.equal(r.error.status, 422, que);
    }
  }
  // A NUL never reaches the database at sign-in either.
  const { correo } = await cuentaConfirmada('ab-seguro');
  const r = await cliente().auth.signInWithPassword({ email: correo, password: 'ab\u0000x' });
  assert.equal(r.error.message, 'Invalid login credentials');
});

test('recovery and resend are throttled alike for known, unconfirmed and unknown addresses', async () => {
  const { correo: confirmada } = await cuentaConfirmada();
  const sinConfirmar = correoNuevo();
  await cliente().auth.signUp({ email: sinConfirmar, password: 'secreto-1' });
  const casos = [
    ['a confirmed address', confirmada],
    ['an unconfirmed address', sinConfirmar],
    ['an unknown address', correoNuevo()],
  ];
  for (const [que, correo] of casos) {
    sinEspera(correo);
    for (const pedir of [(c) => c.auth.resetPasswordForEmail(correo), (c) => c.auth.resend({ type: 'signup', email: correo })]) {
      const [primero, segundo] = [await pedir(cliente()), await pedir(cliente())];
      assert.equal(primero.error, null, que);
      assert.equal(segundo.error?.status, 429, que);
      assert.match(segundo.error.message, /^For security purposes/, que);
    }
  }
});

describe('limits per client and per address, on a gateway of their own', () => {
  let g;
  before(async () => {
    g = await gatewayPropio(entorno, {
      PELMARO_AUTH_FALLOS_CORREO: '3', PELMARO_AUTH_FALLOS_CLIENTE: '8', PELMARO_AUTH_CORREOS_CLIENTE: '3',
    });
  });
  after(async () => g.parar());

  test('failed passwords: an address, known or not, gets three; the client eight; then even the right one waits', async () => {
    const { correo } = await cuentaConfirmada();
    const entrarEn = (email, password) => cliente(g.url).auth.signInWithPassword({ email, password });
    const casos = [
      ['a known address', correo],
      ['an unknown address', correoNuevo()],
    ];
    for (const [que, email] of casos) {
      for (let i = 0; i < 3; i++) assert.equal((await entrarEn(email, 'equivocada')).error.status, 400, que);
      const r = await entrarEn(email, 'secreto-1');
      assert.deepEqual([r.error?.status, r.error?.message], [429, 'Request rate limit reached'], que);
    }
    // Both addresses' refusals did not count; six failures so far, two more for the client.
    for (let i = 0; i < 2; i++) assert.equal((await entrarEn(correoNuevo(), 'equivocada')).error.status, 400);
    assert.equal((await entrarEn(correoNuevo(), 'equivocada')).error.status, 429);
    // The fixture's gateway still lets the owner in.
    await entrar(correo, 'secreto-1');
  });

  test('mail requests: three per client, whatever the addresses', async () => {
    const pedidos = [
      (c) => c.auth.signUp({ email: correoNuevo(), password: 'secreto-1' }),
      (c) => c.auth.resetPasswordForEmail(correoNuevo()),
      (c) => c.auth.resend({ type: 'signup', email: correoNuevo() }),
    ];
    for (const pedir of pedidos) assert.equal((await pedir(cliente(g.url))).error, null);
    for (const pedir of pedidos) {
      const r = await pedir(cliente(g.url));
      assert.deepEqual([r.error?.status, r.error?.message], [429, 'Email rate limit exceeded']);
    }
  });
});

// One request with node's own HTTP client, from a chosen loopback address: the client behind a proxy.
function pedir({ puerto, ruta, cuerpo, desde = '127.0.0.1', cabeceras = {} }) {
  return new Promise((resolve, reject) => {
    const texto = JSON.stringify(cuerpo);
    const r = http.request({
      host: '127.0.0.1', port: puerto, path: ruta, method: 'POST', localAddress: desde,
      headers: { apikey: CLAVE, 'content-type': 'application/json', 'content-length': Buffer.byteLength(texto), ...cabeceras },
    }, (res) => {
      let datos = '';
      res.on('data', (d) => (datos += d));
      res.on('end', () => resolve({ estado: res.statusCode, cabeceras: res.headers, cuerpo: datos }));
    });
    r.on('error', reject);
    r.end(texto);
  });
}

describe('behind a reverse proxy the gateway trusts', () => {
  let g;
  let proxy;
  before(async () => {
    g = await gatewayPropio(entorno, {
      PELMARO_PROXIES: '127.0.0.2', PELMARO_AUTH_CORREOS_CLIENTE: '2', PELMARO_AUTH_FALLOS_CORREO: '2',
    });
    // A loopback proxy that reaches the gateway from 127.0.0.2 and appends its own peer to the header, as
    // nginx's $proxy_add_x_forwarded_for does.
    proxy = http.createServer((req, res) => {
      const antes = req.headers['x-forwarded-for'];
      const par = req.socket.remoteAddress.replace(/^::ffff:/, '');
      const hacia = http.request({
        host: '127.0.0.1', port: g.puerto, path: req.url, method: req.method, localAddress: '127.0.0.2',
        headers: { ...req.headers, 'x-forwarded-for': antes ? `${antes}, ${par}` : par },
      }, (r) => {
        res.writeHead(r.statusCode, r.headers);
        r.pipe(res);
      });
      req.pipe(hacia);
    });
    await new Promise((r) => proxy.listen(0, '127.0.0.1', r));
  });
  after(async () => {
    proxy.closeAllConnections();
    await new Promise((r) => proxy.close(r));
    await g.parar();
  });

  test('clients behind it are counted apart; a forged header from anyone else changes nothing', async () => {
    const porProxy = (desde, cabeceras) =>
      pedir({ puerto: proxy.address().port, ruta: '/auth/v1/recover', cuerpo: { email: correoNuevo() }, desde, cabeceras });
    const directo = (cabeceras) =>
      pedir({ puerto: g.puerto, ruta: '/auth/v1/recover', cuerpo: { email: correoNuevo() }, cabeceras });

    // Two mail requests per client: 127.0.0.3 spends its own.
    assert.deepEqual([(await porProxy('127.0.0.3')).estado, (await porProxy('127.0.0.3')).estado], [200, 200]);
    const agotado = await porProxy('127.0.0.3');
    assert.equal(agotado.estado, 429);
    assert.equal(JSON.parse(agotado.cuerpo).msg, 'Email rate limit exceeded');
    const espera = Number(agotado.cabeceras['retry-after']);
    assert.ok(espera > 3500 && espera <= 3600, `Retry-After ${agotado.cabeceras['retry-after']}`);

    // A peer that is no trusted proxy is counted as itself, whatever address it writes in the header.
    assert.equal((await directo({ 'x-forwarded-for': '127.0.0.4' })).estado, 200);
    assert.equal((await directo({ 'x-forwarded-for': '127.0.0.5' })).estado, 200);
    assert.equal((await directo({ 'x-forwarded-for': '127.0.0.6' })).estado, 429);

    // 127.0.0.4 still has both of its own, and what a client writes before the proxy's entry is passed over.
    assert.equal((await porProxy('127.0.0.4')).estado, 200);
    assert.equal((await porProxy('127.0.0.4', { 'x-forwarded-for': '127.0.0.7' })).estado, 200);
    assert.equal((await porProxy('127.0.0.4', { 'x-forwarded-for': '127.0.0.7' })).estado, 429);
    assert.equal((await porProxy('127.0.0.7')).estado, 200);
  });

  test('a locked address says how long the lock lasts', async () => {
    const { correo } = await cuentaConfirmada();
    const entrarCon = (password) =>
      pedir({ puerto: g.puerto, ruta: '/auth/v1/token?grant_type=password', cuerpo: { email: correo, password } });
    for (let i = 0; i < 2; i++) assert.equal((await entrarCon('equivocada')).estado, 400);
    const cerrado = await entrarCon('equivocada');
    assert.equal(cerrado.estado, 429);
    assert.equal(cerrado.cabeceras['retry-after'], '60', 'the first lock lasts a minute');
    // Even the right password waits for the rest of it.
    const bien = await entrarCon('secreto-1');
    assert.equal(bien.estado, 429);
    const resto = Number(bien.cabeceras['retry-after']);
    assert.ok(resto >= 1 && resto <= 60, `Retry-After ${bien.cabeceras['retry-after']}`);
  });
});

describe('a second gateway: outside providers, accounts confirmed at once', () => {
  let proveedor;
  let gateway;
  let base;

  // A gateway of our own over the test database, with both providers pointing at the fake one.
  before(async () => {
    proveedor = await iniciarProveedor();
    // The system picks the port; the site's address, the callback's base, follows it.
    gateway = await gatewayPropio(entorno, {
      PELMARO_REDIRECCIONES: 'varoviriraroz://auth',
      PELMARO_CONFIRMAR: '0',
      ...proveedor.ajustes('google'),
      ...proveedor.ajustes('apple'),
    });
    base = gateway.url;
  });

  after(async () => {
    await gateway?.parar();
    await proveedor?.cerrar();
  });

  // Follows the browser's redirects by hand while they stay on the sign-in pages (ours and the provider's).
  async function navegar(url) {
    const saltos = [];
    const enCamino = (u) => u.startsWith(`${base}/auth/v1/`) || u.startsWith(`${proveedor.emisor}/`);
    for (let i = 0; i < 5 && enCamino(url); i++) {
      let r = await fetch(url, { redirect: 'manual' });
      if (r.status === 200 && url.startsWith(proveedor.emisor)) {
        const { accion, campos } = await r.json();
        r = await fetch(accion, { method: 'POST', body: new URLSearchParams(campos), redirect: 'manual' });
      }
      assert.equal(r.status, 302, `${url} → ${r.status} ${await r.text()}`);
      url = new URL(r.headers.get('location'), url).toString();
      saltos.push(url);
    }
    return { final: url, saltos };
  }

  async function webGoogle(c, redirectTo = 'varoviriraroz://auth') {
    const { data, error } = await c.auth.signInWithOAuth({
      provider: 'google',
      options: { redirectTo, skipBrowserRedirect: true, queryParams: { prompt: 'select_account' } },
    });
    assert.equal(error, null);
    return navegar(data.url);
  }

  test('settings show the configured providers', async () => {
    const r = await (await fetch(`${base}/auth/v1/settings`, { headers: { apikey: CLAVE } })).json();
    assert.deepEqual([r.external.google, r.external.apple], [true, true]);
  });

  test('web sign-in: provider page, callback, code exchange with the verifier', async () => {
    proveedor.persona = { sub: `g-${randomUUID()}`, email: correoNuevo().toUpperCase(), email_verified: true, name: 'Gina' };
    const c = cliente(base);
    const { final } = await webGoogle(c);
    assert.equal(proveedor.ultimaAutorizacion.prompt, 'select_account');
    assert.equal(proveedor.ultimaAutorizacion.redirect_uri, `${base}/auth/v1/callback`);
    const destino = new URL(final);
    assert.equal(`${destino.protocol}//${destino.host}`, 'varoviriraroz://auth');
    const code = destino.searchParams.get('code');
    assert.ok(code);

    const s = await c.auth.exchangeCodeForSession(code);
    assert.equal(s.error, null);
    assert.equal(s.data.user.email, proveedor.persona.email.toLowerCase());
    assert.equal(s.data.user.app_metadata.provider, 'google');
    assert.deepEqual(s.data.user.identities.map((i) => i.provider), ['google']);
    assert.equal(s.data.user.user_metadata.full_name, 'Gina');

    // A code works once.
    const otra = cliente(base);
    await otra.auth.signInWithOAuth({ provider: 'google', options: { redirectTo: 'varoviriraroz://auth', skipBrowserRedirect: true } });
    const segunda = await otra.auth.exchangeCodeForSession(code);
    assert.ok(segunda.error);
  });

  test('web sign-in: a wrong verifier gets no session, and an unlisted target falls back to the site', async () => {
    proveedor.persona = { sub: `g-${randomUUID()}`, email: correoNuevo(), email_verified: true };
    const { final } = await webGoogle(cliente(base), 'https://ajeno.test/robar');
    assert.ok(final.startsWith(`${base}?code=`) || final.startsWith(`${base}/?code=`), final);
    const code = new URL(final).searchParams.get('code');
    const r = await fetch(`${base}/auth/v1/token?grant_type=pkce`, {
      method: 'POST',
      headers: { apikey: CLAVE, 'content-type': 'application/json' },
      body: JSON.stringify({ auth_code: code, code_verifier: 'x'.repeat(50) }),
    });
    assert.equal(r.status, 400);
    assert.equal((await r.json()).error_code, 'bad_code_verifier');
  });

  test('a callback with an unknown state is refused', async () => {
    const r = await fetch(`${base}/auth/v1/callback?state=inventado&code=x`, { redirect: 'manual' });
    assert.equal(r.status, 400);
  });

  test('identity tokens: nonce hashed, audience, expiry and signature checked', async () => {
    const crudo = randomUUID();
    const nonce = createHash('sha256').update(crudo).digest('hex');
    proveedor.persona = { sub: `a-${randomUUID()}`, email: correoNuevo(), email_verified: 'true' };
    const ok = await cliente(base).auth.signInWithIdToken({ provider: 'apple', token: proveedor.idToken({ nonce }), nonce: crudo });
    assert.equal(ok.error, null);
    assert.equal(ok.data.user.app_metadata.provider, 'apple');
    // The same identity signs in to the same person.
    const otra = await cliente(base).auth.signInWithIdToken({ provider: 'apple', token: proveedor.idToken({ nonce }), nonce: crudo });
    assert.equal(otra.data.user.id, ok.data.user.id);

    const ahora = Math.floor(Date.now() / 1000);
    const casos = [
      ['nonce that does not match', proveedor.idToken({ nonce }), 'otro'],
      ['nonce missing from the token', proveedor.idToken(), crudo],
      ['another audience', proveedor.idToken({ nonce, aud: 'ajeno' }), crudo],
      ['expired', proveedor.idToken({ nonce, exp: ahora - 10 }), crudo],
      ['another issuer', proveedor.idToken({ nonce, iss: 'https://otro.test' }), crudo],
      ['tampered', proveedor.idToken({ nonce }).replace(/\.[^.]*$/, '.AAAA'), crudo],
    ];
    for (const [nombre, token, n] of casos) {
      const r = await cliente(base).auth.signInWithIdToken({ provider: 'apple', token, nonce: n });
      assert.ok(r.error, nombre);
      assert.equal(r.error.status, 400, nombre);
    }
    const ajeno = await cliente(base).auth.signInWithIdToken({ provider: 'github', token: proveedor.idToken() });
    assert.ok(ajeno.error);
  });

  test('a verified provider address joins the existing account of that address', async () => {
    const { correo, id } = await cuentaConfirmada();
    proveedor.persona = { sub: `a-${randomUUID()}`, email: correo, email_verified: true };
    const r = await cliente(base).auth.signInWithIdToken({ provider: 'apple', token: proveedor.idToken() });
    assert.equal(r.error, null);
    assert.equal(r.data.user.id, id);
    assert.deepEqual(r.data.user.identities.map((i) => i.provider).sort(), ['apple', 'email']);
    await entrar(correo, 'secreto-1');
  });

  test('web sign-in whose provider posts its answer back, with the name beside it', async () => {
    proveedor.persona = { sub: `a-${randomUUID()}`, email: correoNuevo(), email_verified: 'true' };
    proveedor.nombrePublicado = { firstName: 'Eva', lastName: 'Luna' };
    const c = cliente(base);
    const { data } = await c.auth.signInWithOAuth({
      provider: 'apple',
      options: { redirectTo: 'varoviriraroz://auth', scopes: 'name email', skipBrowserRedirect: true },
    });
    const { final } = await navegar(data.url);
    assert.equal(proveedor.ultimaAutorizacion.response_mode, 'form_post');
    assert.deepEqual(proveedor.ultimaAutorizacion.scope.split(' ').sort(), ['email', 'name']);
    const s = await c.auth.exchangeCodeForSession(new URL(final).searchParams.get('code'));
    assert.equal(s.error, null);
    assert.equal(s.data.user.app_metadata.provider, 'apple');
    assert.equal(s.data.user.user_metadata.full_name, 'Eva Luna');
    assert.equal(sql(`select nombre from public.perfiles where id = '${s.data.user.id}'`), 'Eva Luna');
    proveedor.nombrePublicado = null;
  });

  test('without confirmation sign-up answers a session, and a second sign-up is refused', async () => {
    const correo = correoNuevo();
    const r = await cliente(base).auth.signUp({ email: correo, password: 'secreto-1', options: { data: { nombre: 'Eva' } } });
    assert.equal(r.error, null);
    assert.ok(r.data.session.access_token);
    assert.ok(r.data.user.email_confirmed_at);
    assert.equal(correos(correo), 0);
    const otra = await cliente(base).auth.signUp({ email: correo, password: 'secreto-2' });
    assert.equal(otra.error.message, 'User already registered');
  });
});
