#include "nucleo/ConexionBd.h"

#include "nucleo/Bitacora.h"

#include <libpq-fe.h>
#include <memory>
#include <poll.h>

namespace gateway {

namespace {

struct LiberarResultado {
    void operator()(PGresult* r) const { PQclear(r); }
};

std::string campo(const PGresult* r, int codigo) {
    const char* v = PQresultErrorField(r, codigo);
    return v ? v : "";
}

} // namespace

ConexionBd::ConexionBd(std::string conninfo) : conninfo_(std::move(conninfo)) {}

ConexionBd::~ConexionBd() {
    if (conexion_) {
        PQfinish(conexion_);
    }
}

bool ConexionBd::sana() const {
    return conexion_ && PQstatus(conexion_) == CONNECTION_OK;
}

void ConexionBd::revisar() {
    if (!conexion_) {
        return;
    }
    pollfd p{PQsocket(conexion_), POLLIN, 0};
    if (PQstatus(conexion_) != CONNECTION_OK || poll(&p, 1, 0) != 0) {
        PQfinish(conexion_);
        conexion_ = nullptr;
    }
}

void ConexionBd::conectar() {
    if (sana()) {
        return;
    }
    if (conexion_) {
        PQfinish(conexion_);
    }
    conexion_ = PQconnectdb(conninfo_.c_str());
    // Notices (RAISE NOTICE, "does not exist, skipping") are not the gateway's to print.
    PQsetNoticeProcessor(
        conexion_, [](void*, const char*) {}, nullptr);
    if (PQstatus(conexion_) != CONNECTION_OK) {
        // libpq's message may quote the connection string's host but never its password.
        Bitacora::error(std::string("database connection failed: ") + PQerrorMessage(conexion_));
        PQfinish(conexion_);
        conexion_ = nullptr;
        throw ErrorBd("08006", "Could not connect to the database");
    }
}

Tabla ConexionBd::consulta(std::string_view sql, const Parametros& parametros) {
    conectar();
    std::vector<const char*> valores;
    valores.reserve(parametros.size());
    for (const auto& p : parametros) {
        valores.push_back(p ? p->c_str() : nullptr);
    }
    const std::string texto(sql);
    std::unique_ptr<PGresult, LiberarResultado> r(PQexecParams(conexion_, texto.c_str(),
                                                               static_cast<int>(valores.size()), nullptr,
                                                               valores.data(), nullptr, nullptr, 0));
    const auto estado = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (estado != PGRES_TUPLES_OK && estado != PGRES_COMMAND_OK) {
        if (!r || PQstatus(conexion_) != CONNECTION_OK) {
            Bitacora::error("database connection lost; it is reopened on next use");
            PQfinish(conexion_);
            conexion_ = nullptr;
            throw ErrorBd("08006", "The database connection was lost");
        }
        throw ErrorBd(campo(r.get(), PG_DIAG_SQLSTATE), campo(r.get(), PG_DIAG_MESSAGE_PRIMARY),
                      campo(r.get(), PG_DIAG_MESSAGE_DETAIL), campo(r.get(), PG_DIAG_MESSAGE_HINT));
    }
    Tabla t;
    const int columnas = PQnfields(r.get());
    const int filas = PQntuples(r.get());
    t.columnas.reserve(static_cast<std::size_t>(columnas));
    for (int c = 0; c < columnas; ++c) {
        t.columnas.emplace_back(PQfname(r.get(), c));
    }
    t.filas.reserve(static_cast<std::size_t>(filas));
    for (int f = 0; f < filas; ++f) {
        auto& fila = t.filas.emplace_back();
        fila.reserve(static_cast<std::size_t>(columnas));
        for (int c = 0; c < columnas; ++c) {
            if (PQgetisnull(r.get(), f, c)) {
                fila.emplace_back(std::nullopt);
            } else {
                fila.emplace_back(std::string(PQgetvalue(r.get(), f, c),
                                              static_cast<std::size_t>(PQgetlength(r.get(), f, c))));
            }
        }
    }
    return t;
}

void ConexionBd::empezar(const ContextoBd& ctx) {
    try {
        consulta("begin");
    } catch (const ErrorBd& e) {
        // A connection the server dropped while idle (restart, idle time-out) fails only here, before
        // anything ran: one fresh connection is safe to try.
        if (!e.sqlstate.starts_with("08")) {
            throw;
        }
        consulta("begin");
    }
    try {
        consulta("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                 "set_config('request.method', $3, true), set_config('request.path', $4, true)",
                 {ctx.rol, ctx.claims, ctx.metodo, ctx.ruta});
    } catch (...) {
        deshacer();
        throw;
    }
}

void ConexionBd::deshacer() {
    if (!sana()) {
        return;
    }
    try {
        consulta("rollback");
    } catch (const ErrorBd&) {
        // A connection that cannot roll back is dropped; the next use reconnects.
        PQfinish(conexion_);
        conexion_ = nullptr;
    }
}

Tabla ConexionBd::ejecutar(const ContextoBd& ctx, std::string_view sql, const Parametros& parametros) {
    return transaccion(ctx, [&](ConexionBd& c) { return c.consulta(sql, parametros); });
}

} // namespace gateway
