/*
 * Builds a provider's login address from settings, swaps the code it sends back for an identity
 * token, and reduces a verified token to an identity. The web route runs through urlAutorizacion
 * and then canjear, which ends in verificar; a token the client already holds goes straight to
 * verificar. Keys come from claves, which alone reads and replaces the shared key set and does so
 * under cerrojo_. A refusal is a Resultado with no identity and a text in its error.
 */
#include "ProveedorOidc.h"

#include "ClienteSaliente.h"
#include "ReglasAuth.h"
#include "VerificadorIdToken.h"
#include "nucleo/Ajustes.h"

#include <algorithm>
#include <boost/json/parse.hpp>

namespace gateway::auth {

namespace {

// The views point at string literals, so a copied row stays valid; a value-initialised one has
// every field empty.
struct Predeterminados {
    std::string_view nombre, emisor, autorizar, token, jwks, alcances;
};

// Scopes are taken from here as they stand, while the issuer and the three URLs are only defaults
// that a setting may replace.
constexpr Predeterminados conocidos[] = {
    {"google", "https://accounts.google.com", "https://accounts.google.com/o/oauth2/v2/auth",
     "https://oauth2.googleapis.com/token", "https://www.googleapis.com/oauth2/v3/certs",
     "openid email profile"},
    {"apple", "https://appleid.apple.com", "https://appleid.apple.com/auth/authorize",
     "https://appleid.apple.com/auth/token", "https://appleid.apple.com/auth/keys", "email"},
};

// A missing field and a field of another type both give "", so a numeric "sub" reads as absent and
// callers need only test for empty.
std::string texto(const boost::json::object& o, std::string_view nombre) {
    const auto* v = o.if_contains(nombre);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

} // namespace

std::optional<ProveedorOidc::Config> ProveedorOidc::configurar(const std::string& nombre,
                                                               const Ajustes& ajustes) {
    // For "google" the names become PELMARO_GOOGLE_CLIENTE, PELMARO_GOOGLE_EMISOR and so on.
    const std::string prefijo = "PELMARO_" + ReglasAuth::minusculas(nombre) + "_";
    std::string mayus = prefijo;
    std::transform(mayus.begin(), mayus.end(), mayus.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // A name that is not in the table leaves base empty, so its issuer and URLs have to come from
    // settings; with no authorize or token URL, webDisponible() is false.
    Predeterminados base{};
    for (const auto& p : conocidos)
        if (p.nombre == nombre)
            base = p;
    Config c;
    c.nombre = nombre;
    c.clientes = ReglasAuth::lista(ajustes.valor(mayus + "CLIENTE", ""));
    // A setting of blanks and commas also counts as no client. Returning here means a Config built
    // by this method has a first client for the front() calls in urlAutorizacion and canjear.
    if (c.clientes.empty())
        return std::nullopt;
    c.emisor = ajustes.valor(mayus + "EMISOR", base.emisor);
    c.secreto = ajustes.valor(mayus + "SECRETO", "");
    c.urlAutorizar = ajustes.valor(mayus + "AUTORIZAR_URL", base.autorizar);
    c.urlToken = ajustes.valor(mayus + "TOKEN_URL", base.token);
    c.urlJwks = ajustes.valor(mayus + "JWKS_URL", base.jwks);
    c.alcances = base.alcances.empty() ? "openid email" : std::string(base.alcances);
    return c;
}

ProveedorOidc::ProveedorOidc(Config config) : config_(std::move(config)) {}

std::string
ProveedorOidc::urlAutorizacion(const std::string& callback, std::string_view estado, std::string_view nonce,
                               std::string_view alcancesExtra,
                               const std::vector<std::pair<std::string, std::string>>& extra) const {
    std::vector<std::string> alcances = ReglasAuth::lista(config_.alcances);
    std::string pedidos(alcancesExtra);
    // ReglasAuth::lista splits at commas only, so the blanks of "name email" must become commas
    // for it to yield two scopes.
    std::replace(pedidos.begin(), pedidos.end(), ' ', ',');
    for (auto& a : ReglasAuth::lista(pedidos))
        if (std::find(alcances.begin(), alcances.end(), a) == alcances.end())
            alcances.push_back(std::move(a));
    std::string scope;
    for (const auto& a : alcances)
        scope += (scope.empty() ? "" : " ") + a;

    // conParametro encodes each value and picks '?' or '&' itself, so the configured URL may
    // already carry a query.
    std::string url = config_.urlAutorizar;
    url = ReglasAuth::conParametro(url, "response_type", "code");
    url = ReglasAuth::conParametro(url, "client_id", config_.clientes.front());
    url = ReglasAuth::conParametro(url, "redirect_uri", callback);
    url = ReglasAuth::conParametro(url, "scope", scope);
    url = ReglasAuth::conParametro(url, "state", estado);
    url = ReglasAuth::conParametro(url, "nonce", nonce);
    // A provider that returns the person's name or address posts the answer back as a form.
    if (std::find(alcances.begin(), alcances.end(), "name") != alcances.end() && config_.nombre == "apple")
        url = ReglasAuth::conParametro(url, "response_mode", "form_post");
    // ServicioAuth passes the caller's whole query as `extra`. Naming the three allowed parameters
    // keeps others, such as a second "state" or the app's own redirect_to, out of the provider's
    // address.
    for (const auto& [nombre, valor] : extra)
        if (nombre == "prompt" || nombre == "login_hint" || nombre == "hd")
            url = ReglasAuth::conParametro(url, nombre, valor);
    return url;
}

// The lock is held during the download too: calls that arrive together wait for it and then find
// the new set. The return value is a copy, so the caller can go on using it after another thread
// replaces claves_.
std::optional<ClavesJwks> ProveedorOidc::claves(std::string_view kid) {
    std::lock_guard bloqueo(cerrojo_);
    auto ahora = std::chrono::steady_clock::now();
    bool vigentes = claves_ && ahora - obtenidas_ < std::chrono::hours(1);
    // A key is looked up by id and algorithm together, so an id counts as known when either RS256
    // or ES256 finds it.
    bool conocida = vigentes && !kid.empty() && claves_->buscar(kid, "RS256") != nullptr;
    conocida = conocida || (vigentes && !kid.empty() && claves_->buscar(kid, "ES256") != nullptr);
    // An unknown key id may mean the provider rotated its keys; at most one fetch a minute for that.
    bool refrescar = !vigentes || (!conocida && !kid.empty() && ahora - obtenidas_ > std::chrono::minutes(1));
    // With a set 30 seconds old an unknown id is answered from that set; at 2 minutes it causes a
    // download; at 61 minutes a known id does as well. A token without a key id causes none while
    // the set is under an hour old.
    if (refrescar) {
        auto r = ClienteSaliente::obtener(config_.urlJwks);
        if (r.estado == 200) {
            // A bad status or an unreadable body leaves claves_ and obtenidas_ as they were, so
            // the earlier set, if there is one, is what gets returned.
            if (auto leidas = ClavesJwks::leer(r.cuerpo)) {
                claves_ = std::move(leidas);
                obtenidas_ = ahora;
            }
        }
    }
    return claves_;
}

ProveedorOidc::Resultado ProveedorOidc::verificar(std::string_view idToken,
                                                  const std::optional<std::string>& nonce,
                                                  std::int64_t ahora) {
    // The key id is read before the signature is checked, so it serves only to choose keys;
    // nothing else from the token is used until VerificadorIdToken::verificar accepts it.
    auto kid = VerificadorIdToken::kid(idToken);
    if (!kid)
        return {std::nullopt, std::string(VerificadorIdToken::describir(VerificadorIdToken::Fallo::Formato))};
    auto jwks = claves(*kid);
    if (!jwks)
        return {std::nullopt, "Unable to fetch the provider's signing keys"};
    // The whole client list is handed over, not just the web client, because tokens sent in by
    // apps pass through here too.
    ExpectativaIdToken esperado{config_.emisor, config_.clientes, nonce, ahora};
    auto r = VerificadorIdToken::verificar(idToken, *jwks, esperado);
    if (auto* fallo = std::get_if<VerificadorIdToken::Fallo>(&r))
        return {std::nullopt, std::string(VerificadorIdToken::describir(*fallo))};
    return {identidadDe(std::get<boost::json::object>(r)), {}};
}

ProveedorOidc::Resultado ProveedorOidc::canjear(const std::string& codigo, const std::string& callback,
                                                const std::string& nonce, std::int64_t ahora) {
    // OAuth requires redirect_uri to equal the one sent to the login page, so `callback` must be
    // the same text that urlAutorizacion received.
    auto r = ClienteSaliente::enviarFormulario(config_.urlToken, {{"grant_type", "authorization_code"},
                                                                  {"code", codigo},
                                                                  {"redirect_uri", callback},
                                                                  {"client_id", config_.clientes.front()},
                                                                  {"client_secret", config_.secreto}});
    if (r.estado != 200)
        return {std::nullopt, "Unable to exchange external code"};
    boost::system::error_code ec;
    // The error_code overload reports malformed JSON through ec instead of throwing; a bad body
    // then ends as an empty idToken, like a missing one.
    auto cuerpo = boost::json::parse(r.cuerpo, ec);
    std::string idToken = !ec && cuerpo.is_object() ? texto(cuerpo.as_object(), "id_token") : std::string();
    if (idToken.empty())
        return {std::nullopt, "The provider did not return an id_token"};
    return verificar(idToken, nonce, ahora);
}

// Trusts its input: the claims must come from a token that has already passed verificar.
ProveedorOidc::Identidad ProveedorOidc::identidadDe(const boost::json::object& claims) {
    Identidad id;
    id.sub = texto(claims, "sub");
    // With no address in the token, correo stays nullopt rather than becoming an empty string, and
    // "email" is left out of datos.
    if (auto correo = texto(claims, "email"); !correo.empty())
        id.correo = ReglasAuth::minusculas(correo);
    // Some providers send the flag as the text "true".
    if (const auto* v = claims.if_contains("email_verified"))
        id.correoVerificado = (v->is_bool() && v->as_bool()) || (v->is_string() && v->as_string() == "true");
    id.datos = {{"iss", texto(claims, "iss")},
                {"sub", id.sub},
                {"provider_id", id.sub},
                {"email_verified", id.correoVerificado},
                {"phone_verified", false}};
    if (id.correo)
        id.datos["email"] = *id.correo;
    for (const char* campo : {"name", "picture", "given_name", "family_name"})
        if (auto valor = texto(claims, campo); !valor.empty())
            id.datos[campo] = valor;
    // The name and picture are stored a second time under full_name and avatar_url; anotarNombre
    // relies on full_name to tell whether the token brought a name.
    if (auto nombre = texto(claims, "name"); !nombre.empty())
        id.datos["full_name"] = nombre;
    if (auto foto = texto(claims, "picture"); !foto.empty())
        id.datos["avatar_url"] = foto;
    return id;
}

void ProveedorOidc::anotarNombre(Identidad& identidad, std::string_view usuarioPublicado) {
    boost::system::error_code ec;
    auto valor = boost::json::parse(usuarioPublicado, ec);
    // The text comes from the posted form, not from the token, so it may be empty or malformed;
    // then the identity stays as it is. A name from the token wins over the posted one.
    if (ec || !valor.is_object() || identidad.datos.contains("full_name"))
        return;
    const auto* nombre = valor.as_object().if_contains("name");
    if (!nombre || !nombre->is_object())
        return;
    std::string completo = texto(nombre->as_object(), "firstName");
    // "A" and "B" give "A B"; a last name alone gives "B" with no leading blank.
    if (auto apellido = texto(nombre->as_object(), "lastName"); !apellido.empty())
        completo += (completo.empty() ? "" : " ") + apellido;
    if (completo.empty())
        return;
    identidad.datos["name"] = completo;
    identidad.datos["full_name"] = completo;
}

} // namespace gateway::auth
