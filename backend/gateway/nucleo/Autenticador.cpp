/*
 * Answers two separate questions about a request: whether it carries the public API key, and who
 * is making it. identificar() extracts the bearer token and identificarToken() resolves it, from
 * the thread's cache when possible and otherwise through verificarToken(). The result is either an
 * Identidad or a ready 401 response. The cache is thread-local, so it needs no lock, and each
 * thread verifies a token for itself.
 */
#include "nucleo/Autenticador.h"

#include "nucleo/Jwt.h"
#include "nucleo/Url.h"

#include <atomic>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <chrono>
#include <openssl/crypto.h>
#include <unordered_map>

namespace gateway {

namespace {

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not reveal
// how much of a key matched. It needs equal lengths, hence the size test first.
bool igualesSeguro(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Respuesta noAutorizado(std::string_view mensaje) {
    auto r = respuestaError(http::status::unauthorized, "PGRST301", mensaje);
    r.set(http::field::www_authenticate, "Bearer");
    return r;
}

// Compares without regard to case, as the scheme name may come as Bearer or bearer. The casts
// matter because std::tolower is undefined for negative char values.
bool iguales(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

// Source of the instance numbers. The first one handed out is 1, so the 0 of a fresh cache matches
// no Autenticador.
std::atomic<std::uint64_t> instancias{0};

// The tokens this thread verified lately: a client sends the same one with every request until it
// refreshes it, and checking its signature and reading its claims each time is most of what identifying
// costs. Each entry keeps the token's expiry, which is checked on every use.
struct Verificados {
    // Limit per thread. On reaching it the whole cache is emptied, which costs only new
    // verifications.
    static constexpr std::size_t maximo = 256;
    struct Entrada {
        Identidad identidad;
        // The token's `exp`, in seconds since the epoch.
        double vence;
    };
    // is_transparent, together with std::equal_to<>, lets find() take a string_view without
    // building a std::string for every request.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The Autenticador whose tokens are cached here.
    std::uint64_t instancia = 0;
    std::unordered_map<std::string, Entrada, Hash, std::equal_to<>> tokens;
};

thread_local Verificados verificados;

} // namespace

Autenticador::Autenticador(std::string jwtSecreto, std::string clavePublica)
    : jwtSecreto_(std::move(jwtSecreto)), clavePublica_(std::move(clavePublica)), instancia_(++instancias) {}

// The header decides alone when it is present: a wrong one is not made good by a right query
// parameter. In the query, the first `apikey` decides.
bool Autenticador::claveValida(const Solicitud& s) const {
    if (auto clave = cabecera(s, "apikey"); !clave.empty()) {
        return igualesSeguro(clave, clavePublica_);
    }
    const auto [ruta, consulta] = dividirDestino(s.target());
    if (auto pares = parametrosConsulta(consulta)) {
        for (const auto& [k, v] : *pares) {
            if (k == "apikey") {
                return igualesSeguro(v, clavePublica_);
            }
        }
    }
    return false;
}

// Without the header the caller gets a default Identidad, not an error; a header with another
// scheme is refused.
std::variant<Identidad, Respuesta> Autenticador::identificar(const Solicitud& s) const {
    const auto autorizacion = cabecera(s, "authorization");
    if (autorizacion.empty()) {
        return Identidad{};
    }
    if (autorizacion.size() < 7 || !iguales(autorizacion.substr(0, 7), "bearer ")) {
        return noAutorizado("Authorization must be a Bearer token");
    }
    auto token = autorizacion.substr(7);
    while (!token.empty() && token.front() == ' ') {
        token.remove_prefix(1);
    }
    const auto ahora =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return identificarToken(token, ahora);
}

std::variant<Identidad, Respuesta> Autenticador::identificarToken(std::string_view token,
                                                                  std::int64_t ahora) const {
    // Clients may send the public key as their bearer token; that counts the same as sending no
    // token.
    if (igualesSeguro(token, clavePublica_)) {
        return Identidad{};
    }
    auto& v = verificados;
    // Another instance may hold a different secret, so tokens verified by one must not count for
    // the next.
    if (v.instancia != instancia_) {
        v.tokens.clear();
        v.instancia = instancia_;
    }
    if (auto it = v.tokens.find(token); it != v.tokens.end()) {
        // With an expiry of 100, the entry serves at 99; at 100 it is erased and the token goes
        // through full verification again.
        if (it->second.vence > static_cast<double>(ahora)) {
            return it->second.identidad;
        }
        v.tokens.erase(it);
    }
    double vence = 0;
    auto resultado = verificarToken(token, ahora, vence);
    // Only successes are stored, so a refused token is verified anew each time.
    if (const auto* id = std::get_if<Identidad>(&resultado)) {
        if (v.tokens.size() >= Verificados::maximo) {
            v.tokens.clear();
        }
        v.tokens.emplace(std::string(token), Verificados::Entrada{*id, vence});
    }
    return resultado;
}

// Sets vence only on success; the caller must not use it after a refusal.
std::variant<Identidad, Respuesta> Autenticador::verificarToken(std::string_view token, std::int64_t ahora,
                                                                double& vence) const {
    auto verificado = Jwt::verificar(token, jwtSecreto_, ahora);
    if (auto* fallo = std::get_if<Jwt::Fallo>(&verificado)) {
        switch (*fallo) {
        case Jwt::Fallo::Caducado:
            return noAutorizado("JWT expired");
        case Jwt::Fallo::Audiencia:
            return noAutorizado("JWT audience is not authenticated");
        default:
            return noAutorizado("JWT could not be verified");
        }
    }
    auto& claims = std::get<boost::json::object>(verificado);
    Identidad id;
    id.conToken = true;
    // The role of a token without a `role` claim. A claim that is present but not a string is
    // refused instead.
    id.rol = "authenticated";
    if (const auto* rol = claims.if_contains("role")) {
        if (!rol->is_string()) {
            return noAutorizado("JWT role is invalid");
        }
        id.rol = std::string(rol->get_string());
    }
    // Only the roles a client may act as; the login role may switch to others, a token may not.
    if (id.rol != "authenticated" && id.rol != "anon" && id.rol != "service_role") {
        return noAutorizado("JWT role is invalid");
    }
    // A missing or non-string `sub` is not an error: usuario just keeps its default.
    if (const auto* sub = claims.if_contains("sub"); sub && sub->is_string()) {
        id.usuario = std::string(sub->get_string());
    }
    id.claims = boost::json::serialize(claims);
    // Present and a number: verification refuses a token without it.
    vence = claims.at("exp").to_number<double>();
    return id;
}

} // namespace gateway
