/*
 * Runs SQL over one libpq connection in two ways. The blocking way sends a statement, waits and
 * returns its rows, with transaccion putting begin, the request's settings and commit or rollback
 * around it. The pipelined way is abrirTuberia, then enviar, vaciar until it is true, and recibir
 * until it is true for the oldest request, whose answer resultado turns into rows or an exception.
 * conectar opens the session on demand and resets the state tied to it: the pipeline flag, the
 * count in flight and the prepared names. Database failures surface as ErrorBd, with the server's
 * own SQLSTATE or the lost-connection one.
 */
#include "nucleo/ConexionBd.h"

#include "nucleo/Bitacora.h"

#include <libpq-fe.h>
#include <memory>
#include <poll.h>

namespace gateway {

namespace {

// The last argument, true, makes each setting local to the current transaction, so one request's
// role and claims do not carry over to the next on the same connection. empezar and enviar must
// both pass the five values in this order.
constexpr const char* sqlAjustes =
    "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
    "set_config('request.method', $3, true), set_config('request.path', $4, true), "
    "set_config('request.headers', $5, true)";
// Prepared on every pipelined connection as it opens.
constexpr const char* nombreAjustes = "ajustes";
// Statement texts a connection keeps prepared; later ones are sent whole each time. The gateway builds a
// bounded set of shapes (values travel as parameters), so this is rarely reached.
constexpr std::size_t preparadasMaximas = 256;

std::string campo(const PGresult* r, int codigo) {
    const char* v = PQresultErrorField(r, codigo);
    return v ? v : "";
}

ErrorBd errorDe(const PGresult* r) {
    return ErrorBd(campo(r, PG_DIAG_SQLSTATE), campo(r, PG_DIAG_MESSAGE_PRIMARY),
                   campo(r, PG_DIAG_MESSAGE_DETAIL), campo(r, PG_DIAG_MESSAGE_HINT));
}

bool aceptado(const PGresult* r) {
    const auto estado = PQresultStatus(r);
    return estado == PGRES_TUPLES_OK || estado == PGRES_COMMAND_OK;
}

// The pointers refer to the strings inside `parametros`, which must stay alive and unchanged until
// libpq has taken the values. A nullopt becomes a null pointer, which libpq sends as SQL NULL.
std::vector<const char*> valoresDe(const Parametros& parametros) {
    std::vector<const char*> valores;
    valores.reserve(parametros.size());
    for (const auto& p : parametros) {
        valores.push_back(p ? p->c_str() : nullptr);
    }
    return valores;
}

} // namespace

void ResultadoBd::Liberar::operator()(pg_result* r) const {
    PQclear(r);
}

int ResultadoBd::filas() const {
    return PQntuples(r_.get());
}

int ResultadoBd::columnas() const {
    return PQnfields(r_.get());
}

std::string_view ResultadoBd::nombre(int columna) const {
    return PQfname(r_.get(), columna);
}

bool ResultadoBd::nulo(int fila, int columna) const {
    return PQgetisnull(r_.get(), fila, columna);
}

// The view points into the result and dies with it. NULL and an empty string both give an empty
// view; nulo tells them apart.
std::string_view ResultadoBd::valor(int fila, int columna) const {
    return {PQgetvalue(r_.get(), fila, columna),
            static_cast<std::size_t>(PQgetlength(r_.get(), fila, columna))};
}

std::size_t ResultadoBd::longitud(int fila, int columna) const {
    return static_cast<std::size_t>(PQgetlength(r_.get(), fila, columna));
}

std::optional<std::string> ResultadoBd::texto(int fila, int columna) const {
    if (nulo(fila, columna)) {
        return std::nullopt;
    }
    return std::string(valor(fila, columna));
}

Tabla ResultadoBd::tabla() const {
    Tabla t;
    const int nc = columnas();
    const int nf = filas();
    t.columnas.reserve(static_cast<std::size_t>(nc));
    for (int c = 0; c < nc; ++c) {
        t.columnas.emplace_back(nombre(c));
    }
    t.filas.reserve(static_cast<std::size_t>(nf));
    for (int f = 0; f < nf; ++f) {
        auto& fila = t.filas.emplace_back();
        fila.reserve(static_cast<std::size_t>(nc));
        for (int c = 0; c < nc; ++c) {
            fila.push_back(texto(f, c));
        }
    }
    return t;
}

ConexionBd::ConexionBd(std::string conninfo) : conninfo_(std::move(conninfo)) {}

ConexionBd::~ConexionBd() {
    if (conexion_) {
        PQfinish(conexion_);
    }
}

// Reads libpq's last known state without touching the socket, so a session the server has just
// ended can still count as healthy; empezar and revisar deal with that case.
bool ConexionBd::sana() const {
    return conexion_ && PQstatus(conexion_) == CONNECTION_OK;
}

// Only for a connection with no answer pending: anything readable is taken as the server's
// goodbye, and an awaited reply would look the same. The zero timeout makes poll return at once.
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
    // Has to fall back to false so that abrirTuberia prepares the settings statement again in the
    // new session.
    enTuberia_ = false;
    enVuelo_ = 0;
    preparadas_.clear(); // they lived in the session that ended
    conexion_ = PQconnectdb(conninfo_.c_str());
    // Notices (RAISE NOTICE, "does not exist, skipping") are not the gateway's to print.
    PQsetNoticeProcessor(
        conexion_, [](void*, const char*) {}, nullptr);
    if (PQstatus(conexion_) != CONNECTION_OK) {
        // libpq's message may quote the connection string's host but never its password.
        Bitacora::error(std::string("database connection failed: ") + PQerrorMessage(conexion_));
        // PQconnectdb normally hands back an object even when it fails, so it has to be freed, and
        // only after its error text has been read.
        PQfinish(conexion_);
        conexion_ = nullptr;
        throw ErrorBd(std::string(sqlstate::conexionPerdida), "Could not connect to the database");
    }
}

Tabla ConexionBd::consulta(std::string_view sql, const Parametros& parametros) {
    return resultadoDe(sql, parametros).tabla();
}

ResultadoBd ConexionBd::resultadoDe(std::string_view sql, const Parametros& parametros) {
    conectar();
    const auto valores = valoresDe(parametros);
    const std::string texto(sql);
    ResultadoBd r(PQexecParams(conexion_, texto.c_str(), static_cast<int>(valores.size()), nullptr,
                               valores.data(), nullptr, nullptr, 0));
    if (!r || !aceptado(r.r_.get())) {
        // A statement refused on a live connection throws the server's error and keeps the
        // session; with no result or a dead connection, the session is discarded and reported as
        // lost.
        if (!r || PQstatus(conexion_) != CONNECTION_OK) {
            Bitacora::error("database connection lost; it is reopened on next use");
            PQfinish(conexion_);
            conexion_ = nullptr;
            throw ErrorBd(std::string(sqlstate::conexionPerdida), "The database connection was lost");
        }
        throw errorDe(r.r_.get());
    }
    return r;
}

// Queues all three statements before reading anything, then must read back their results and the
// sync, in order, before the connection can leave pipeline mode and serve blocking calls again.
Tabla ConexionBd::consultaInstantanea(std::string_view sql, const Parametros& parametros) {
    conectar();
    const auto valores = valoresDe(parametros);
    const std::string texto(sql);
    auto enviarUna = [&](const char* orden, const std::vector<const char*>& v) {
        return PQsendQueryParams(conexion_, orden, static_cast<int>(v.size()), nullptr, v.data(), nullptr,
                                 nullptr, 0) == 1;
    };
    const std::vector<const char*> ninguno;
    const bool enviado = PQenterPipelineMode(conexion_) == 1 &&
                         enviarUna("begin isolation level repeatable read read only", ninguno) &&
                         enviarUna(texto.c_str(), valores) && enviarUna("commit", ninguno) &&
                         PQpipelineSync(conexion_) == 1;
    std::optional<ErrorBd> error;
    ResultadoBd sentencia;
    bool completo = enviado;
    // Steps 0, 1 and 2 are begin, the statement and commit. If the statement is refused, commit
    // comes back as PGRES_PIPELINE_ABORTED and not as a fatal error, so `error` keeps the
    // statement's own cause.
    for (int paso = 0; completo && paso < 3; ++paso) {
        ResultadoBd r(PQgetResult(conexion_));
        completo = static_cast<bool>(r);
        if (!completo) {
            break;
        }
        if (!error && PQresultStatus(r.r_.get()) == PGRES_FATAL_ERROR) {
            error = errorDe(r.r_.get());
        }
        if (paso == 1) {
            sentencia = std::move(r);
        }
        // Each step's results end with a null.
        while (PGresult* resto = PQgetResult(conexion_)) {
            PQclear(resto);
        }
    }
    if (completo) {
        const ResultadoBd sincronia(PQgetResult(conexion_));
        completo = sincronia && PQresultStatus(sincronia.r_.get()) == PGRES_PIPELINE_SYNC &&
                   PQexitPipelineMode(conexion_) == 1;
    }
    if (!completo || PQstatus(conexion_) != CONNECTION_OK) {
        cerrar();
        perdida();
    }
    // A refused step leaves the transaction open and failed.
    if (PQtransactionStatus(conexion_) != PQTRANS_IDLE) {
        deshacer();
    }
    if (error) {
        throw *error;
    }
    if (!sentencia || !aceptado(sentencia.r_.get())) {
        throw ErrorBd(std::string(sqlstate::conexionPerdida), "The database connection was lost");
    }
    return sentencia.tabla();
}

void ConexionBd::empezar(const ContextoBd& ctx) {
    try {
        consulta("begin");
    } catch (const ErrorBd& e) {
        // A connection the server dropped while idle (restart, idle time-out) fails only here, before
        // anything ran: one fresh connection is safe to try.
        if (!e.sqlstate.starts_with(sqlstate::claseConexion)) {
            throw;
        }
        consulta("begin");
    }
    try {
        // Must follow begin: outside a transaction block these local settings would end with this
        // very statement.
        consulta(sqlAjustes, {ctx.rol, ctx.claims, ctx.metodo, ctx.ruta, ctx.cabeceras});
    } catch (...) {
        deshacer();
        throw;
    }
}

// A connection already down needs no rollback, since the server abandons the open transaction when
// its session ends. An ErrorBd from the rollback is swallowed, so the callers' rethrow keeps the
// first error.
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

void ConexionBd::cerrar() {
    if (conexion_) {
        PQfinish(conexion_);
        conexion_ = nullptr;
    }
    enTuberia_ = false;
    enVuelo_ = 0;
}

// Leaves the connection object as it is, which is why consultaInstantanea calls cerrar first.
void ConexionBd::perdida() {
    Bitacora::error("database connection lost; it is reopened on next use");
    throw ErrorBd(std::string(sqlstate::conexionPerdida), "The database connection was lost");
}

// A broken connection gives true, but no connection at all gives false, as there is nothing to
// close. While requests are in flight, readable bytes may be their answers, so the socket is
// polled only when enVuelo_ is 0.
bool ConexionBd::despedida() const {
    if (!sana()) {
        return conexion_ != nullptr;
    }
    if (!enTuberia_ || enVuelo_ > 0) {
        return false;
    }
    pollfd p{PQsocket(conexion_), POLLIN, 0};
    return poll(&p, 1, 0) != 0;
}

int ConexionBd::abrirTuberia() {
    conectar();
    if (!enTuberia_) {
        // PQprepare waits for its reply, and libpq refuses such blocking calls in pipeline mode,
        // so this has to come before PQenterPipelineMode.
        const ResultadoBd ajustes(PQprepare(conexion_, nombreAjustes, sqlAjustes, 5, nullptr));
        if (!ajustes || !aceptado(ajustes.r_.get()) || PQsetnonblocking(conexion_, 1) != 0 ||
            PQenterPipelineMode(conexion_) != 1) {
            cerrar();
            throw ErrorBd(std::string(sqlstate::conexionPerdida), "Could not connect to the database");
        }
        enTuberia_ = true;
    }
    return PQsocket(conexion_);
}

ConexionBd::Respuesta ConexionBd::enviar(const ContextoBd& ctx, std::string_view sql,
                                         const Parametros& parametros) {
    const char* valoresCtx[] = {ctx.rol.c_str(), ctx.claims.c_str(), ctx.metodo.c_str(), ctx.ruta.c_str(),
                                ctx.cabeceras.c_str()};
    const auto valores = valoresDe(parametros);
    const int n = static_cast<int>(valores.size());
    std::string texto(sql);
    Respuesta respuesta;
    // Counted before sending: a failure half-way leaves the connection out of step, not idle.
    ++enVuelo_;
    // Prepared after the settings, so that the statement is analysed as the request's role; a text whose
    // preparation is still on its way, or one past the limit, is sent whole.
    bool enviado = PQsendQueryPrepared(conexion_, nombreAjustes, 5, valoresCtx, nullptr, nullptr, 0) == 1;
    // A text's first run is prepared under, say, s1 with `lista` false. Sent again before that
    // reply is read, it goes whole; once recibir has set `lista`, later runs go by s1. With 256
    // texts held, a new one goes whole.
    auto it = preparadas_.find(texto);
    if (enviado && it != preparadas_.end() && it->second.lista) {
        respuesta.preparada = true;
        enviado = PQsendQueryPrepared(conexion_, it->second.nombre.c_str(), n, valores.data(), nullptr,
                                      nullptr, 0) == 1;
    } else if (enviado && it == preparadas_.end() && preparadas_.size() < preparadasMaximas) {
        respuesta.preparada = true;
        respuesta.nombre = "s" + std::to_string(++nombres_);
        enviado = PQsendPrepare(conexion_, respuesta.nombre.c_str(), texto.c_str(), n, nullptr) == 1 &&
                  PQsendQueryPrepared(conexion_, respuesta.nombre.c_str(), n, valores.data(), nullptr,
                                      nullptr, 0) == 1;
        preparadas_.emplace(texto, Preparada{respuesta.nombre, false});
        // A non-empty `preparando` tells recibir to expect one more result, between those of the
        // settings and the statement.
        respuesta.preparando = std::move(texto);
    } else if (enviado) {
        enviado =
            PQsendQueryParams(conexion_, texto.c_str(), n, nullptr, valores.data(), nullptr, nullptr, 0) == 1;
    }
    if (!enviado || !PQpipelineSync(conexion_)) {
        perdida();
    }
    return respuesta;
}

// Erases only an accepted entry; one still being prepared is left for recibir to settle. If the
// text is prepared again, enviar takes a new number from nombres_, so it cannot clash with the old
// name.
void ConexionBd::olvidar(std::string_view sql) {
    // The name itself stays on the server until the session ends: dropping it would take a round trip,
    // and a plan outgrown this way is rare.
    if (auto it = preparadas_.find(std::string(sql)); it != preparadas_.end() && it->second.lista) {
        preparadas_.erase(it);
    }
}

bool ConexionBd::planCaducado(const Respuesta& respuesta) {
    return respuesta.preparada && respuesta.sentencia &&
           PQresultStatus(respuesta.sentencia.r_.get()) == PGRES_FATAL_ERROR &&
           campo(respuesta.sentencia.r_.get(), PG_DIAG_SQLSTATE) == sqlstate::planCaducado;
}

// False means that the socket took only part of the data: wait on it and call again.
bool ConexionBd::vaciar() {
    const int r = PQflush(conexion_);
    if (r < 0) {
        perdida();
    }
    return r == 0;
}

bool ConexionBd::hayRespuesta() const {
    return conexion_ && !PQisBusy(conexion_);
}

// Pass the same Respuesta on each call until it returns true: results already read are kept in it,
// and which members are filled decides what the next result is taken for.
bool ConexionBd::recibir(Respuesta& respuesta) {
    if (!PQconsumeInput(conexion_)) {
        perdida();
    }
    while (!PQisBusy(conexion_)) {
        ResultadoBd r(PQgetResult(conexion_));
        if (PQstatus(conexion_) != CONNECTION_OK) {
            perdida();
        }
        if (!r) {
            continue; // the end of one statement's results
        }
        if (PQresultStatus(r.r_.get()) == PGRES_PIPELINE_SYNC) {
            --enVuelo_;
            return true;
        }
        if (!respuesta.ajustes) {
            respuesta.ajustes = std::move(r);
        } else if (!respuesta.preparando.empty() && !respuesta.preparacion) {
            // A refused or skipped preparation is forgotten, so that the next run of the text tries again.
            auto it = preparadas_.find(respuesta.preparando);
            // The name check keeps this reply from touching an entry made by another request. When
            // the settings are refused, the preparation arrives as skipped and its entry is erased
            // too.
            if (it != preparadas_.end() && it->second.nombre == respuesta.nombre) {
                if (aceptado(r.r_.get())) {
                    it->second.lista = true;
                } else {
                    preparadas_.erase(it);
                }
            }
            respuesta.preparacion = std::move(r);
        } else if (!respuesta.sentencia) {
            respuesta.sentencia = std::move(r);
        } else if (!respuesta.tardio && PQresultStatus(r.r_.get()) == PGRES_FATAL_ERROR) {
            respuesta.tardio = std::move(r); // the transaction's end refused
        }
    }
    return false;
}

// Throws the first real refusal in sending order. After a refused preparation the statement is
// merely PGRES_PIPELINE_ABORTED, so the caller gets the preparation's SQLSTATE and not a lost
// connection.
ResultadoBd ConexionBd::resultado(Respuesta respuesta) {
    for (const ResultadoBd* r :
         {&respuesta.ajustes, &respuesta.preparacion, &respuesta.sentencia, &respuesta.tardio}) {
        // A step after a refused one is skipped; the refused one speaks.
        if (*r && !aceptado(r->r_.get()) && PQresultStatus(r->r_.get()) != PGRES_PIPELINE_ABORTED) {
            throw errorDe(r->r_.get());
        }
    }
    if (!respuesta.sentencia || !aceptado(respuesta.sentencia.r_.get())) {
        perdida();
    }
    return std::move(respuesta.sentencia);
}

} // namespace gateway
