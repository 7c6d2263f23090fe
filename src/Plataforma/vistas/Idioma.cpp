/*
 * Puts the application in Mexican Spanish: stored preference first, then the default locale, then
 * Qt's own texts.
 */
#include "Idioma.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

bool Idioma::fijarEspanol(QCoreApplication& app) {
    QSettings().setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("es_MX")});
    const QLocale es(QLocale::Spanish, QLocale::Mexico);
    QLocale::setDefault(es);
    auto* qt = new QTranslator(&app);
    if (!qt->load(es, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The preference and the default locale set above stay in force even when this returns
        // false.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}
