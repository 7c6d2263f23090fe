// Random tokens through the readers of tokens and their claims: an access token as a request brings it, the
// claims of one whose signature holds, and a provider's key set with an identity token checked against it.
// None may crash; an accepted access token acts only as a role a client may take, and signing claims and
// checking them again gives them back.
#include "ClavesJwks.h"
#include "Fuzz.h"
#include "VerificadorIdToken.h"
#include "nucleo/Autenticador.h"
#include "nucleo/Jwt.h"

#include <boost/json.hpp>
#include <cstdint>
#include <string_view>

using namespace gateway;
using namespace gateway::auth;

namespace {

constexpr std::string_view secreto = "secreto-de-prueba";

void identificar(std::string_view token) {
    static const Autenticador autenticador(std::string(secreto), "clave-publica");
    const auto r = autenticador.identificarToken(token, 1000);
    if (const auto* id = std::get_if<Identidad>(&r)) {
        fuzz::comprobar(id->rol == "anon" || id->rol == "authenticated" || id->rol == "service_role");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const auto e = fuzz::entrada(datos, largo);
    if (!e) {
        return 0;
    }
    const auto texto = e->texto;
    switch (e->modo % 3) {
    case 0:
        // A token as it comes.
        identificar(texto);
        (void)VerificadorIdToken::kid(texto);
        break;
    case 1: {
        // Claims whose signature holds: the reader of the claims themselves.
        boost::system::error_code ec;
        auto valor = boost::json::parse(texto, ec);
        if (ec || !valor.is_object()) {
            return 0;
        }
        const auto token = Jwt::firmar(valor.get_object(), secreto);
        const auto verificado = Jwt::verificar(token, secreto, 1000);
        if (const auto* claims = std::get_if<boost::json::object>(&verificado)) {
            fuzz::comprobar(fuzz::mismoJson(*claims, valor));
        }
        identificar(token);
        break;
    }
    default: {
        // A provider's key set, a newline, then an identity token checked against it.
        const auto corte = texto.find('\n');
        const auto claves = ClavesJwks::leer(texto.substr(0, corte));
        if (!claves || corte == std::string_view::npos) {
            return 0;
        }
        ExpectativaIdToken esperado{"https://emisor.test", {"cliente"}, std::nullopt, 1000};
        (void)VerificadorIdToken::verificar(texto.substr(corte + 1), *claves, esperado);
        break;
    }
    }
    return 0;
}
