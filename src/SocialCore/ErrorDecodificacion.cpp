#include "SocialCore/ErrorDecodificacion.h"

ErrorDecodificacion::ErrorDecodificacion(QString ruta, QString motivo)
    : m_ruta(std::move(ruta)), m_motivo(std::move(motivo)),
      m_descripcion(m_ruta.isEmpty() ? QStringLiteral("Datos no válidos: %1.").arg(m_motivo)
                                     : QStringLiteral("Datos no válidos en «%1»: %2.").arg(m_ruta, m_motivo)),
      m_utf8(m_descripcion.toUtf8()) {}
