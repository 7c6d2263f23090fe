#include "Traducir.h"

#include "ErrorServidor.h"
#include "ErrorSocial.h"
#include "Servidor.h"

namespace {

struct Regla {
    const char* clave;
    const char* mensaje;
};

const char* const sinPermiso = "No tienes permiso para hacer este cambio.";
const char* const yaNoExiste = "Algo de lo que elegiste ya no existe. Vuelve a cargar e inténtalo otra vez.";
const char* const yaExiste = "Eso ya existe.";
const char* const credenciales = "Correo o contraseña incorrectos.";
const char* const cuentaExistente = "Ya existe una cuenta con ese correo. Inicia sesión.";
const char* const mismaContrasena = "La contraseña nueva debe ser distinta a la actual.";
const char* const contrasenaCorta = "La contraseña debe tener al menos 6 caracteres.";
// The gateway refuses these before hashing; the hashing keeps 72 bytes of a password.
const char* const contrasenaConNulo = "La contraseña no puede contener el carácter NUL.";
const char* const contrasenaLarga = "La contraseña no puede tener más de 72 bytes.";
const char* const correoInvalido = "Escribe un correo válido.";
const char* const espera = "Espera un minuto antes de intentarlo otra vez.";
const char* const sinConexion = "Sin conexión a internet.";

// Codes of the table service (SQLSTATE) and of the sign-in service (`error_code`); exact matches.
constexpr Regla codigos[] = {
    {"42501", sinPermiso}, // insufficient privilege: row-level security, or no grant on the table
    {"23503", yaNoExiste}, // foreign key violation
    {"23505", yaExiste},   // unique violation
    {"invalid_credentials", credenciales},
    {"user_already_exists", cuentaExistente},
    {"email_exists", cuentaExistente},
    {"same_password", mismaContrasena},
    {"weak_password", contrasenaCorta},
    {"email_address_invalid", correoInvalido},
    {"over_email_send_rate_limit", espera},
    {"over_request_rate_limit", espera},
};

// The backend's English texts, for replies without a code; the first rule contained in the text decides.
constexpr Regla textos[] = {
    {"row-level security", sinPermiso},
    {"permission denied", sinPermiso},
    {"violates foreign key", yaNoExiste},
    {"duplicate key", yaExiste},
    {"invalid login", credenciales},
    {"already registered", cuentaExistente},
    {"should be different", mismaContrasena},
    {"password should be", contrasenaCorta},
    {"cannot contain a nul", contrasenaConNulo},
    {"longer than 72 bytes", contrasenaLarga},
    {"valid email", correoInvalido},
    {"invalid format", correoInvalido},
    {"rate limit", espera},
    {"security purposes", espera},
    {"offline", sinConexion},
    {"could not connect", sinConexion},
};

} // namespace

QString traducirCodigo(const QString& codigo) {
    for (const Regla& r : codigos)
        if (codigo == QLatin1String(r.clave))
            return QString::fromUtf8(r.mensaje);
    return {};
}

QString traducirTexto(const QString& texto) {
    const QString bajo = texto.toLower();
    for (const Regla& r : textos)
        if (bajo.contains(QLatin1String(r.clave)))
            return QString::fromUtf8(r.mensaje);
    return {};
}

QString textoEspera(int segundos) {
    // Up to a minute and a half, "a minute" is what a person would say.
    if (segundos <= 90)
        return QString::fromUtf8(espera);
    const int minutos = (segundos + 59) / 60;
    if (minutos < 120)
        return QStringLiteral("Espera %1 minutos antes de intentarlo otra vez.").arg(minutos);
    return QStringLiteral("Espera %1 horas antes de intentarlo otra vez.").arg((minutos + 59) / 60);
}

QString codigoDe(const std::exception& error) {
    const auto* e = dynamic_cast<const ErrorServidor*>(&error);
    return e ? e->codigo() : QString();
}

QString traducir(const std::exception& error) {
    if (const auto* e = dynamic_cast<const ErrorServidor*>(&error)) {
        // This platform's network texts are not the ones the rules were written for: the kind decides.
        if (e->tipo() == ErrorServidor::Tipo::SinConexion || e->tipo() == ErrorServidor::Tipo::NoConecta)
            return QString::fromUtf8(sinConexion);
        QString traducido = traducirCodigo(e->codigo());
        if (traducido.isEmpty())
            traducido = traducirTexto(e->tipo() == ErrorServidor::Tipo::Http ? e->mensajeServidor()
                                                                             : e->descripcion());
        // A refusal that says how long it lasts is told with its real wait.
        if (traducido == QString::fromUtf8(espera))
            return textoEspera(e->reintentarEn());
        return traducido.isEmpty() ? e->descripcion() : traducido;
    }
    const QString propio = QString::fromUtf8(error.what());
    const QString traducido = traducirTexto(propio);
    return traducido.isEmpty() ? propio : traducido;
}

QString describir(const std::exception& error) {
    if (const auto* social = dynamic_cast<const ErrorSocial*>(&error))
        return social->mensaje();
    const auto* e = dynamic_cast<const ErrorServidor*>(&error);
    if (!e || e->tipo() != ErrorServidor::Tipo::Http)
        return QString::fromUtf8(error.what());
    // A relay that found the backend down: the backend was not reached, whatever the relay's text says.
    if (ErrorServidor::sinRespuesta(*e))
        return ErrorServidor::red(ErrorServidor::Tipo::NoConecta).descripcion();
    const QString traducido = traducir(*e);
    if (traducido != e->descripcion() || e->mensajeServidor().isEmpty())
        return traducido;
    return QStringLiteral("El servidor respondió con el error %1.").arg(e->status());
}
