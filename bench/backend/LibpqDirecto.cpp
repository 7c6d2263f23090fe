// The reference figure for the gateway: the statement the gateway builds for one GET of /rest/v1,
// sent straight through libpq in the same transaction (role, claims, method, path), from as many
// threads and connections as the gateway's pool has; where the gateway writes the body from the
// rows, so does this.
//   bench_rest_libpq CONNINFO CLAIMS_JSON SECONDS THREADS PATH_AND_QUERY
#include "nucleo/ConexionBd.h"
#include "rest/Analizador.h"
#include "rest/Constructor.h"
#include "rest/CuerpoJson.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace gateway;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s CONNINFO CLAIMS_JSON SECONDS THREADS /tabla?consulta\n", argv[0]);
        return 2;
    }
    const std::string conninfo = argv[1];
    const std::string claims = argv[2];
    const int segundos = std::stoi(argv[3]);
    const int hilos = std::stoi(argv[4]);
    const std::string destino = argv[5];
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
            while (!parar.load(std::memory_order_relaxed)) {
                const Tabla t = c.ejecutar(ctx, sentencia.sql, sentencia.parametros);
                if (sentencia.filas) {
                    const std::string cuerpo = rest::cuerpoJson(t, sentencia.claves, plan.unObjeto);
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
