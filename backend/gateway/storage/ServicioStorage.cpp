/*
 * Answers storage requests: atender picks a branch by method and path, checks the input and passes
 * it to subir or leerPublico. An upload goes through leerRuta, the multipart reader when the body
 * is a form, and tipoValido; subir then checks the bucket, writes the row and writes the file in
 * one transaction. A public read looks up the row first and then opens the file, handing its body
 * back through p.porPartes. Expected failures become a JSON error with a status, while other
 * exceptions pass to the caller.
 */
#include "storage/ServicioStorage.h"

#include "nucleo/ErrorBd.h"
#include "storage/Multipart.h"
#include "storage/Tipos.h"

#include <boost/json.hpp>
#include <regex>

namespace gateway::storage {

ServicioStorage::ServicioStorage(const Autenticador& autenticador, PoolBd& bd,
                                 std::shared_ptr<Almacen> almacen)
    : autenticador_(autenticador), bd_(bd), almacen_(std::move(almacen)) {}

namespace json = boost::json;

namespace {

// The status goes into the body as a string too, so 404 appears there as "404".
Respuesta error(http::status estado, std::string_view nombre, std::string_view mensaje) {
    return respuestaJson(estado, json::object{{"statusCode", std::to_string(static_cast<int>(estado))},
                                              {"error", nombre},
                                              {"message", mensaje}});
}

// How an upload ended. The transaction returns the first five; subir sets Choca itself when
// guardar throws Choque.
enum class Resultado { Creado, Existe, SinCubeta, Grande, TipoNoAdmitido, Choca };

// Accepts type/subtype with optional name=value parameters, such as "text/plain; charset=utf-8".
// The length test runs first, so the regex never sees more than 200 characters.
bool tipoValido(std::string_view t) {
    static const std::regex forma(
        R"([A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+( *; *[A-Za-z0-9_-]+=[A-Za-z0-9_.\-"]+)*)");
    return t.size() <= 200 && std::regex_match(t.begin(), t.end(), forma);
}

// "max-age=N" from either the header or the form's bare number; anything else gets the default.
std::string cacheDe(std::string_view valor) {
    // "60" and "max-age=60" both give "max-age=60", with nine digits at most. "max-age=60, public"
    // does not match as a whole and gets the default.
    static const std::regex segundos(R"((max-age=)?([0-9]{1,9}))");
    std::cmatch m;
    if (std::regex_match(valor.begin(), valor.end(), m, segundos)) {
        return "max-age=" + m[2].str();
    }
    if (valor == "no-cache") {
        return std::string(valor);
    }
    return "max-age=3600";
}

} // namespace

boost::asio::awaitable<Respuesta> ServicioStorage::subir(ContextoBd ctx, Subida s) {
    // Both strings are taken before s is moved into the lambda, since the answers at the end still
    // need them.
    const std::string clave = s.ruta.cubeta + "/" + s.ruta.objeto;
    const std::string tipo = tipoBase(s.tipo);
    // Moved, not copied: an upload near the size limit is held once.
    auto trabajo = [ctx, almacen = almacen_,
                    s = std::move(s)](ConexionBd& c) -> std::pair<Resultado, std::string> {
        return c.transaccion(ctx, [&](ConexionBd& c) -> std::pair<Resultado, std::string> {
            // A null tipos admits every type. The comparison uses the base type, so "image/png;
            // a=b" passes where image/png is listed.
            auto cubeta = c.consulta(
                "select limite, tipos is null or $2 = any (tipos) from storage.cubetas where id = $1",
                {s.ruta.cubeta, tipoBase(s.tipo)});
            if (cubeta.filas.empty()) {
                return {Resultado::SinCubeta, {}};
            }
            // A null limit means no limit; an object of exactly the limit passes.
            if (auto& limite = cubeta.filas[0][0]; limite && s.datos.size() > std::stoull(*limite)) {
                return {Resultado::Grande, {}};
            }
            if (cubeta.filas[0][1] != "t") {
                return {Resultado::TipoNoAdmitido, {}};
            }
            // The insert itself tells whether the path is taken: for an existing row "do nothing"
            // returns no row, which becomes Existe below, while "do update" returns the id of the
            // row it changed.
            std::string sql = "insert into storage.objetos (cubeta, ruta, tipo, cache, tamano) "
                              "values ($1, $2, $3, $4, $5::bigint) on conflict (cubeta, ruta) ";
            sql += s.reemplazar ? "do update set tipo = excluded.tipo, cache = excluded.cache, tamano = "
                                  "excluded.tamano, actualizado = now() returning id::text"
                                : "do nothing returning id::text";
            auto fila = c.consulta(
                sql, {s.ruta.cubeta, s.ruta.objeto, s.tipo, s.cache, std::to_string(s.datos.size())});
            if (fila.filas.empty()) {
                return {Resultado::Existe, {}};
            }
            // Inside the transaction: a failed write leaves no row behind.
            almacen->guardar(s.ruta, s.datos);
            return {Resultado::Creado, fila.filas[0][0].value_or("")};
        });
    };
    std::pair<Resultado, std::string> r;
    try {
        r = co_await bd_.usar(std::move(trabajo));
    } catch (const ErrorBd& e) {
        // A refusal by the database becomes a 403 with its own message; other database errors go
        // on to the caller.
        if (e.sqlstate == sqlstate::sinPrivilegio) {
            co_return error(http::status::forbidden, "Unauthorized", e.mensaje);
        }
        throw;
    } catch (const Almacen::Choque&) {
        r.first = Resultado::Choca;
    }
    // Each outcome but Creado returns from the switch, so the success answer below is reached only
    // after the file is written.
    switch (r.first) {
    case Resultado::SinCubeta:
        co_return error(http::status::not_found, "Bucket not found", "Bucket not found");
    case Resultado::Grande:
        co_return error(http::status::payload_too_large, "Payload too large",
                        "The object exceeded the maximum allowed size");
    case Resultado::Existe:
        co_return error(http::status::conflict, "Duplicate", "The resource already exists");
    case Resultado::TipoNoAdmitido:
        co_return error(http::status::unsupported_media_type, "invalid_mime_type",
                        "mime type " + tipo + " is not supported");
    case Resultado::Choca:
        co_return error(http::status::conflict, "Conflict",
                        "The path runs through another object, or is a folder of others");
    case Resultado::Creado:
        break;
    }
    co_return respuestaJson(http::status::ok, json::object{{"Key", clave}, {"Id", r.second}});
}

// cuerpo is filled only when both the row and the file are found; the 404 paths leave it as it
// came.
boost::asio::awaitable<Respuesta> ServicioStorage::leerPublico(Ruta ruta,
                                                               std::unique_ptr<CuerpoPorPartes>& cuerpo) {
    // Read as anon: only objects of public buckets are found.
    ContextoBd ctx{"anon", R"({"role":"anon"})", "GET", "/storage/v1/object/public"};
    std::string sql = "select tipo, cache from storage.objetos where cubeta = $1 and ruta = $2";
    Parametros params{ruta.cubeta, ruta.objeto};
    auto fila = co_await bd_.ejecutar(std::move(ctx), std::move(sql), std::move(params));
    if (fila.filas.empty()) {
        co_return error(http::status::not_found, "not_found", "Object not found");
    }
    // A row whose file is missing gives the same 404 as no row at all.
    auto archivo = almacen_->abrir(ruta);
    if (!archivo) {
        co_return error(http::status::not_found, "not_found", "Object not found");
    }
    cuerpo = std::make_unique<CuerpoArchivo>(std::move(*archivo));
    Respuesta r{http::status::ok, 11};
    const std::string tipo = fila.filas[0][0].value_or("application/octet-stream");
    r.set(http::field::content_type, tipo);
    r.set(http::field::cache_control, fila.filas[0][1].value_or("no-cache"));
    // Served from the backend's own origin: nothing in it may run there.
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Content-Security-Policy", "default-src 'none'; sandbox");
    if (!tipoEnLinea(tipo)) {
        r.set(http::field::content_disposition, "attachment");
    }
    co_return r;
}

boost::asio::awaitable<Respuesta> ServicioStorage::atender(Peticion& p) {
    auto metodo = p.http.method();
    std::string_view ruta = p.ruta;
    constexpr std::string_view publico = "/object/public/";
    constexpr std::string_view objeto = "/object/";
    // Only GET and HEAD treat "public" as a marker. A POST to /object/public/a.png falls to the
    // next branch and asks to write a.png into the bucket named public.
    if ((metodo == http::verb::get || metodo == http::verb::head) && ruta.starts_with(publico)) {
        auto r = leerRuta(ruta.substr(publico.size()));
        if (!r) {
            co_return error(http::status::bad_request, "Invalid key", "Invalid object path");
        }
        co_return co_await leerPublico(std::move(*r), p.porPartes);
    }
    if ((metodo == http::verb::post || metodo == http::verb::put) && ruta.starts_with(objeto)) {
        // Comes before the path and the body are parsed, so a request without a valid key goes no
        // further.
        if (!autenticador_.claveValida(p.http)) {
            co_return error(http::status::unauthorized, "Unauthorized", "No API key found in request");
        }
        auto r = leerRuta(ruta.substr(objeto.size()));
        if (!r) {
            co_return error(http::status::bad_request, "Invalid key", "Invalid object path");
        }
        Subida s;
        s.ruta = std::move(*r);
        // PUT replaces in every case, POST only when x-upsert is exactly "true".
        s.reemplazar = metodo == http::verb::put || cabecera(p.http, "x-upsert") == "true";
        std::string_view tipo = cabecera(p.http, "content-type");
        if (auto frontera = fronteraDe(tipo)) {
            auto f = leerFormulario(p.http.body(), *frontera);
            if (!f) {
                co_return error(http::status::bad_request, "Invalid request", "Malformed multipart body");
            }
            // The file part is cut out of the body in place rather than copied.
            std::string& cuerpo = p.http.body();
            // The offsets are taken first because erase invalidates the view, and the tail goes
            // before the head so that inicio still holds. A file of 300 bytes at offset 120 means
            // erase(420), then erase(0, 120). tipoArchivo and campos own their text and stay
            // usable.
            const auto inicio = static_cast<std::size_t>(f->archivo.data() - cuerpo.data());
            const auto largo = f->archivo.size();
            cuerpo.erase(inicio + largo);
            cuerpo.erase(0, inicio);
            s.datos = std::move(cuerpo);
            s.tipo = f->tipoArchivo.empty() ? "application/octet-stream" : f->tipoArchivo;
            auto cache = f->campos.find("cacheControl");
            s.cache = cacheDe(cache == f->campos.end() ? "" : cache->second);
        } else {
            s.datos = std::move(p.http.body());
            s.tipo = tipo.empty() ? "application/octet-stream" : std::string(tipo);
            s.cache = cacheDe(cabecera(p.http, "cache-control"));
        }
        // Covers both branches: the type is stored as given, parameters included, and leerPublico
        // later sends it back as a header.
        if (!tipoValido(s.tipo)) {
            co_return error(http::status::bad_request, "Invalid request", "Invalid content type");
        }
        // ruta lacks the /storage/v1 prefix, so it is put back for the context.
        ContextoBd ctx{p.identidad.rol, p.identidad.claims, std::string(http::to_string(metodo)),
                       "/storage/v1" + std::string(ruta)};
        co_return co_await subir(std::move(ctx), std::move(s));
    }
    co_return error(http::status::not_found, "not_found", "Unknown storage request");
}

} // namespace gateway::storage
