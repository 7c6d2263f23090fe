#pragma once

#include "ErrorAuth.h"

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace gateway::auth {

// The request bodies of the sign-in service read and checked before any database work, free of I/O. A
// refusal comes as the error to answer with.

// A posted or put body: a JSON object, an empty one when the body is empty.
std::variant<boost::json::object, ErrorAuth> leerCuerpo(std::string_view texto);

// A string field, or nothing when it is missing or not a string.
std::optional<std::string> texto(const boost::json::object& o, std::string_view nombre);

// The address of a request, checked and lower-cased.
std::variant<std::string, ErrorAuth> correoDe(const boost::json::object& cuerpo);

// A password a person chooses: long enough and one bcrypt can keep whole.
std::optional<ErrorAuth> claveRechazada(std::string_view clave);

// /signup.
struct Registro {
    std::string correo;
    std::string clave;
    std::string datos; // the "data" object as JSON, "{}" without one
};
std::variant<Registro, ErrorAuth> leerRegistro(const boost::json::object& cuerpo);

// /token?grant_type=password: the address lower-cased as given (any text: an unknown one is refused as a
// wrong password would be) and the password.
struct Credenciales {
    std::string correo;
    std::string clave;
};
std::variant<Credenciales, ErrorAuth> leerCredenciales(const boost::json::object& cuerpo);

// /verify.
struct Verificacion {
    std::string tipo;
    std::string correo;
    std::string codigo;
};
std::variant<Verificacion, ErrorAuth> leerVerificacion(const boost::json::object& cuerpo);

// /resend (`recuperar` false) and /recover: the address to send to.
std::variant<std::string, ErrorAuth> leerEnvio(const boost::json::object& cuerpo, bool recuperar);

// PUT /user: what the person changes. The address is only compared with theirs.
struct CambiosUsuario {
    std::optional<std::string> clave;
    std::optional<std::string> correo; // lower-cased
    std::optional<std::string> datos;  // the "data" object as JSON
};
std::variant<CambiosUsuario, ErrorAuth> leerCambios(const boost::json::object& cuerpo);

} // namespace gateway::auth
