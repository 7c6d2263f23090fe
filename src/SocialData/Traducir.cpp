#include "Traducir.h"

#include "ErrorServidor.h"
#include "Servidor.h"

namespace {

struct Regla {
    const char* contiene;
    const char* mensaje;
};

constexpr Regla reglas[] = {
    {"row-level security", "No tienes permiso para hacer este cambio."},
    {"permission denied", "No tienes permiso para hacer este cambio."},
    {"violates foreign key", "Algo de lo que elegiste ya no existe. Vuelve a cargar e inténtalo otra vez."},
    {"duplicate key", "Eso ya existe."},
    {"invalid login", "Correo o contraseña incorrectos."},
    {"already registered", "Ya existe una cuenta con ese correo. Inicia sesión."},
    {"should be different", "La contraseña nueva debe ser distinta a la actual."},
    {"password should be", "La contraseña debe tener al menos 6 caracteres."},
    {"valid email", "Escribe un correo válido."},
    {"invalid format", "Escribe un correo válido."},
    {"rate limit", "Espera un minuto antes de intentarlo otra vez."},
    {"security purposes", "Espera un minuto antes de intentarlo otra vez."},
    {"offline", "Sin conexión a internet."},
    {"could not connect", "Sin conexión a internet."},
};

} // namespace

QString traducirTexto(const QString& texto) {
    const QString bajo = texto.toLower();
    for (const Regla& r : reglas)
        if (bajo.contains(QLatin1String(r.contiene)))
            return QString::fromUtf8(r.mensaje);
    return {};
}

QString traducir(const std::exception& error) {
    if (const auto* e = dynamic_cast<const ErrorServidor*>(&error)) {
        // This platform's network texts are not the ones the rules were written for: the kind decides.
        if (e->tipo() == ErrorServidor::Tipo::SinConexion || e->tipo() == ErrorServidor::Tipo::NoConecta)
            return QStringLiteral("Sin conexión a internet.");
        const QString fuente =
            e->tipo() == ErrorServidor::Tipo::Http ? e->mensajeServidor() : e->descripcion();
        const QString traducido = traducirTexto(fuente);
        return traducido.isEmpty() ? e->descripcion() : traducido;
    }
    const QString propio = QString::fromUtf8(error.what());
    const QString traducido = traducirTexto(propio);
    return traducido.isEmpty() ? propio : traducido;
}
