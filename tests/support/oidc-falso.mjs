// A loopback OpenID Connect provider for tests: it signs identity tokens with an RS256 key of its own,
// publishes that key as a JWKS, "signs in" at once on its authorize page (the person it returns is set
// by the test) and exchanges codes for tokens after checking the client and redirect address.
import { createServer } from 'node:http';
import { generateKeyPairSync, createSign, randomBytes } from 'node:crypto';

const b64 = (x) => Buffer.from(typeof x === 'string' ? x : JSON.stringify(x)).toString('base64url');

export async function iniciarProveedor({ cliente = 'cliente-prueba', secreto = 'secreto-prueba' } = {}) {
  const { privateKey, publicKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
  const kid = randomBytes(6).toString('hex');
  const jwk = { ...publicKey.export({ format: 'jwk' }), kid, alg: 'RS256', use: 'sig' };
  const codigos = new Map();
  const proveedor = {
    cliente,
    secreto,
    // The person the next sign-in returns.
    persona: { sub: 'persona-1', email: 'persona@proveedor.test', email_verified: true, name: 'Persona' },
    // A name posted beside the code (as {firstName, lastName}), as some providers do on a first sign-in.
    nombrePublicado: null,
    // What the authorize page last received.
    ultimaAutorizacion: null,
    firmar(claims, { clave = privateKey, cabecera = { alg: 'RS256', kid, typ: 'JWT' } } = {}) {
      const datos = `${b64(cabecera)}.${b64(claims)}`;
      return `${datos}.${createSign('SHA256').update(datos).sign(clave).toString('base64url')}`;
    },
    idToken(extra = {}) {
      const ahora = Math.floor(Date.now() / 1000);
      return proveedor.firmar({ iss: proveedor.emisor, aud: cliente, iat: ahora, exp: ahora + 600, ...proveedor.persona, ...extra });
    },
  };

  const servidor = createServer((peticion, respuesta) => {
    const url = new URL(peticion.url, proveedor.emisor);
    const responder = (estado, cuerpo, cabeceras = {}) => {
      respuesta.writeHead(estado, { 'content-type': 'application/json', ...cabeceras });
      respuesta.end(cuerpo === undefined ? '' : JSON.stringify(cuerpo));
    };
    if (url.pathname === '/jwks') return responder(200, { keys: [jwk] });
    if (url.pathname === '/authorize') {
      const p = Object.fromEntries(url.searchParams);
      proveedor.ultimaAutorizacion = p;
      if (p.client_id !== cliente || p.response_type !== 'code') return responder(400, { error: 'invalid_request' });
      const codigo = randomBytes(16).toString('hex');
      codigos.set(codigo, { nonce: p.nonce, redirect: p.redirect_uri, persona: { ...proveedor.persona } });
      // A provider asked to post its answer hands the browser a form; here its target and fields.
      if (p.response_mode === 'form_post') {
        const campos = { code: codigo, state: p.state };
        if (proveedor.nombrePublicado) campos.user = JSON.stringify({ name: proveedor.nombrePublicado });
        return responder(200, { accion: p.redirect_uri, campos });
      }
      const destino = new URL(p.redirect_uri);
      destino.searchParams.set('code', codigo);
      destino.searchParams.set('state', p.state);
      return responder(302, undefined, { location: destino.toString() });
    }
    if (url.pathname === '/token' && peticion.method === 'POST') {
      let cuerpo = '';
      peticion.on('data', (d) => (cuerpo += d));
      peticion.on('end', () => {
        const p = Object.fromEntries(new URLSearchParams(cuerpo));
        const guardado = codigos.get(p.code);
        codigos.delete(p.code);
        if (!guardado || p.grant_type !== 'authorization_code' || p.client_id !== cliente || p.client_secret !== secreto ||
            p.redirect_uri !== guardado.redirect) {
          return responder(400, { error: 'invalid_grant' });
        }
        const ahora = Math.floor(Date.now() / 1000);
        const id_token = proveedor.firmar({ iss: proveedor.emisor, aud: cliente, iat: ahora, exp: ahora + 600,
                                            nonce: guardado.nonce, ...guardado.persona });
        responder(200, { access_token: randomBytes(8).toString('hex'), token_type: 'Bearer', expires_in: 3600, id_token });
      });
      return undefined;
    }
    return responder(404, { error: 'not_found' });
  });
  await new Promise((listo) => servidor.listen(0, '127.0.0.1', listo));
  proveedor.emisor = `http://127.0.0.1:${servidor.address().port}`;
  // The gateway's settings for a provider of this name, pointing at this server.
  proveedor.ajustes = (nombre) => {
    const p = `PELMARO_${nombre.toUpperCase()}_`;
    return {
      [`${p}CLIENTE`]: cliente,
      [`${p}SECRETO`]: secreto,
      [`${p}EMISOR`]: proveedor.emisor,
      [`${p}AUTORIZAR_URL`]: `${proveedor.emisor}/authorize`,
      [`${p}TOKEN_URL`]: `${proveedor.emisor}/token`,
      [`${p}JWKS_URL`]: `${proveedor.emisor}/jwks`,
    };
  };
  proveedor.cerrar = () => new Promise((listo) => servidor.close(listo));
  return proveedor;
}
