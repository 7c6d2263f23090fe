#pragma once

#include "SocialCore/MensajeIdea.h"
#include "SocialCore/RevisionClaude.h"
#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"

#include <QDateTime>
#include <QString>

// The built-in data set of the demo mode and the model's canned answers. Every call builds new values: new
// ids where they are random, and dates counted from `ahora`.
namespace Demo {
DatosSocial datos(const QDateTime& ahora = QDateTime::currentDateTime());
DatosGuia guia(const QDateTime& ahora = QDateTime::currentDateTime());
MensajeIdea respuestaIdeas(const QString& proyecto, const QDateTime& ahora = QDateTime::currentDateTime());
RevisionClaude revision();
} // namespace Demo
