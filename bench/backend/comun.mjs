// Shared by the realtime benches: the repository's root, the WebSocket client of the conformance
// suite's packages, and access tokens signed as the sign-in service signs them.
import { createHmac } from 'node:crypto';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const raiz = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const WebSocket = createRequire(path.join(raiz, 'tests/conformance/node_modules/'))('ws');

const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
export function token(sub, secreto) {
  const ahora = Math.floor(Date.now() / 1000);
  const c = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64({ sub, aud: 'authenticated', role: 'authenticated', exp: ahora + 3600 })}`;
  return `${c}.${createHmac('sha256', secreto).update(c).digest('base64url')}`;
}
