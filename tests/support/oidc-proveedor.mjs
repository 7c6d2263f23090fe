// The loopback OpenID Connect provider of oidc-falso.mjs for a test written in another language:
//   node oidc-proveedor.mjs [NAME]
// prints the gateway's settings for a provider of that name (google by default) as one JSON line, then reads the
// person of the next sign-in as JSON lines on stdin, answering "ok" to each; it ends when stdin closes.
import { createInterface } from 'node:readline';
import { iniciarProveedor } from './oidc-falso.mjs';

const proveedor = await iniciarProveedor();
process.stdout.write(`${JSON.stringify(proveedor.ajustes(process.argv[2] ?? 'google'))}\n`);
const lineas = createInterface({ input: process.stdin });
lineas.on('line', (linea) => {
  if (!linea.trim()) return;
  proveedor.persona = JSON.parse(linea);
  process.stdout.write('ok\n');
});
lineas.on('close', async () => {
  await proveedor.cerrar();
  process.exit(0);
});
