#pragma once

#include "nucleo/ErrorBd.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace gateway {

using Parametros = std::vector<std::optional<std::string>>;

// The rows of one result, as text (nullopt for NULL).
struct Tabla {
    std::vector<std::string> columnas;
    std::vector<std::vector<std::optional<std::string>>> filas;
};

// One result as libpq holds it, read in place (no copy of its values).
class ResultadoBd {
public:
    ResultadoBd() = default;
    explicit ResultadoBd(pg_result* r) : r_(r) {}

    explicit operator bool() const { return r_ != nullptr; }
    int filas() const;
    int columnas() const;
    std::string_view nombre(int columna) const;
    bool nulo(int fila, int columna) const;
    std::string_view valor(int fila, int columna) const;
    std::size_t longitud(int fila, int columna) const; // of the value; 0 for NULL
    std::optional<std::string> texto(int fila, int columna) const;
    Tabla tabla() const;

private:
    friend class ConexionBd;
    struct Liberar {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Liberar> r_;
};

// The per-request settings Postgres's policies read.
struct ContextoBd {
    std::string rol;
    std::string claims;
    std::string metodo;
    std::string ruta;
    // request.headers: the request's headers as a JSON object with lower-case names, as the hosted
    // backend hands them to SQL (the schema reads the client's write order from them).
    std::string cabeceras = "{}";
};

// One blocking libpq connection. Used only from the database threads, never from a coroutine directly.
class ConexionBd {
public:
    explicit ConexionBd(std::string conninfo);
    ~ConexionBd();
    ConexionBd(const ConexionBd&) = delete;
    ConexionBd& operator=(const ConexionBd&) = delete;

    // Runs one statement with text parameters; throws ErrorBd.
    Tabla consulta(std::string_view sql, const Parametros& parametros = {});
    // The same, its rows read in place.
    ResultadoBd resultadoDe(std::string_view sql, const Parametros& parametros = {});

    // begin; set role, claims, method, path and headers locally; cuerpo(*this); commit. Rolls back when
    // cuerpo throws.
    template <class F> auto transaccion(const ContextoBd& ctx, F&& cuerpo) {
        empezar(ctx);
        try {
            if constexpr (std::is_void_v<decltype(cuerpo(*this))>) {
                cuerpo(*this);
                consulta("commit");
            } else {
                auto resultado = cuerpo(*this);
                consulta("commit");
                return resultado;
            }
        } catch (...) {
            deshacer();
            throw;
        }
    }

    // One read-only statement in a repeatable-read transaction of its own, as the connection's login role:
    // begin, the statement and commit leave in one write and wait on one round trip.
    Tabla consultaInstantanea(std::string_view sql, const Parametros& parametros);

    // One statement inside transaccion(), the way most requests run.
    Tabla ejecutar(const ContextoBd& ctx, std::string_view sql, const Parametros& parametros);

    bool sana() const;

    // The pipelined form of ejecutar(), for a connection used only this way: the settings of `ctx`, the
    // statement and a sync leave in one write, and the two statements run as one implicit transaction that
    // the sync ends. Several such transactions may be in flight at once, answered in the order sent.
    // Non-blocking: the caller waits on the socket between the steps (see PoolBd::leer).
    struct Respuesta {
        ResultadoBd ajustes, preparacion, sentencia, tardio;
        // The statement went by a name prepared on this connection.
        bool preparada = false;
        // While the statement's preparation travels with this transaction: its text and the name it gets.
        std::string preparando, nombre;
    };
    // Connects if needed and returns the socket.
    int abrirTuberia();
    // Nothing is in flight and the server has spoken anyway (its goodbye: a restart, an idle time-out), or
    // the connection is broken: it has to be closed before it is used again.
    bool despedida() const;
    // A statement text this connection has run before goes by name: Postgres parses and plans it once per
    // connection instead of for every request. The first run of a text prepares it in the same write.
    Respuesta enviar(const ContextoBd& ctx, std::string_view sql, const Parametros& parametros);
    // True once everything sent is written.
    bool vaciar();
    // A whole result already sits in libpq's buffer: read from the socket while sending, which libpq does
    // when the socket will not take more, so the socket itself may never say so.
    bool hayRespuesta() const;
    // Reads what has arrived into the answer of the oldest transaction in flight; true once it is whole.
    bool recibir(Respuesta& respuesta);
    // The statement's rows; throws the ErrorBd of a refused step.
    static ResultadoBd resultado(Respuesta respuesta);
    // The statement ran by name and its plan no longer fits the tables (a column it reads changed type):
    // the transaction did nothing, and once olvidar() has dropped the name it may be sent again.
    static bool planCaducado(const Respuesta& respuesta);
    void olvidar(std::string_view sql);
    void cerrar();
    // An idle connection the server has spoken on has been ended by it (a restart, an administrator):
    // closes it, so that its next statement opens a new one instead of failing.
    void revisar();

private:
    [[noreturn]] static void perdida();
    void conectar();
    void empezar(const ContextoBd& ctx);
    void deshacer();

    std::string conninfo_;
    pg_conn* conexion_ = nullptr;
    bool enTuberia_ = false;
    int enVuelo_ = 0;
    // The statements prepared on this session, by text; `lista` once Postgres has accepted the preparation.
    struct Preparada {
        std::string nombre;
        bool lista = false;
    };
    std::unordered_map<std::string, Preparada> preparadas_;
    unsigned long nombres_ = 0;
};

} // namespace gateway
