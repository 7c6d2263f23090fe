/*
 * Serves the sign-in routes: atender picks a handler, which checks its input, calls a database
 * function in the auth schema and turns the JSON answer into a session, a user, a redirect or an
 * error. Accounts and flows live behind those functions; this object holds the settings, the
 * providers and the in-process limiters. A web sign-in crosses three requests: autorizar opens a
 * flow, volverDelProveedor completes it and redirects with a code, and token exchanges that code.
 * Work that blocks on a provider goes through aparte.
 */
#include "ServicioAuth.h"

#include "Cuerpos.h"
#include "ReglasAuth.h"
#include "nucleo/Jwt.h"
#include "nucleo/Url.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <stdexcept>

namespace gateway::auth {

namespace {

using boost::asio::awaitable;
using S = http::status;

// Wall-clock seconds, as token times need; the limiters use the steady clock instead, which does
// not jump when the system time is set.
std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The first of several equal names wins. A missing parameter and an empty one both give "", so
// callers treat them alike.
std::string parametro(const std::vector<std::pair<std::string, std::string>>& pares,
                      std::string_view nombre) {
    for (const auto& [k, v] : pares)
        if (k == nombre)
            return v;
    return {};
}

// Parameters reach the database as text, and the SQL casts this with ::boolean.
std::string booleano(bool b) {
    return b ? "true" : "false";
}

// no-store matters because the target can carry a one-time code or a state that no cache should
// replay.
Respuesta redirigir(const std::string& destino) {
    Respuesta r{S::found, 11};
    r.set(http::field::location, destino);
    r.set(http::field::cache_control, "no-store");
    return r;
}

Respuesta vacia(S estado) {
    Respuesta r{estado, 11};
    return r;
}

// stoul throws on a text that does not start with a number, so such a setting stops the
// constructor instead of giving a limit nobody chose.
std::size_t limite(const Servicios& s, const char* nombre, std::size_t omision) {
    return std::stoul(s.ajustes.valor(nombre, std::to_string(omision)));
}

// Passes true, like the other error answers of the /token route; demasiadosCorreos serves signup,
// resend and recover, which use the plain form.
Respuesta demasiadas(std::chrono::seconds espera) {
    return ErrorAuth::desdeFallo("over_request_rate_limit", static_cast<long>(espera.count()))
        .respuesta(true);
}

Respuesta demasiadosCorreos(std::chrono::seconds espera) {
    return ErrorAuth::desdeFallo("over_email_send_rate_limit", static_cast<long>(espera.count())).respuesta();
}

} // namespace

ServicioAuth::ServicioAuth(Servicios& s)
    : bd_(s.bd), secreto_(s.ajustes.jwtSecreto), clavePublica_(s.ajustes.clavePublica),
      sitio_(s.ajustes.valor("PELMARO_SITIO_URL",
                             "http://" + s.ajustes.host + ":" + std::to_string(s.ajustes.puerto))),
      redirecciones_(ReglasAuth::lista(s.ajustes.valor("PELMARO_REDIRECCIONES", "varoviriraroz://auth"))),
      confirmar_(s.ajustes.valor("PELMARO_CONFIRMAR", "1") != "0"), emisor_(secreto_, ""),
      proxies_(s.ajustes.valor("PELMARO_PROXIES", "")),
      // The first lock lasts a minute, as the clients' message says; each one that follows doubles.
      fallosCorreo_(limite(s, "PELMARO_AUTH_FALLOS_CORREO", 10), std::chrono::minutes(15),
                    Limitador::Bloqueo{std::chrono::minutes(1), std::chrono::minutes(15)}),
      fallosCliente_(limite(s, "PELMARO_AUTH_FALLOS_CLIENTE", 100), std::chrono::minutes(15)),
      correosCliente_(limite(s, "PELMARO_AUTH_CORREOS_CLIENTE", 30), std::chrono::hours(1)) {
    // Trailing slashes go before the issuer is built, so "/auth/v1" does not follow a double
    // slash.
    while (!sitio_.empty() && sitio_.back() == '/')
        sitio_.pop_back();
    const auto duracion = static_cast<std::int64_t>(
        limite(s, "PELMARO_JWT_DURACION", static_cast<std::size_t>(EmisorSesion::duracionPorOmision)));
    // stoul wraps "-5" round to a huge value, which the cast to a signed 64-bit number turns back
    // into -5 where unsigned long has 64 bits, so a negative duration is caught here too.
    if (duracion <= 0)
        throw std::runtime_error("PELMARO_JWT_DURACION must be a positive number of seconds");
    // Replaces the placeholder issuer of the initialiser list, now that sitio_ is trimmed and the
    // duration checked.
    emisor_ = EmisorSesion(secreto_, sitio_ + "/auth/v1", duracion);
    // Only providers with a client id get an entry, so being in proveedores_ is what "enabled"
    // means in configuracion and proveedor.
    for (const char* nombre : {"google", "apple"})
        if (auto config = ProveedorOidc::configurar(nombre, s.ajustes))
            proveedores_.emplace(nombre, std::make_unique<ProveedorOidc>(std::move(*config)));
}

// Routes that take no JSON come first. /callback has to be among them, because a provider may post
// a form there, which leerCuerpo is not meant to read.
awaitable<Respuesta> ServicioAuth::atender(Peticion& p, std::string_view ruta) {
    const auto metodo = p.http.method();
    if (ruta == "/callback" && (metodo == http::verb::get || metodo == http::verb::post))
        co_return co_await volverDelProveedor(p);
    if (ruta == "/settings" && metodo == http::verb::get)
        co_return co_await configuracion();
    if (ruta == "/authorize" && metodo == http::verb::get)
        co_return co_await autorizar(p);
    if (ruta == "/user" && metodo == http::verb::get)
        co_return co_await usuario(p, nullptr);
    if (ruta == "/logout" && metodo == http::verb::post)
        co_return co_await salir(p);

    // The body is parsed before the route is known to exist, so a malformed POST to an unknown
    // path gets the body's error, not "not_found". cuerpo stays in this frame while the handler is
    // awaited, which lets handlers take it by reference.
    const bool conCuerpo = metodo == http::verb::post || metodo == http::verb::put;
    boost::json::object cuerpo;
    if (conCuerpo) {
        auto leido = leerCuerpo(p.http.body());
        if (auto* error = std::get_if<ErrorAuth>(&leido))
            co_return error->respuesta(ruta == "/token");
        cuerpo = std::move(std::get<boost::json::object>(leido));
    }
    if (metodo == http::verb::post) {
        if (ruta == "/signup")
            co_return co_await registrarse(p, cuerpo);
        if (ruta == "/token")
            co_return co_await token(p, cuerpo);
        if (ruta == "/verify")
            co_return co_await verificar(cuerpo);
        if (ruta == "/resend")
            co_return co_await enviarCodigo(p, cuerpo, false);
        if (ruta == "/recover")
            co_return co_await enviarCodigo(p, cuerpo, true);
    }
    // A null pointer means read and a body means change; usuario() serves both.
    if (ruta == "/user" && metodo == http::verb::put)
        co_return co_await usuario(p, &cuerpo);
    // A known path with the wrong method ends here as well and is answered 404.
    co_return ErrorAuth{S::not_found, "not_found", "Not found"}.respuesta();
}

// Tells clients which sign-in methods to offer. mailer_autoconfirm is the inverse of confirmar_:
// with PELMARO_CONFIRMAR at "0" it is true.
awaitable<Respuesta> ServicioAuth::configuracion() {
    boost::json::object externos{{"email", true}, {"phone", false}};
    for (const char* nombre : {"apple", "google"})
        externos[nombre] = proveedores_.contains(nombre);
    co_return respuestaJson(S::ok, boost::json::object{{"external", externos},
                                                       {"disable_signup", false},
                                                       {"mailer_autoconfirm", !confirmar_},
                                                       {"phone_autoconfirm", false},
                                                       {"sms_provider", ""},
                                                       {"saml_enabled", false},
                                                       {"anonymous_users", false}});
}

// Runs a query whose answer is one JSON object in the first column of the first row, and sorts it
// into an object or an ErrorAuth.
awaitable<ServicioAuth::Resultado> ServicioAuth::ejecutar(std::string_view sql, Parametros parametros) {
    // docs/corrutinas.md, rule 2: no temporaries inside a co_await expression.
    ContextoBd contexto{"auth_gateway", "{}", "", ""};
    std::string consulta(sql);
    auto tabla = co_await bd_.ejecutar(std::move(contexto), std::move(consulta), std::move(parametros));
    // No row, no column and a SQL null are all reported as "unexpected", so the dereference below
    // has a value.
    if (tabla.filas.empty() || tabla.filas.front().empty() || !tabla.filas.front().front())
        co_return ErrorAuth::desdeFallo("unexpected");
    auto valor = boost::json::parse(*tabla.filas.front().front());
    auto& o = valor.as_object();
    // The database functions report a refusal as data, not as an SQL error: a code in "fallo" and,
    // for some, a wait in "espera". A wait that is missing or not an integer counts as 0.
    if (auto fallo = texto(o, "fallo")) {
        long espera = 0;
        if (const auto* e = o.if_contains("espera"); e && e->is_int64())
            espera = static_cast<long>(e->as_int64());
        co_return ErrorAuth::desdeFallo(*fallo, espera);
    }
    // `o` is a reference into valor, so it has to be moved explicitly to avoid copying the object.
    co_return std::move(o);
}

// The common ending of most handlers. A "sesion" is checked before a "usuario" and is the only
// answer for which tokens are issued; an object with neither gives an empty JSON object, which is
// still a 200.
Respuesta ServicioAuth::sesionOUsuario(const Resultado& r, bool oauth) const {
    if (const auto* error = std::get_if<ErrorAuth>(&r))
        return error->respuesta(oauth);
    const auto& o = std::get<boost::json::object>(r);
    if (const auto* sesion = o.if_contains("sesion"))
        return respuestaJson(S::ok, emisor_.emitir(sesion->as_object(), ahora()));
    if (const auto* usuario = o.if_contains("usuario"))
        return respuestaJson(S::ok, usuario->as_object());
    return respuestaJson(S::ok, boost::json::object{});
}

awaitable<Respuesta> ServicioAuth::registrarse(Peticion& p, const boost::json::object& cuerpo) {
    auto leido = leerRegistro(cuerpo);
    if (auto* error = std::get_if<ErrorAuth>(&leido))
        co_return error->respuesta();
    const auto& registro = std::get<Registro>(leido);
    // A try is taken only when addresses must be confirmed, and only after the body has passed its
    // checks, so a malformed request costs nothing. It is not given back if the database then
    // refuses.
    if (confirmar_) {
        if (auto turno = correosCliente_.tomar(proxies_.cliente(p.cliente, p.http), Limitador::Reloj::now());
            !turno)
            co_return demasiadosCorreos(turno.espera);
    }
    // Held in a named local because no temporary may appear inside a co_await expression.
    const auto confirmar = booleano(confirmar_);
    auto r = co_await llamar("select auth.gw_registrar($1, $2, $3::jsonb, $4::boolean, $5)::text",
                             registro.correo, registro.clave, registro.datos, confirmar, secreto_);
    co_return sesionOUsuario(r, false);
}

// The grant type comes from the query and the rest from the JSON body. A malformed query is
// treated as an empty one and so ends as "unsupported_grant_type".
awaitable<Respuesta> ServicioAuth::token(Peticion& p, const boost::json::object& cuerpo) {
    auto pares = parametrosConsulta(p.consulta).value_or(std::vector<std::pair<std::string, std::string>>{});
    const std::string tipo = parametro(pares, "grant_type");
    if (tipo == "password") {
        auto leido = leerCredenciales(cuerpo);
        if (auto* error = std::get_if<ErrorAuth>(&leido))
            co_return error->respuesta(true);
        const auto& minusculas = std::get<Credenciales>(leido).correo;
        const auto& clave = std::get<Credenciales>(leido).clave;
        // Tries are taken before the password is checked and given back when it was right; an
        // unknown address counts as a known one.
        const auto ahora = Limitador::Reloj::now();
        const auto cliente = proxies_.cliente(p.cliente, p.http);
        // The two limiters guard different things: fallosCliente_ bounds one client trying many
        // accounts, and fallosCorreo_ bounds many clients trying one account.
        if (auto turno = fallosCliente_.tomar(cliente, ahora); !turno)
            co_return demasiadas(turno.espera);
        if (auto turno = fallosCorreo_.tomar(minusculas, ahora); !turno) {
            // The password was not checked, so the client's try goes back; without this, a locked
            // address would also use up the allowance of a client shared by others.
            fallosCliente_.devolver(cliente);
            co_return demasiadas(turno.espera);
        }
        // A NUL would cut the password short on its way to the database: no stored password has one.
        Resultado r = ErrorAuth::desdeFallo("invalid_credentials");
        if (clave.find('\0') == std::string::npos)
            r = co_await llamar("select auth.gw_entrar_con_clave($1, $2)::text", minusculas, clave);
        const auto* error = std::get_if<ErrorAuth>(&r);
        // Only "invalid_credentials" counts as a failed guess. Any other error, such as one from
        // the database, says nothing against the password, so both tries are returned.
        if (!error || error->codigo != "invalid_credentials") {
            fallosCliente_.devolver(cliente);
            fallosCorreo_.devolver(minusculas);
        }
        // Success clears the address's earlier failures and locks. The client's failures stay:
        // otherwise signing in to one's own account would reset the count of guesses at others.
        if (!error)
            fallosCorreo_.olvidar(minusculas);
        co_return sesionOUsuario(r, true);
    }
    if (tipo == "refresh_token") {
        // A missing, non-text or empty token is answered like an unknown one, without a database
        // call.
        auto refresco = texto(cuerpo, "refresh_token").value_or(std::string());
        if (refresco.empty())
            co_return ErrorAuth::desdeFallo("refresh_token_not_found").respuesta(true);
        auto r = co_await llamar("select auth.gw_refrescar($1)::text", refresco);
        co_return sesionOUsuario(r, true);
    }
    // The last step of the web sign-in: auth_code is the code volverDelProveedor put in the
    // redirect, and code_verifier belongs to the challenge autorizar stored with the flow.
    if (tipo == "pkce") {
        auto codigo = texto(cuerpo, "auth_code").value_or(std::string());
        auto verificador = texto(cuerpo, "code_verifier").value_or(std::string());
        if (codigo.empty() || verificador.empty())
            co_return ErrorAuth::validacion(
                "invalid request: both auth code and code verifier should be non-empty")
                .respuesta(true);
        auto r = co_await llamar("select auth.gw_canjear($1, $2)::text", codigo, verificador);
        co_return sesionOUsuario(r, true);
    }
    if (tipo == "id_token") {
        // An unknown or missing provider gives a null pointer here, and the request is refused
        // before the token is looked at.
        auto* prov = proveedor(texto(cuerpo, "provider").value_or(std::string()));
        auto idToken = texto(cuerpo, "id_token").value_or(std::string());
        if (!prov)
            co_return ErrorAuth::desdeFallo("provider_disabled").respuesta(true);
        if (idToken.empty())
            co_return ErrorAuth::validacion("id_token required").respuesta(true);
        // The client keeps the raw nonce; the provider put its SHA-256 into the token.
        std::optional<std::string> nonce;
        if (auto crudo = texto(cuerpo, "nonce"); crudo && !crudo->empty())
            nonce = ReglasAuth::sha256Hex(*crudo);
        // verificar may download keys and would block the thread that runs the coroutines, so it
        // is handed to aparte. The lambda owns copies of the texts; prov points into proveedores_,
        // so the service must outlive the work.
        auto trabajo = [prov, idToken, nonce] { return prov->verificar(idToken, nonce, ahora()); };
        auto verificado = co_await aparte(std::move(trabajo));
        if (!verificado.identidad)
            co_return ErrorAuth{S::bad_request, "bad_oauth_callback", verificado.error}.respuesta(true);
        const auto& id = *verificado.identidad;
        const auto verificadoCorreo = booleano(id.correoVerificado);
        const auto datos = boost::json::serialize(id.datos);
        // The final null stands where the callback passes its flow id: there is no flow here, and
        // the answer goes through sesionOUsuario instead of a redirect.
        auto r = co_await llamar("select auth.gw_identidad($1, $2, $3, $4::boolean, $5::jsonb, null)::text",
                                 prov->config().nombre, id.sub, id.correo, verificadoCorreo, datos);
        co_return sesionOUsuario(r, true);
    }
    co_return ErrorAuth::desdeFallo("unsupported_grant_type").respuesta(true);
}

// The code is checked in the database with secreto_ as an argument; the answer may carry a
// session, and then sesionOUsuario issues tokens.
awaitable<Respuesta> ServicioAuth::verificar(const boost::json::object& cuerpo) {
    auto leido = leerVerificacion(cuerpo);
    if (auto* error = std::get_if<ErrorAuth>(&leido))
        co_return error->respuesta();
    const auto& v = std::get<Verificacion>(leido);
    auto r = co_await llamar("select auth.gw_verificar($1, $2, $3, $4)::text", v.correo, v.tipo, v.codigo,
                             secreto_);
    co_return sesionOUsuario(r, false);
}

// Serves /resend and /recover, which differ in the input check and in the kind of code asked for.
awaitable<Respuesta> ServicioAuth::enviarCodigo(Peticion& p, const boost::json::object& cuerpo,
                                                bool recuperar) {
    auto correo = leerEnvio(cuerpo, recuperar);
    if (auto* error = std::get_if<ErrorAuth>(&correo))
        co_return error->respuesta();
    // Shares its limiter with signup: at the default of 30 an hour, 10 signups and 20 resends from
    // one client use it up. The check precedes the database call, so a refused request sends
    // nothing.
    if (auto turno = correosCliente_.tomar(proxies_.cliente(p.cliente, p.http), Limitador::Reloj::now());
        !turno)
        co_return demasiadosCorreos(turno.espera);
    const std::string tipo = recuperar ? "recovery" : "signup";
    auto r = co_await llamar("select auth.gw_enviar($1, $2, $3)::text", std::get<std::string>(correo), tipo,
                             secreto_);
    if (const auto* error = std::get_if<ErrorAuth>(&r))
        co_return error->respuesta();
    // The answer is an empty object whatever the database returned on success, so none of its
    // content reaches the caller.
    co_return respuestaJson(S::ok, boost::json::object{});
}

// Establishes who is calling from the Authorization header alone. It makes no database call; the
// handlers pass the session id on for the database functions to use.
std::variant<ServicioAuth::Portador, ErrorAuth> ServicioAuth::portador(const Solicitud& s) const {
    auto autorizacion = cabecera(s, "Authorization");
    constexpr std::string_view prefijo = "Bearer ";
    // "Bearer " is 7 characters, so a header of 7 or fewer has no token. The comparison ignores
    // case, as HTTP scheme names do.
    if (autorizacion.size() <= prefijo.size() ||
        ReglasAuth::minusculas(autorizacion.substr(0, prefijo.size())) != "bearer ")
        return ErrorAuth::desdeFallo("no_authorization");
    auto token = autorizacion.substr(prefijo.size());
    // Clients without a session may send the public key as their bearer; that means "not signed
    // in" rather than a bad token.
    if (token == clavePublica_)
        return ErrorAuth::desdeFallo("no_authorization");
    auto verificado = Jwt::verificar(token, secreto_, ahora());
    if (auto* fallo = std::get_if<Jwt::Fallo>(&verificado)) {
        // Expiry gets its own 403 and wording, apart from other faults, so that a client can tell
        // a token to refresh from a useless one.
        if (*fallo == Jwt::Fallo::Caducado)
            return ErrorAuth{S::forbidden, "bad_jwt",
                             "invalid JWT: unable to parse or verify signature, token has "
                             "invalid claims: token is expired"};
        return ErrorAuth::desdeFallo("bad_jwt");
    }
    const auto& claims = std::get<boost::json::object>(verificado);
    Portador p{texto(claims, "sub").value_or(std::string()),
               texto(claims, "session_id").value_or(std::string()),
               texto(claims, "email").value_or(std::string())};
    // Both ids are required, since the calls cast them to uuid. The address may be empty;
    // usuario() only compares it.
    if (p.usuario.empty() || p.sesion.empty())
        return ErrorAuth::desdeFallo("bad_jwt");
    return p;
}

awaitable<Respuesta> ServicioAuth::usuario(Peticion& p, const boost::json::object* cambios) {
    auto quien = portador(p.http);
    if (auto* error = std::get_if<ErrorAuth>(&quien))
        co_return error->respuesta();
    const auto& yo = std::get<Portador>(quien);
    // Reading still goes to the database with user and session, so the answer is the stored user
    // and not the token's claims.
    if (!cambios) {
        auto r = co_await llamar("select auth.gw_usuario($1::uuid, $2::uuid)::text", yo.usuario, yo.sesion);
        co_return sesionOUsuario(r, false);
    }
    auto leido = leerCambios(*cambios);
    if (auto* error = std::get_if<ErrorAuth>(&leido))
        co_return error->respuesta();
    const auto& c = std::get<CambiosUsuario>(leido);
    // Clients may send the address back unchanged with other edits, so only a different one is
    // refused. It is compared with the address in the token, not with the stored one.
    if (c.correo && *c.correo != yo.correo)
        co_return ErrorAuth::desdeFallo("email_change_unsupported").respuesta();
    auto r = co_await llamar("select auth.gw_actualizar($1::uuid, $2::uuid, $3, $4::jsonb)::text", yo.usuario,
                             yo.sesion, c.clave, c.datos);
    co_return sesionOUsuario(r, false);
}

awaitable<Respuesta> ServicioAuth::salir(Peticion& p) {
    auto quien = portador(p.http);
    if (auto* error = std::get_if<ErrorAuth>(&quien))
        co_return error->respuesta();
    auto pares = parametrosConsulta(p.consulta).value_or(std::vector<std::pair<std::string, std::string>>{});
    std::string alcance = parametro(pares, "scope");
    // No scope, or an unreadable query, means "global"; an unknown scope is refused before the
    // database is asked.
    if (alcance.empty())
        alcance = "global";
    if (alcance != "global" && alcance != "local" && alcance != "others")
        co_return ErrorAuth::validacion("Unsupported logout scope").respuesta();
    const auto& yo = std::get<Portador>(quien);
    auto r =
        co_await llamar("select auth.gw_salir($1::uuid, $2::uuid, $3)::text", yo.usuario, yo.sesion, alcance);
    // The handler answers 204 with no body, so it looks at the result only for an error.
    if (const auto* error = std::get_if<ErrorAuth>(&r))
        co_return error->respuesta();
    co_return vacia(S::no_content);
}

// The map keeps ownership. Its entries are added in the constructor, and handlers hold the pointer
// across a co_await.
ProveedorOidc* ServicioAuth::proveedor(std::string_view nombre) {
    auto it = proveedores_.find(nombre);
    return it == proveedores_.end() ? nullptr : it->second.get();
}

// The first step of the web sign-in. Unlike token() and salir(), it refuses a malformed query,
// because the parameters it would lose decide where the person ends up.
awaitable<Respuesta> ServicioAuth::autorizar(Peticion& p) {
    auto pares = parametrosConsulta(p.consulta);
    if (!pares)
        co_return ErrorAuth::validacion("Malformed query").respuesta();
    auto* prov = proveedor(parametro(*pares, "provider"));
    if (!prov || !prov->webDisponible())
        co_return ErrorAuth::desdeFallo("provider_disabled").respuesta();
    auto challenge = parametro(*pares, "code_challenge");
    // Lower-casing lets the standard spelling "S256" through and gives the database one form to
    // store.
    auto metodo = ReglasAuth::minusculas(parametro(*pares, "code_challenge_method"));
    if (challenge.empty() || (metodo != "s256" && metodo != "plain"))
        co_return ErrorAuth::validacion(
            "code_challenge and code_challenge_method (s256 or plain) are required")
            .respuesta();
    // A target off the allow-list is not an error: the site's address takes its place. The result
    // is stored with the flow, so the callback need not take a target from its own request.
    auto destino = ReglasAuth::destinoPermitido(parametro(*pares, "redirect_to"), redirecciones_, sitio_);
    auto r = co_await llamar("select auth.gw_flujo_nuevo($1, $2, $3, $4)::text", prov->config().nombre,
                             challenge, metodo, destino);
    if (const auto* error = std::get_if<ErrorAuth>(&r))
        co_return error->respuesta();
    const auto& flujo = std::get<boost::json::object>(r);
    // The state and nonce come from the new flow's record. The state leads the callback back to
    // that record, and the nonce ties the identity token to it.
    co_return redirigir(prov->urlAutorizacion(callback(), *texto(flujo, "estado"), *texto(flujo, "nonce"),
                                              parametro(*pares, "scopes"), *pares));
}

// Until the state has opened a flow, errors are answered directly, because no checked address
// exists to return to. After that, failures travel to the app as query parameters of the flow's
// redirect_to.
awaitable<Respuesta> ServicioAuth::volverDelProveedor(Peticion& p) {
    // Providers come back with a query, or with a posted form when they return the person's name.
    auto pares = p.http.method() == http::verb::post ? parametrosConsulta(p.http.body())
                                                     : parametrosConsulta(p.consulta);
    if (!pares)
        co_return ErrorAuth::validacion("Malformed callback").respuesta();
    auto estado = parametro(*pares, "state");
    if (estado.empty())
        co_return ErrorAuth{S::bad_request, "bad_oauth_state", "OAuth state parameter missing"}.respuesta();
    auto r = co_await llamar("select auth.gw_flujo_abrir($1)::text", estado);
    if (std::holds_alternative<ErrorAuth>(r))
        co_return ErrorAuth{S::bad_request, "bad_oauth_state", "OAuth callback with invalid state"}
            .respuesta();
    // A copy, since values from the flow are needed after later co_await steps.
    const auto flujo = std::get<boost::json::object>(r);
    const auto destino = *texto(flujo, "redirect_to");
    auto fracaso = [&](std::string_view error, std::string_view descripcion) {
        return redirigir(ReglasAuth::conParametro(ReglasAuth::conParametro(destino, "error", error),
                                                  "error_description", descripcion));
    };
    auto* prov = proveedor(*texto(flujo, "provider"));
    auto codigo = parametro(*pares, "code");
    if (!prov)
        co_return fracaso("server_error", "Unsupported provider: provider is not enabled");
    // An error named by the provider becomes "access_denied"; no error but also no code becomes
    // "invalid_request". The provider's own text is not passed on.
    if (auto error = parametro(*pares, "error"); !error.empty() || codigo.empty())
        co_return fracaso(error.empty() ? "invalid_request" : "access_denied",
                          "The provider did not sign you in");
    // Passed as stored, not hashed as in token(): here urlAutorizacion sent this very value, so
    // the token must repeat it unchanged.
    auto nonce = *texto(flujo, "nonce");
    auto url = callback();
    // canjear makes network calls, hence aparte. `url` has to equal the callback address autorizar
    // sent, which is why both take it from callback().
    auto trabajo = [prov, codigo, url, nonce] { return prov->canjear(codigo, url, nonce, ahora()); };
    auto verificado = co_await aparte(std::move(trabajo));
    if (!verificado.identidad)
        co_return fracaso("server_error", verificado.error);
    auto& id = *verificado.identidad;
    // Has to run before datos is serialised, or the posted name would not be stored. It can change
    // only the name fields, not the verified id or address.
    ProveedorOidc::anotarNombre(id, parametro(*pares, "user"));
    const auto verificadoCorreo = booleano(id.correoVerificado);
    const auto datos = boost::json::serialize(id.datos);
    const auto idFlujo = *texto(flujo, "flujo");
    // The flow id links the identity to the flow, and the answer then holds redirect_to and
    // auth_code instead of a session: tokens are not put in the address, and the app collects them
    // through the "pkce" grant.
    auto hecho =
        co_await llamar("select auth.gw_identidad($1, $2, $3, $4::boolean, $5::jsonb, $6::uuid)::text",
                        prov->config().nombre, id.sub, id.correo, verificadoCorreo, datos, idFlujo);
    if (const auto* error = std::get_if<ErrorAuth>(&hecho))
        co_return fracaso("server_error", error->mensaje);
    const auto& listo = std::get<boost::json::object>(hecho);
    co_return redirigir(
        ReglasAuth::conParametro(*texto(listo, "redirect_to"), "code", *texto(listo, "auth_code")));
}

} // namespace gateway::auth
