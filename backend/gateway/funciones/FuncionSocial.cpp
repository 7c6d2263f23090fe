/*
 * Answers POST requests to /social for signed-in users. atender checks the request and dispatches
 * on "accion"; ideas, revisar and auditar then read their context as the caller, build a prompt,
 * call preguntar, parse the answer and write the outcome as service_role. The caller's read is the
 * access check, so it must come before those writes, which row-level security does not stop.
 * preguntar decrypts the key that configurar encrypted, and both must use the same text of the
 * project id. The blocking HTTP call runs on hilos_, and the coroutine resumes on its own
 * executor.
 */
#include "funciones/FuncionSocial.h"

#include "funciones/Indicaciones.h"
#include "funciones/Respuestas.h"
#include "nucleo/Bitacora.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <openssl/crypto.h>
#include <regex>
#include <set>

namespace gateway::funciones {

namespace asio = boost::asio;
namespace json = boost::json;

// When preguntar returns, exactly one of the two is set, so callers test error first and may then
// dereference respuesta without a check.
struct FuncionSocial::Llamada {
    std::optional<json::value> respuesta;
    std::optional<Respuesta> error;
};

namespace {

constexpr std::size_t textoMaximo = 20000;

Respuesta fallo(http::status estado, std::string_view mensaje) {
    return respuestaJson(estado, json::object{{"error", mensaje}});
}

const char* const invalida = "La solicitud no es válida.";
const char* const sinAcceso = "No tienes acceso a este proyecto.";
const char* const formatoInesperado = "Claude respondió en un formato inesperado. Intenta de nuevo.";

std::optional<std::string> texto(const json::object& o, std::string_view clave) {
    auto* v = o.if_contains(clave);
    if (!v || !v->is_string()) {
        return std::nullopt;
    }
    return std::string(v->get_string());
}

bool esUuid(std::string_view s) {
    static const std::regex forma(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return std::regex_match(s.begin(), s.end(), forma);
}

std::optional<std::string> uuidDe(const json::object& o, std::string_view clave) {
    auto t = texto(o, clave);
    if (!t || !esUuid(*t)) {
        return std::nullopt;
    }
    // PostgreSQL prints a uuid in lower case, and the text itself matters twice. It is the context
    // a key is sealed with, which revisar and auditar take from the database and not from the
    // request. It also goes into md5('respuesta ' || id), where "AB..." and "ab..." would give two
    // answer ids for one question.
    for (auto& c : *t) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return t;
}

ContextoBd comoLlamante(const Peticion& p) {
    return ContextoBd{p.identidad.rol, p.identidad.claims, "POST", "/functions/v1/social"};
}

// The function's own writes: past row-level security, but with the caller's claims so that
// auth.uid() still names who asked.
ContextoBd comoServicio(const Peticion& p) {
    return ContextoBd{"service_role", p.identidad.claims, "POST", "/functions/v1/social"};
}

// Gives the text form PostgreSQL reads as bytea: the bytes 0a ff become \x0aff. desdeHex is not
// its inverse, since it expects the bare digits that encode(..., 'hex') returns.
std::string hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string s = "\\x";
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// Each pair of digits becomes a byte, so "0aff" gives 0a ff. An odd last digit is dropped, and a
// pair such as "zz" makes std::stoi throw.
std::string desdeHex(std::string_view h) {
    std::string s;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        s += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    }
    return s;
}

// Runs a blocking call on the model's threads and resumes on the caller's executor. Not a coroutine, and
// nothing passed by value (docs/corrutinas.md, rule 4: kept out of the awaiting line).
template <class F> auto enHilos(asio::thread_pool& hilos, F&& f) {
    using R = std::invoke_result_t<F&>;
    // The completion signature has no error argument, so co_await gives R directly and nothing
    // carries an exception from trabajo back to the coroutine. The work has to report failure in
    // its result, as ClienteModelo::Resultado does.
    return asio::async_initiate<const asio::use_awaitable_t<>, void(R)>(
        [&hilos](auto manejador, std::decay_t<F> trabajo) {
            asio::post(hilos, [manejador = std::move(manejador), trabajo = std::move(trabajo)]() mutable {
                R r = trabajo();
                // This is the coroutine's own executor. Calling the handler right here would
                // resume the coroutine, and its later database work, on a model thread.
                auto ex = asio::get_associated_executor(manejador);
                asio::post(ex, [manejador = std::move(manejador), r = std::move(r)]() mutable {
                    std::move(manejador)(std::move(r));
                });
            });
        },
        asio::use_awaitable, std::forward<F>(f));
}

// The first column of the first row as JSON (null when there is no row or it is NULL).
asio::awaitable<json::value> consultaJson(PoolBd& bd, const ContextoBd& ctx, const char* sql,
                                          const Parametros& params) {
    ContextoBd c = ctx;
    std::string s = sql;
    Parametros p = params;
    auto tabla = co_await bd.ejecutar(std::move(c), std::move(s), std::move(p));
    // An update that matched no row and a returned NULL look the same from here on. A caller that
    // must know whether a row was hit returns a non-null value, as configurar does with
    // to_json(true).
    if (tabla.filas.empty() || tabla.filas[0].empty() || !tabla.filas[0][0]) {
        co_return json::value(nullptr);
    }
    co_return json::parse(*tabla.filas[0][0]);
}

// The guide of a project, in guide order, as the caller reads it.
constexpr const char* sqlGuia =
    "coalesce((select json_agg(json_build_object('id', s.id, 'titulo', s.titulo, 'contenido', s.contenido) "
    "order by s.orden) from public.guia_secciones s where s.proyecto_id = p.id), '[]')";

std::string nombreProyecto(const json::value& contexto) {
    auto* p = contexto.as_object().if_contains("proyecto");
    if (p && p->is_object()) {
        if (auto n = texto(p->get_object(), "nombre")) {
            return *n;
        }
    }
    return {};
}

std::string ahoraIso() {
    auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return b;
}

} // namespace

// Without a secret cifrado_ stays null and atender answers 503 instead of running an action,
// configurar included. The pool caps the model calls in flight at eight; further ones queue.
// hilos_ is the last member declared, so it is destroyed first and joins its threads while
// modelo_, which their jobs use, still exists.
FuncionSocial::FuncionSocial(PoolBd& bd, std::optional<std::string> secretoClaves, ClienteModelo modelo,
                             std::string nombreModelo)
    : bd_(bd), modelo_(std::move(modelo)), nombreModelo_(std::move(nombreModelo)),
      hilos_(std::make_unique<asio::thread_pool>(8)) {
    if (secretoClaves && !secretoClaves->empty()) {
        cifrado_ = std::make_unique<Cifrado>(*secretoClaves);
    } else {
        Bitacora::info("functions: PELMARO_SECRETO_CLAVES is not set; the model function is off");
    }
}

// The order of the checks decides which error is seen: 404 for the path, 405 for the method, 401
// for the session, then 400 for the body. cuerpo lives in this coroutine's frame and the handlers
// get a reference into it, so they must be awaited here and not detached.
asio::awaitable<Respuesta> FuncionSocial::atender(Peticion& p) {
    if (p.ruta != "/social") {
        co_return fallo(http::status::not_found, "No existe esa función.");
    }
    if (p.http.method() != http::verb::post) {
        co_return fallo(http::status::method_not_allowed, invalida);
    }
    if (p.identidad.rol != "authenticated" || p.identidad.usuario.empty()) {
        co_return fallo(http::status::unauthorized, "Inicia sesión para usar Claude.");
    }
    boost::system::error_code ec;
    auto cuerpo = json::parse(p.http.body(), ec);
    if (ec || !cuerpo.is_object()) {
        co_return fallo(http::status::bad_request, invalida);
    }
    // preguntar and configurar dereference cifrado_ without a check of their own.
    if (!cifrado_) {
        co_return fallo(http::status::service_unavailable,
                        "El servidor no tiene configurado el cifrado de claves.");
    }
    const auto& o = cuerpo.get_object();
    auto accion = texto(o, "accion").value_or("");
    if (accion == "ideas") {
        co_return co_await ideas(p, o);
    }
    if (accion == "revisar") {
        co_return co_await revisar(p, o);
    }
    if (accion == "auditar") {
        co_return co_await auditar(p, o);
    }
    if (accion == "configurar") {
        co_return co_await configurar(p, o);
    }
    co_return fallo(http::status::bad_request, "Acción desconocida.");
}

// Puts one request to the model on the project's key. It does not check that quien may use the
// project: callers settle that with their read under comoLlamante first. proyecto must be the
// lower-case id, since descifrar authenticates it.
asio::awaitable<FuncionSocial::Llamada>
FuncionSocial::preguntar(const std::string& proyecto, const Identidad& quien, json::object peticion) {
    Llamada ll;
    ContextoBd ctx{"service_role", quien.claims, "POST", "/functions/v1/social"};
    Parametros params{proyecto};
    auto fila = co_await consultaJson(
        bd_, ctx,
        "select json_build_object('datos', encode(cifrada, 'hex'), 'nonce', encode(nonce, 'hex')) from "
        "privado.claves_modelo where proyecto_id = $1::uuid and activo",
        params);
    if (!fila.is_object()) {
        ll.error =
            fallo(http::status::bad_request,
                  "Este proyecto no tiene una clave de Claude activa. Un administrador puede configurarla.");
        co_return ll;
    }
    auto clave = cifrado_->descifrar(desdeHex(fila.at("datos").as_string()),
                                     desdeHex(fila.at("nonce").as_string()), proyecto);
    if (!clave) {
        ll.error = fallo(
            http::status::internal_server_error,
            "No se pudo leer la clave de Claude del proyecto. Un administrador debe configurarla de nuevo.");
        co_return ll;
    }
    // The job owns its key and body, so it needs nothing from this frame while it runs on the
    // pool. It is mutable so that it can wipe the key once the call is over.
    auto llamar = [this, clave = std::move(*clave), cuerpo = json::serialize(peticion)]() mutable {
        auto r = modelo_.mensajes(clave, cuerpo);
        OPENSSL_cleanse(clave.data(), clave.size());
        return r;
    };
    auto r = co_await enHilos(*hilos_, std::move(llamar));
    using F = ClienteModelo::Falla;
    // Transport failures come first because estado is still 0 in them. A 401 from the model
    // becomes 502, as it was the project's key that was refused and not the caller's session; 429
    // and 529 become 503.
    if (r.falla == F::Tiempo) {
        ll.error =
            fallo(http::status::gateway_timeout, "Claude tardó demasiado en responder. Intenta de nuevo.");
    } else if (r.falla == F::UrlNoPermitida) {
        ll.error = fallo(http::status::service_unavailable,
                         "El servidor no puede llamar a Claude con la dirección configurada.");
    } else if (r.falla == F::Red) {
        ll.error = fallo(http::status::bad_gateway, "No se pudo conectar con Claude. Intenta de nuevo.");
    } else if (r.estado == 401 || r.estado == 403) {
        ll.error =
            fallo(http::status::bad_gateway, "Claude rechazó la clave del proyecto. Revísala en Equipo.");
    } else if (r.estado == 429 || r.estado == 529) {
        ll.error =
            fallo(http::status::service_unavailable, "Claude está saturado. Intenta de nuevo en un momento.");
    } else if (r.estado != 200) {
        ll.error = fallo(http::status::bad_gateway, "Claude no respondió. Intenta de nuevo.");
    }
    if (ll.error) {
        Bitacora::error("functions: model call failed with status " + std::to_string(r.estado));
        co_return ll;
    }
    // When no text or no JSON is found, respuesta stays empty and the check below sets error, so
    // that one of the two is filled on return.
    auto t = respuestas::textoDelMensaje(r.cuerpo);
    if (t) {
        ll.respuesta = respuestas::jsonDelTexto(*t);
    }
    if (!ll.respuesta) {
        ll.error = fallo(http::status::bad_gateway, formatoInesperado);
    }
    co_return ll;
}

// The question is stored under the id the client gave it, so that the message it shows at once is the one
// the change events and the reloads bring; a client that sends none gets a new one. The answer's id follows
// from the question's, so that a request sent again stores neither twice: one whose answer is stored already
// gets that answer without asking the model again. An id taken by another project's or person's message is
// refused, never written over.
asio::awaitable<Respuesta> FuncionSocial::ideas(const Peticion& p, const json::object& cuerpo) {
    auto proyecto = uuidDe(cuerpo, "proyecto");
    auto pedido = texto(cuerpo, "texto");
    const bool conId = cuerpo.contains("id");
    auto id = uuidDe(cuerpo, "id");
    // conId tells a missing id, which is fine, from a malformed one, which is refused. Otherwise a
    // bad id would be ignored and a repeated request stored twice. textoMaximo counts bytes, not
    // characters.
    if (!proyecto || !pedido || pedido->empty() || pedido->size() > textoMaximo || (conId && !id)) {
        co_return fallo(http::status::bad_request, invalida);
    }
    auto ctx = comoLlamante(p);
    Parametros params{*proyecto, id};
    // $2 keeps a repeated question out of its own history; when it is NULL, "is distinct from"
    // still holds for each row, where <> would drop them all. The inner query takes the newest 20
    // messages and the outer json_agg puts them back in time order.
    static const std::string sql =
        std::string("select json_build_object('proyecto', to_jsonb(p), 'ahora', now(), 'guia', ") + sqlGuia +
        ", 'historial', coalesce((select json_agg(m order by m.creado) from (select autor_id, texto, creado "
        "from public.ideas_mensajes where proyecto_id = p.id and id is distinct from $2::uuid "
        "order by creado desc limit 20) m), '[]')) from public.proyectos p where p.id = $1::uuid";
    auto contexto = co_await consultaJson(bd_, ctx, sql.c_str(), params);
    if (!contexto.is_object()) {
        co_return fallo(http::status::forbidden, sinAcceso);
    }
    auto servicio = comoServicio(p);
    // The stored answer of a question, by the id that follows from the question's.
    static const std::string sqlRespuesta =
        "(select to_jsonb(r) from public.ideas_mensajes r where r.id = md5('respuesta ' || $1)::uuid and "
        "r.proyecto_id = $2::uuid)";
    if (id) {
        Parametros previa{*id, *proyecto, p.identidad.usuario};
        static const std::string sqlPrevia =
            "select json_build_object('propia', m.proyecto_id = $2::uuid and m.autor_id is not distinct from "
            "$3::uuid, 'respuesta', " +
            sqlRespuesta + ") from public.ideas_mensajes m where m.id = $1::uuid";
        // No row means the question is new, and a row of another person or project is refused. For
        // the caller's own row the stored answer is returned, or the model is asked if there is
        // none. It runs as service_role because row-level security could hide another person's row
        // under this id.
        auto hallada = co_await consultaJson(bd_, servicio, sqlPrevia.c_str(), previa);
        if (hallada.is_object() && !hallada.at("propia").as_bool()) {
            co_return fallo(http::status::conflict, invalida);
        }
        if (hallada.is_object() && hallada.at("respuesta").is_object()) {
            co_return respuestaJson(http::status::ok, hallada.at("respuesta").as_object());
        }
    }
    auto peticion =
        indicaciones::ideas(nombreModelo_, nombreProyecto(contexto), contexto.at("guia").as_array(),
                            contexto.at("historial").as_array(), *pedido);
    auto ll = co_await preguntar(*proyecto, p.identidad, std::move(peticion));
    if (ll.error) {
        co_return std::move(*ll.error);
    }
    auto respuesta = respuestas::leerIdeas(*ll.respuesta);
    if (!respuesta) {
        co_return fallo(http::status::bad_gateway, formatoInesperado);
    }
    // The order is that of $1 to $7 in the insert. The question gets the time read before the
    // model was asked and the answer gets clock_timestamp(), so the question sorts ahead of its
    // answer.
    Parametros guardar{*proyecto,
                       p.identidad.usuario,
                       *pedido,
                       json::value_to<std::string>(contexto.at("ahora")),
                       std::string(respuesta->at("texto").as_string()),
                       json::serialize(respuesta->at("ideas")),
                       id};
    // One statement stores both rows, so a failure leaves neither. persona runs though nothing
    // selects from it, as PostgreSQL carries out data-modifying WITH parts regardless. With $7
    // NULL both ids are random, because md5 of NULL is NULL and coalesce moves on. If the answer's
    // id is taken already, modelo returns no row and fila is null.
    auto fila = co_await consultaJson(
        bd_, servicio,
        "with persona as (insert into public.ideas_mensajes (id, proyecto_id, autor_id, texto, ideas, "
        "creado) values (coalesce($7::uuid, gen_random_uuid()), $1::uuid, $2::uuid, $3, '[]'::jsonb, "
        "$4::timestamptz) on conflict (id) do nothing returning 1), "
        "modelo as (insert into public.ideas_mensajes (id, proyecto_id, texto, ideas, creado) "
        "values (coalesce(md5('respuesta ' || $7)::uuid, gen_random_uuid()), $1::uuid, $5, $6::jsonb, "
        "clock_timestamp()) on conflict (id) do nothing returning *) "
        "select to_jsonb(modelo) from modelo",
        guardar);
    if (!fila.is_object() && id) {
        // The same request sent again stored its answer first, after this statement began.
        Parametros guardada{*id, *proyecto};
        // This has to be a second statement, since "on conflict do nothing" returns no row for the
        // one already there.
        static const std::string sqlGuardada = "select " + sqlRespuesta;
        fila = co_await consultaJson(bd_, servicio, sqlGuardada.c_str(), guardada);
    }
    if (!fila.is_object()) {
        co_return fallo(http::status::conflict, invalida);
    }
    co_return respuestaJson(http::status::ok, fila.as_object());
}

// Reviews one card and stores the review on it. The project comes from the card's own row and not
// from the request, so a card cannot be reviewed on another project's key.
asio::awaitable<Respuesta> FuncionSocial::revisar(const Peticion& p, const json::object& cuerpo) {
    auto publicacion = uuidDe(cuerpo, "publicacion");
    if (!publicacion) {
        co_return fallo(http::status::bad_request, invalida);
    }
    auto ctx = comoLlamante(p);
    Parametros params{*publicacion};
    static const std::string sql =
        std::string("select json_build_object('tarjeta', to_jsonb(t), 'proyecto', to_jsonb(p), 'guia', ") +
        sqlGuia +
        ") from public.publicaciones t join public.proyectos p on p.id = t.proyecto_id where t.id = $1::uuid";
    auto contexto = co_await consultaJson(bd_, ctx, sql.c_str(), params);
    if (!contexto.is_object()) {
        co_return fallo(http::status::not_found, "No se encontró la publicación.");
    }
    const auto& tarjeta = contexto.at("tarjeta").as_object();
    std::string proyecto(tarjeta.at("proyecto_id").as_string());
    auto peticion = indicaciones::revision(nombreModelo_, nombreProyecto(contexto),
                                           contexto.at("guia").as_array(), tarjeta);
    auto ll = co_await preguntar(proyecto, p.identidad, std::move(peticion));
    if (ll.error) {
        co_return std::move(*ll.error);
    }
    auto revision = respuestas::leerRevision(*ll.respuesta);
    if (!revision) {
        co_return fallo(http::status::bad_gateway, formatoInesperado);
    }
    (*revision)["fecha"] = ahoraIso();
    auto servicio = comoServicio(p);
    Parametros guardar{*publicacion, json::serialize(*revision)};
    co_await consultaJson(bd_, servicio,
                          "update public.publicaciones set revision_claude = $2::jsonb where id = $1::uuid "
                          "returning null::json",
                          guardar);
    co_return respuestaJson(http::status::ok, *revision);
}

// Takes an audit through 'analizando' to 'lista' or 'error'. Bad input or an audit the caller
// can't read gives an HTTP error and leaves the row alone; after that, a failed model call or
// unreadable answer is stored in the row and answered with 200.
asio::awaitable<Respuesta> FuncionSocial::auditar(const Peticion& p, const json::object& cuerpo) {
    auto auditoria = uuidDe(cuerpo, "auditoria");
    if (!auditoria) {
        co_return fallo(http::status::bad_request, invalida);
    }
    auto ctx = comoLlamante(p);
    Parametros params{*auditoria};
    static const std::string sql =
        std::string("select json_build_object('auditoria', to_jsonb(a), 'proyecto', to_jsonb(p), 'guia', ") +
        sqlGuia +
        ") from public.auditorias a join public.proyectos p on p.id = a.proyecto_id where a.id = $1::uuid";
    auto contexto = co_await consultaJson(bd_, ctx, sql.c_str(), params);
    if (!contexto.is_object()) {
        co_return fallo(http::status::not_found, "No se encontró la auditoría.");
    }
    const auto& datos = contexto.at("auditoria").as_object();
    std::string proyecto(datos.at("proyecto_id").as_string());
    auto servicio = comoServicio(p);
    // Written before the model call, which can take long, so that readers see the state meanwhile.
    // Setting error to null clears the reason of an earlier try.
    co_await consultaJson(
        bd_, servicio,
        "update public.auditorias set estado = 'analizando', error = null where id = $1::uuid "
        "returning null::json",
        params);
    // These ids come from the same guide that goes into the prompt, so leerResultado works against
    // the sections the model was given.
    std::set<std::string> secciones;
    for (const auto& s : contexto.at("guia").as_array()) {
        secciones.insert(std::string(s.at("id").as_string()));
    }
    auto peticion = indicaciones::auditoria(nombreModelo_, nombreProyecto(contexto),
                                            contexto.at("guia").as_array(), datos);
    auto ll = co_await preguntar(proyecto, p.identidad, std::move(peticion));
    std::optional<json::object> resultado;
    if (!ll.error) {
        resultado = respuestas::leerResultado(*ll.respuesta, secciones);
        if (!resultado) {
            ll.error = fallo(http::status::bad_gateway, formatoInesperado);
        }
    }
    if (ll.error) {
        // ll.error is a finished HTTP reply. Its message is read back out of the "error" field
        // that fallo wrote, so that field's name and string type matter here too.
        auto motivo = json::parse(ll.error->body()).at("error").as_string();
        Parametros error{*auditoria, std::string(motivo)};
        co_await consultaJson(bd_, servicio,
                              "update public.auditorias set estado = 'error', error = $2 where id = $1::uuid "
                              "returning null::json",
                              error);
        // The failure is the audit's own state now, which the audit shows where it is read; the request
        // itself was carried out.
        co_return respuestaJson(http::status::ok, json::object{{"estado", "error"}});
    }
    Parametros lista{*auditoria, json::serialize(*resultado)};
    co_await consultaJson(
        bd_, servicio,
        "update public.auditorias set estado = 'lista', resultado = $2::jsonb, error = null "
        "where id = $1::uuid returning null::json",
        lista);
    co_return respuestaJson(http::status::ok, json::object{{"estado", "lista"}});
}

// Acts on what the body holds: clave null deletes the key, a string replaces it, activo alone
// switches it on or off, and neither changes nothing. With clave null, activo is ignored. On
// success the reply is the resulting state, with the key's last four characters at most.
asio::awaitable<Respuesta> FuncionSocial::configurar(const Peticion& p, const json::object& cuerpo) {
    auto proyecto = uuidDe(cuerpo, "proyecto");
    auto* clave = cuerpo.if_contains("clave");
    auto* activo = cuerpo.if_contains("activo");
    if (!proyecto || (clave && !clave->is_null() && !clave->is_string()) || (activo && !activo->is_bool())) {
        co_return fallo(http::status::bad_request, invalida);
    }
    auto ctx = comoLlamante(p);
    Parametros params{*proyecto};
    // auth.uid() depends on the claims, so this runs as the caller. Being admin of this project or
    // having es_admin in the profile is enough; coalesce turns a missing profile into false.
    auto admin = co_await consultaJson(bd_, ctx,
                                       "select to_json(exists (select 1 from public.proyecto_miembros where "
                                       "proyecto_id = $1::uuid and perfil_id "
                                       "= auth.uid() and rol = 'admin') or coalesce((select es_admin from "
                                       "public.perfiles where id = auth.uid()), "
                                       "false))",
                                       params);
    if (!admin.is_bool() || !admin.get_bool()) {
        co_return fallo(http::status::forbidden,
                        "Solo un administrador del proyecto puede cambiar la clave de Claude.");
    }
    auto servicio = comoServicio(p);
    if (clave && clave->is_null()) {
        co_await consultaJson(
            bd_, servicio,
            "delete from privado.claves_modelo where proyecto_id = $1::uuid returning null::json", params);
    } else if (clave) {
        std::string k(clave->get_string());
        // Printable ASCII without spaces, 8 to 400 characters. A line break must not get through,
        // since the key later becomes part of an HTTP header line, and the minimum length keeps
        // k.size() - 4 below from wrapping around.
        static const std::regex forma("[\\x21-\\x7e]{8,400}");
        if (!std::regex_match(k, forma)) {
            co_return fallo(http::status::bad_request, "La clave no parece una clave de Claude.");
        }
        auto sellado = cifrado_->cifrar(k, *proyecto);
        // The last four characters must be copied before k is wiped. Without activo in the body,
        // $5 is NULL and the insert's coalesce makes it true, so a new key also switches a
        // disabled one back on.
        Parametros guardar{*proyecto, hex(sellado.datos), hex(sellado.nonce), k.substr(k.size() - 4),
                           activo ? std::optional<std::string>(activo->get_bool() ? "true" : "false")
                                  : std::nullopt};
        OPENSSL_cleanse(k.data(), k.size());
        co_await consultaJson(bd_, servicio,
                              "insert into privado.claves_modelo (proyecto_id, cifrada, nonce, clave_fin, "
                              "activo) values ($1::uuid, "
                              "$2::bytea, $3::bytea, $4, coalesce($5::boolean, true)) on conflict "
                              "(proyecto_id) do update set cifrada = "
                              "excluded.cifrada, nonce = excluded.nonce, clave_fin = excluded.clave_fin, "
                              "activo = excluded.activo, "
                              "actualizada = now() returning null::json",
                              guardar);
    } else if (activo) {
        Parametros cambiar{*proyecto, activo->get_bool() ? "true" : "false"};
        auto hubo = co_await consultaJson(
            bd_, servicio,
            "update privado.claves_modelo set activo = $2::boolean, actualizada = now() "
            "where proyecto_id = $1::uuid returning to_json(true)",
            cambiar);
        // Null means that no row was updated, so there is no key to switch.
        if (hubo.is_null()) {
            co_return fallo(http::status::bad_request, "Este proyecto no tiene una clave de Claude.");
        }
    }
    // After a delete there is no row, and the outer coalesce supplies activo false with an empty
    // clave_fin, so estado is an object either way and as_object does not throw.
    auto estado = co_await consultaJson(
        bd_, servicio,
        "select coalesce((select json_build_object('activo', activo, 'clave_fin', clave_fin) from "
        "privado.claves_modelo where proyecto_id = $1::uuid), json_build_object('activo', false, "
        "'clave_fin', ''))",
        params);
    co_return respuestaJson(http::status::ok, estado.as_object());
}

} // namespace gateway::funciones
