// The reference figure for the gateway: the statement the gateway builds for one GET of /rest/v1,
// sent straight through libpq in the same transaction (role, claims, method, path), from as many
// threads and connections as the gateway's pool has; where the gateway writes the body from the
// rows, so does this. By default each transaction is one pipelined round trip, as the gateway sends it;
// `idas` sends begin, the settings, the statement and commit one after another, waiting for each.
//   bench_rest_libpq CONNINFO CLAIMS_JSON SECONDS THREADS PATH_AND_QUERY [idas]
#include "nucleo/ConexionBd.h"
#include "rest/Analizador.h"
#include "rest/Constructor.h"
#include "rest/CuerpoJson.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <vector>

using namespace gateway;

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s CONNINFO CLAIMS_JSON SECONDS THREADS /tabla?consulta [idas]\n",
                     argv[0]);
        return 2;
    }
    const std::string conninfo = argv[1];
    const std::string claims = argv[2];
    const int segundos = std::stoi(argv[3]);
    const int hilos = std::stoi(argv[4]);
    const std::string destino = argv[5];
    const bool idas = argc == 7 && std::string_view(argv[6]) == "idas";
    const auto q = destino.find('?');
    const std::string ruta = destino.substr(0, q);
    const std::string consulta = q == std::string::npos ? "" : destino.substr(q + 1);

    ConexionBd catalogo(conninfo);
    const auto cat = rest::Catalogo::cargar(catalogo);
    const auto plan = std::get<rest::Plan>(rest::analizar({http::verb::get, ruta, consulta, "", "", ""}));
    const auto sentencia = std::get<rest::Sentencia>(rest::construir(plan, cat));
    const ContextoBd ctx{"authenticated", claims, "GET", "/rest/v1" + ruta};

    std::atomic<long> hechas{0};
    std::atomic<bool> parar{false};
    std::vector<std::thread> trabajadores;
    for (int i = 0; i < hilos; ++i) {
        trabajadores.emplace_back([&] {
            ConexionBd c(conninfo);
            // The pipelined round trip, waiting in poll() where the gateway waits in its reactor.
            const auto tuberia = [&] {
                const int socket = c.abrirTuberia();
                c.enviar(ctx, sentencia.sql, sentencia.parametros);
                while (!c.vaciar()) {
                    pollfd p{socket, POLLOUT, 0};
                    poll(&p, 1, -1);
                }
                while (!c.recibir()) {
                    pollfd p{socket, POLLIN, 0};
                    poll(&p, 1, -1);
                }
                return c.resultado();
            };
            ConexionBd aparte(conninfo);
            while (!parar.load(std::memory_order_relaxed)) {
                const ResultadoBd r =
                    idas ? aparte.transaccion(ctx,
                                              [&](ConexionBd& t) {
                                                  return t.resultadoDe(sentencia.sql, sentencia.parametros);
                                              })
                         : tuberia();
                if (sentencia.filas) {
                    const std::string cuerpo =
                        rest::cuerpoJson(r, sentencia.claves, std::get<rest::Lectura>(plan).filas.unObjeto);
                    if (cuerpo.empty()) {
                        std::abort();
                    }
                }
                hechas.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // warm-up
    const long antes = hechas.load();
    const auto inicio = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    const long despues = hechas.load();
    const double transcurrido =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    parar = true;
    for (auto& t : trabajadores) {
        t.join();
    }
    std::printf("%.1f\n", static_cast<double>(despues - antes) / transcurrido);
    return 0;
}
