#pragma once

#include "nucleo/ErrorBd.h"

#include <optional>
#include <string>
#include <string_view>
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

// The per-request settings Postgres's policies read.
struct ContextoBd {
    std::string rol;
    std::string claims;
    std::string metodo;
    std::string ruta;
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

    // begin; set role, claims, method and path locally; cuerpo(*this); commit. Rolls back when cuerpo throws.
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

    // One statement inside transaccion(), the way most requests run.
    Tabla ejecutar(const ContextoBd& ctx, std::string_view sql, const Parametros& parametros);

    bool sana() const;

    // An idle connection the server has spoken on has been ended by it (a restart, an administrator):
    // closes it, so that its next statement opens a new one instead of failing.
    void revisar();

private:
    void conectar();
    void empezar(const ContextoBd& ctx);
    void deshacer();

    std::string conninfo_;
    pg_conn* conexion_ = nullptr;
};

} // namespace gateway
