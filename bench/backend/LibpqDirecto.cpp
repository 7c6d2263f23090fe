// The reference figure for the gateway: the transaction the gateway runs for one GET of /rest/v1 (role,
// claims, method and path set locally, then the statement the gateway builds), sent straight through libpq
// from as many threads and connections as the gateway's pool has, one transaction in flight on each. The
// body is written on this side from the rows with the gateway's own JSON writer, as the gateway does, and
// the memory allocator keeps freed pages as the gateway's does.
//   tuberia (default): one pipelined round trip per transaction (settings, statement, sync), both sent as
//                      text each time, the socket awaited in poll() between writing and reading.
//   preparada:         the same, both statements prepared once per connection and run by name, as the
//                      gateway runs them.
//   idas:              begin, the settings, the statement and commit, one blocking round trip each.
// Prints requests per second, and this process's and its Postgres backends' CPU microseconds per request,
// over the measured seconds. The backends are read here because they exit only after this process: the
// cluster's own accounting would not have them yet when it ends.
//   bench_rest_libpq CONNINFO CLAIMS_JSON SECONDS THREADS PATH_AND_QUERY [tuberia|preparada|idas]
#include "nucleo/Memoria.h"
#include "rest/Analizador.h"
#include "rest/Constructor.h"
#include "rest/CuerpoJson.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <libpq-fe.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <tuple>
#include <vector>

using namespace gateway;

namespace {

constexpr const char* sqlAjustes =
    "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
    "set_config('request.method', $3, true), set_config('request.path', $4, true), "
    "set_config('request.headers', $5, true)";

[[noreturn]] void fallar(PGconn* c, const char* paso) {
    std::fprintf(stderr, "%s: %s", paso, PQerrorMessage(c));
    std::exit(1);
}

void exigir(PGconn* c, PGresult* r, const char* paso) {
    const auto estado = PQresultStatus(r);
    if (estado != PGRES_TUPLES_OK && estado != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "%s: %s", paso, PQresultErrorMessage(r));
        PQclear(r);
        fallar(c, paso);
    }
}

PGconn* conectar(const std::string& conninfo) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        fallar(c, "connect");
    }
    return c;
}

// Seconds a process has run, from the scheduler's nanosecond count.
double cpuSegundosDe(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    f >> ns;
    return ns / 1e9;
}

double cpuSegundos() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Trabajo {
    const rest::Sentencia& sentencia;
    std::vector<const char*> parametros;
    const char* ajustes[5];
};

// One transaction as one pipelined round trip; the statement's rows.
PGresult* tuberia(PGconn* c, const Trabajo& t, bool preparadas) {
    const auto& s = t.sentencia;
    const int n = static_cast<int>(t.parametros.size());
    const bool enviado =
        preparadas
            ? PQsendQueryPrepared(c, "ajustes", 5, t.ajustes, nullptr, nullptr, 0) &&
                  PQsendQueryPrepared(c, "sentencia", n, t.parametros.data(), nullptr, nullptr, 0)
            : PQsendQueryParams(c, sqlAjustes, 5, nullptr, t.ajustes, nullptr, nullptr, 0) &&
                  PQsendQueryParams(c, s.sql.c_str(), n, nullptr, t.parametros.data(), nullptr, nullptr, 0);
    if (!enviado || !PQpipelineSync(c)) {
        fallar(c, "send");
    }
    const int socket = PQsocket(c);
    for (int r; (r = PQflush(c)) != 0;) {
        if (r < 0) {
            fallar(c, "flush");
        }
        pollfd p{socket, POLLOUT | POLLIN, 0};
        poll(&p, 1, -1);
        if ((p.revents & POLLIN) && !PQconsumeInput(c)) {
            fallar(c, "read");
        }
    }
    PGresult* filas = nullptr;
    int vistos = 0;
    for (;;) {
        while (!PQisBusy(c)) {
            PGresult* r = PQgetResult(c);
            if (!r) {
                continue; // the end of one statement's results
            }
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                if (!filas) {
                    fallar(c, "no rows");
                }
                return filas;
            }
            exigir(c, r, vistos == 0 ? "settings" : "statement");
            if (vistos++ == 1) {
                filas = r;
            } else {
                PQclear(r);
            }
        }
        pollfd p{socket, POLLIN, 0};
        poll(&p, 1, -1);
        if (!PQconsumeInput(c)) {
            fallar(c, "read");
        }
    }
}

PGresult* ejecutar(PGconn* c, const char* sql, int n, const char* const* valores) {
    PGresult* r = PQexecParams(c, sql, n, nullptr, valores, nullptr, nullptr, 0);
    exigir(c, r, sql);
    return r;
}

// Both statements prepared, the request's one as the request's role (the login role may not read the
// tables), as the gateway prepares it after the settings.
void preparar(PGconn* c, const Trabajo& t) {
    PQclear(ejecutar(c, "begin", 0, nullptr));
    PQclear(ejecutar(c, sqlAjustes, 5, t.ajustes));
    for (const auto& [nombre, sql, n] :
         {std::tuple{"ajustes", sqlAjustes, 5},
          std::tuple{"sentencia", t.sentencia.sql.c_str(), static_cast<int>(t.parametros.size())}}) {
        PGresult* r = PQprepare(c, nombre, sql, n, nullptr);
        exigir(c, r, "prepare");
        PQclear(r);
    }
    PQclear(ejecutar(c, "commit", 0, nullptr));
}

// The same transaction in four blocking round trips.
PGresult* idas(PGconn* c, const Trabajo& t) {
    PQclear(ejecutar(c, "begin", 0, nullptr));
    PQclear(ejecutar(c, sqlAjustes, 5, t.ajustes));
    PGresult* filas =
        ejecutar(c, t.sentencia.sql.c_str(), static_cast<int>(t.parametros.size()), t.parametros.data());
    PQclear(ejecutar(c, "commit", 0, nullptr));
    return filas;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(
            stderr,
            "usage: %s CONNINFO CLAIMS_JSON SECONDS THREADS /tabla?consulta [tuberia|preparada|idas]\n",
            argv[0]);
        return 2;
    }
    conservarMemoriaLiberada();
    const std::string conninfo = argv[1];
    const std::string claims = argv[2];
    const int segundos = std::stoi(argv[3]);
    const int hilos = std::stoi(argv[4]);
    const std::string destino = argv[5];
    const std::string_view modo = argc == 7 ? argv[6] : "tuberia";
    if (modo != "tuberia" && modo != "preparada" && modo != "idas") {
        std::fprintf(stderr, "unknown mode %s\n", argv[6]);
        return 2;
    }
    const auto q = destino.find('?');
    const std::string ruta = destino.substr(0, q);
    const std::string consulta = q == std::string::npos ? "" : destino.substr(q + 1);

    ConexionBd catalogo(conninfo);
    const auto cat = rest::Catalogo::cargar(catalogo);
    const auto plan = std::get<rest::Plan>(rest::analizar({http::verb::get, ruta, consulta, "", "", ""}));
    const auto sentencia = std::get<rest::Sentencia>(rest::construir(plan, cat));
    if (!sentencia.filas) {
        std::fprintf(stderr, "the gateway would not write this body itself\n");
        return 2;
    }
    const bool unObjeto = std::get<rest::Lectura>(plan).filas.unObjeto;
    const std::string rol = "authenticated", metodo = "GET", rutaCompleta = "/rest/v1" + ruta;
    Trabajo trabajo{sentencia, {}, {rol.c_str(), claims.c_str(), metodo.c_str(), rutaCompleta.c_str(), "{}"}};
    for (const auto& p : sentencia.parametros) {
        trabajo.parametros.push_back(p ? p->c_str() : nullptr);
    }

    std::atomic<long> hechas{0};
    std::atomic<bool> parar{false};
    std::mutex cerrojo;
    std::vector<int> servidores;
    std::vector<std::thread> trabajadores;
    for (int i = 0; i < hilos; ++i) {
        trabajadores.emplace_back([&] {
            PGconn* c = conectar(conninfo);
            {
                std::lock_guard bloqueo(cerrojo);
                servidores.push_back(PQbackendPID(c));
            }
            if (modo == "preparada") {
                preparar(c, trabajo);
            }
            if (modo != "idas" && (PQsetnonblocking(c, 1) != 0 || PQenterPipelineMode(c) != 1)) {
                fallar(c, "pipeline mode");
            }
            while (!parar.load(std::memory_order_relaxed)) {
                const ResultadoBd r(modo == "idas" ? idas(c, trabajo)
                                                   : tuberia(c, trabajo, modo == "preparada"));
                if (rest::cuerpoJson(r, sentencia.claves, unObjeto).empty()) {
                    std::abort();
                }
                hechas.fetch_add(1, std::memory_order_relaxed);
            }
            PQfinish(c);
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // warm-up
    const auto cpuServidores = [&] {
        std::lock_guard bloqueo(cerrojo);
        double t = 0;
        for (const int pid : servidores) {
            t += cpuSegundosDe(pid);
        }
        return t;
    };
    const long antes = hechas.load();
    const double cpuAntes = cpuSegundos();
    const double servidoresAntes = cpuServidores();
    const auto inicio = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    const long despues = hechas.load();
    const double cpu = cpuSegundos() - cpuAntes;
    const double cpuBd = cpuServidores() - servidoresAntes;
    const double transcurrido =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    parar = true;
    for (auto& t : trabajadores) {
        t.join();
    }
    const auto n = static_cast<double>(despues - antes);
    std::printf("%.1f %.0f %.0f\n", n / transcurrido, n > 0 ? cpu * 1e6 / n : 0.0,
                n > 0 ? cpuBd * 1e6 / n : 0.0);
    return 0;
}
