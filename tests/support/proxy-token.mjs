// A loopback relay in front of a gateway whose sign-in service can be made to fail: while failing, a refresh
// of the access token (POST /auth/v1/token?grant_type=refresh_token) is answered 503 as a relay that found the
// service down would; every other request and the realtime WebSocket go through unchanged.
//   node proxy-token.mjs http://127.0.0.1:PORT
// Prints {"url": "http://127.0.0.1:…"} once it listens. Reads lines on stdin: "fallar" and "sanar", each
// answered "ok" once in force.
import { createServer, request } from 'node:http';
import { connect } from 'node:net';
import { createInterface } from 'node:readline';

const destino = new URL(process.argv[2]);
let fallar = false;

const esRefresco = (peticion) =>
  peticion.method === 'POST' && peticion.url.startsWith('/auth/v1/token') &&
  new URL(peticion.url, destino).searchParams.get('grant_type') === 'refresh_token';

const servidor = createServer((peticion, respuesta) => {
  if (fallar && esRefresco(peticion)) {
    peticion.resume();
    respuesta.writeHead(503, { 'content-type': 'application/json' });
    respuesta.end(JSON.stringify({ message: 'The sign-in service is unavailable' }));
    return;
  }
  const salida = request(
    { host: destino.hostname, port: destino.port, method: peticion.method, path: peticion.url, headers: peticion.headers },
    (r) => {
      respuesta.writeHead(r.statusCode, r.headers);
      r.pipe(respuesta);
    });
  salida.on('error', () => respuesta.destroy());
  peticion.pipe(salida);
});

// The WebSocket's upgrade goes to the gateway as it came, and then both ways byte for byte.
servidor.on('upgrade', (peticion, socket, cabeza) => {
  const otro = connect(Number(destino.port), destino.hostname, () => {
    let texto = `${peticion.method} ${peticion.url} HTTP/1.1\r\n`;
    for (let i = 0; i < peticion.rawHeaders.length; i += 2)
      texto += `${peticion.rawHeaders[i]}: ${peticion.rawHeaders[i + 1]}\r\n`;
    otro.write(texto + '\r\n');
    if (cabeza.length) otro.write(cabeza);
    otro.pipe(socket);
    socket.pipe(otro);
  });
  const cerrar = () => { socket.destroy(); otro.destroy(); };
  otro.on('error', cerrar);
  socket.on('error', cerrar);
  otro.on('close', cerrar);
  socket.on('close', cerrar);
});

servidor.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ url: `http://127.0.0.1:${servidor.address().port}` }) + '\n');
});

const lineas = createInterface({ input: process.stdin });
lineas.on('line', (linea) => {
  if (linea.trim() === 'fallar') fallar = true;
  else if (linea.trim() === 'sanar') fallar = false;
  process.stdout.write('ok\n');
});
lineas.on('close', () => process.exit(0));
