/*
 * Builds the sentence and its UTF-8 copy up front, so the pointer from what() lasts as long as the
 * error.
 */
#include "SocialCore/ErrorDecodificacion.h"

ErrorDecodificacion::ErrorDecodificacion(QString ruta, QString motivo)
    : ruta_(std::move(ruta)), motivo_(std::move(motivo)),
      descripcion_(ruta_.isEmpty() ? QStringLiteral("Datos no válidos: %1.").arg(motivo_)
                                   : QStringLiteral("Datos no válidos en «%1»: %2.").arg(ruta_, motivo_)),
      utf8_(descripcion_.toUtf8()) {}
