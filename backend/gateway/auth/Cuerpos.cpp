/*
 * Turns request bodies into checked values, or into the ErrorAuth to answer with. leerCuerpo
 * parses the text first; the other readers take their fields from that object through texto, which
 * treats a field of the wrong type like a missing one. Where a reader makes several checks, the
 * first that fails decides the answer. Addresses are lower-cased on every path that returns one.
 */
#include "Cuerpos.h"

#include "ReglasAuth.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace gateway::auth {

namespace {

// A "data" field that is not an object counts as absent and raises no error.
std::optional<std::string> datosDe(const boost::json::object& cuerpo) {
    if (const auto* d = cuerpo.if_contains("data"); d && d->is_object())
        return boost::json::serialize(*d);
    return std::nullopt;
}

} // namespace

std::variant<boost::json::object, ErrorAuth> leerCuerpo(std::string_view texto) {
    // Empty text is not valid JSON, so it is answered before the parser sees it; the readers then
    // report whichever field they miss.
    if (texto.empty())
        return boost::json::object{};
    boost::system::error_code ec;
    auto valor = boost::json::parse(texto, ec);
    if (ec || !valor.is_object())
        return ErrorAuth::validacion("Could not parse request body as JSON");
    return std::move(valor.as_object());
}

std::optional<std::string> texto(const boost::json::object& o, std::string_view nombre) {
    const auto* v = o.if_contains(nombre);
    if (!v || !v->is_string())
        return std::nullopt;
    return std::string(v->as_string());
}

std::variant<std::string, ErrorAuth> correoDe(const boost::json::object& cuerpo) {
    auto correo = texto(cuerpo, "email");
    if (!correo || correo->empty())
        return ErrorAuth::validacion("An email address is required");
    if (!ReglasAuth::correoValido(*correo))
        return ErrorAuth::desdeFallo("email_address_invalid");
    return ReglasAuth::minusculas(*correo);
}

// nullopt means the password is accepted. The order decides the answer: one that fails both checks
// is reported as weak_password, without the reason from the second check.
std::optional<ErrorAuth> claveRechazada(std::string_view clave) {
    if (!ReglasAuth::claveSuficiente(clave))
        return ErrorAuth::desdeFallo("weak_password");
    if (auto motivo = ReglasAuth::claveInadmisible(clave))
        return ErrorAuth::claveInadmisible(*motivo);
    return std::nullopt;
}

std::variant<Registro, ErrorAuth> leerRegistro(const boost::json::object& cuerpo) {
    auto correo = correoDe(cuerpo);
    if (auto* error = std::get_if<ErrorAuth>(&correo))
        return std::move(*error);
    // A missing password is judged as an empty one, so it goes through the same checks. The
    // address has been checked by now and its error comes first.
    auto clave = texto(cuerpo, "password").value_or(std::string());
    if (auto error = claveRechazada(clave))
        return std::move(*error);
    return Registro{std::move(std::get<std::string>(correo)), std::move(clave),
                    datosDe(cuerpo).value_or("{}")};
}

// Missing and empty fields all get the same invalid_credentials, so the answer does not tell which
// one was at fault. The rules for choosing a password are not applied, and the password is passed
// on unchanged.
std::variant<Credenciales, ErrorAuth> leerCredenciales(const boost::json::object& cuerpo) {
    auto correo = texto(cuerpo, "email");
    auto clave = texto(cuerpo, "password");
    if (!correo || !clave || correo->empty() || clave->empty())
        return ErrorAuth::desdeFallo("invalid_credentials");
    return Credenciales{ReglasAuth::minusculas(*correo), std::move(*clave)};
}

std::variant<Verificacion, ErrorAuth> leerVerificacion(const boost::json::object& cuerpo) {
    auto tipo = texto(cuerpo, "type").value_or(std::string());
    if (tipo != "signup" && tipo != "recovery" && tipo != "email")
        return ErrorAuth::validacion("Verify requires a verification type");
    auto correo = correoDe(cuerpo);
    if (auto* error = std::get_if<ErrorAuth>(&correo))
        return std::move(*error);
    auto codigo = texto(cuerpo, "token").value_or(std::string());
    // Exactly six ASCII digits are accepted: "012345" passes, "12345" and "12a456" do not. The
    // code stays text, so its leading zeros survive.
    if (codigo.size() != 6 || codigo.find_first_not_of("0123456789") != std::string::npos)
        return ErrorAuth::desdeFallo("otp_expired");
    return Verificacion{std::move(tipo), std::move(std::get<std::string>(correo)), std::move(codigo)};
}

std::variant<std::string, ErrorAuth> leerEnvio(const boost::json::object& cuerpo, bool recuperar) {
    // Only the resend case looks at the type; with recuperar set, the field is not read at all.
    if (!recuperar && texto(cuerpo, "type").value_or(std::string()) != "signup")
        return ErrorAuth::validacion("Missing one of these types: signup, email_change");
    return correoDe(cuerpo);
}

// Absent fields stay nullopt, so an empty object gives a result with no changes. Only the password
// can cause a refusal; the address gets no format check here.
std::variant<CambiosUsuario, ErrorAuth> leerCambios(const boost::json::object& cuerpo) {
    CambiosUsuario c;
    c.clave = texto(cuerpo, "password");
    if (c.clave) {
        if (auto error = claveRechazada(*c.clave))
            return std::move(*error);
    }
    if (auto correo = texto(cuerpo, "email"))
        c.correo = ReglasAuth::minusculas(*correo);
    c.datos = datosDe(cuerpo);
    return c;
}

} // namespace gateway::auth
