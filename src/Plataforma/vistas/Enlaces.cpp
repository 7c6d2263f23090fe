/*
 * Parses text strictly into addresses and lets through only certain schemes. Opening always goes
 * through the stricter check, which refuses text without a scheme, and then to the replaceable
 * opener or the desktop.
 */
#include "Enlaces.h"

#include <QDesktopServices>

namespace {
Enlaces::Abridor& abridor() {
    static Enlaces::Abridor a;
    return a;
}
} // namespace

QUrl Enlaces::abrible(const QString& texto) {
    const QString limpio = texto.trimmed();
    const QUrl url(limpio, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString esquema = url.scheme(); // QUrl lower-cases it
    const bool web = esquema == QLatin1String("http") || esquema == QLatin1String("https");
    if (web && !url.host().isEmpty())
        return url;
    if (esquema == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return {};
}

QUrl Enlaces::web(const QString& texto) {
    const QString limpio = texto.trimmed();
    QUrl url(limpio, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    if (url.isRelative())
        url = QUrl(QStringLiteral("https://") + limpio, QUrl::StrictMode);
    // Checked again after the prefix. "ejemplo.com:8080" gets no prefix, since "ejemplo.com"
    // parses as its scheme, and so is refused here.
    const QString esquema = url.scheme();
    if (!url.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    return url;
}

bool Enlaces::abrir(const QString& texto) {
    const QUrl url = abrible(texto);
    if (!url.isValid())
        return false;
    if (abridor())
        return abridor()(url);
    return QDesktopServices::openUrl(url);
}

void Enlaces::fijarAbridor(Abridor a) {
    abridor() = std::move(a);
}
