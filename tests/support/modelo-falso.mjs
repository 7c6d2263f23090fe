// A loopback stand-in for the model's Messages API (POST /v1/messages), for tests.
// The answer is chosen by a marker anywhere in the request's text:
//   #roto       200 whose text is not JSON          #malformado  200 with JSON of the wrong shape
//   #error      500                                 #saturado    529
//   #lento      answers after 5 s
// otherwise a well-formed answer of the shape the system prompt asks for (review, audit or ideas).
// A request whose x-api-key differs from `clave` gets 401. Every request is kept in `peticiones`.
// Run alone (`node modelo-falso.mjs [clave]`) it prints "PUERTO <n>" and serves until killed.
import http from 'node:http';

function respuestaBuena(sistema) {
  if (sistema.includes('"veredicto"')) {
    return {
      veredicto: 'ajustar', resumen: 'Buen gancho, texto largo.', aciertos: ['El gancho'], ajustes: ['Acortar'],
      propuesta: { titulo: 'Nuevo', formato: 'reel', pilar: 'Educación', pedido: 'Grabar', primeras_lineas: ['¿Sabías?'], laminas: ['Uno', 'Dos'], texto: 'Texto' },
      puntaje: 7,
    };
  }
  if (sistema.includes('"cambios_guia"')) {
    const id = /\(id: ([0-9a-f-]{36})\)/.exec(sistema)?.[1];
    return {
      resumen: 'Buen mes.', funciono: ['Reels'], no_funciono: ['Historias'], recomendaciones: ['Más reels'],
      cambios_guia: [
        ...(id ? [{ seccion_id: id, titulo: 'Tono', contenido: '# Tono\nCercano', motivo: 'Funcionó', aplicado: true }] : []),
        { seccion_id: '00000000-0000-0000-0000-000000000000', titulo: 'Nueva', contenido: 'Contenido', motivo: 'Falta' },
      ],
    };
  }
  return {
    texto: 'Aquí van dos ideas.',
    ideas: [
      { titulo: 'Idea 1', formato: 'carrusel', pilar: 'Marca', pedido: 'Diseñar', primeras_lineas: ['Hola'], porque: 'Sí' },
      { titulo: 'Idea 2', formato: 'reel', pilar: 'Marca', pedido: 'Grabar', primeras_lineas: [], porque: 'También' },
    ],
  };
}

function mensaje(texto) {
  return { id: 'msg_falso', type: 'message', role: 'assistant', model: 'falso', content: [{ type: 'text', text: texto }], stop_reason: 'end_turn' };
}

export function arrancarModeloFalso({ clave = null, puerto = 0 } = {}) {
  const peticiones = [];
  const servidor = http.createServer((req, res) => {
    let datos = '';
    req.on('data', (d) => (datos += d));
    req.on('end', async () => {
      const responder = (estado, cuerpo) => {
        res.writeHead(estado, { 'content-type': 'application/json' });
        res.end(JSON.stringify(cuerpo));
      };
      if (req.method !== 'POST' || req.url !== '/v1/messages') return responder(404, { type: 'error' });
      let cuerpo;
      try {
        cuerpo = JSON.parse(datos);
      } catch {
        return responder(400, { type: 'error', error: { type: 'invalid_request_error' } });
      }
      peticiones.push({ cabeceras: req.headers, cuerpo });
      if (clave !== null && req.headers['x-api-key'] !== clave) {
        return responder(401, { type: 'error', error: { type: 'authentication_error', message: 'invalid x-api-key' } });
      }
      const todo = [cuerpo.system ?? '', ...(cuerpo.messages ?? []).map((m) => m.content)].join('\n');
      if (todo.includes('#lento')) await new Promise((r) => setTimeout(r, 5000));
      if (todo.includes('#error')) return responder(500, { type: 'error', error: { type: 'api_error' } });
      if (todo.includes('#saturado')) return responder(529, { type: 'error', error: { type: 'overloaded_error' } });
      if (todo.includes('#roto')) return responder(200, mensaje('Lo siento, no puedo responder en JSON.'));
      if (todo.includes('#malformado')) return responder(200, mensaje('```json\n{"veredicto": 3, "texto": 1, "resumen": []}\n```'));
      responder(200, mensaje('```json\n' + JSON.stringify(respuestaBuena(cuerpo.system ?? '')) + '\n```'));
    });
  });
  return new Promise((resolve) => {
    servidor.listen(puerto, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${servidor.address().port}`,
        peticiones,
        cerrar: () => new Promise((r) => { servidor.closeAllConnections(); servidor.close(() => r()); }),
      });
    });
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const m = await arrancarModeloFalso({ clave: process.argv[2] ?? null });
  console.log(`PUERTO ${new URL(m.url).port}`);
}
