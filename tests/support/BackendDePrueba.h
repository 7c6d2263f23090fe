#pragma once

#include "AlmacenCompartido.h"
#include "Esperar.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/FaltaCodigo.h"
#include "SocialData/ServidorHttp.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUuid>

// The throwaway backend of the test fixture: its settings, SQL as the superuser, and accounts made the way a
// person makes them (sign-up, the mailed code, confirmation).
class BackendDePrueba {
public:
    // False while the fixture has no gateway.
    bool leer() {
        QFile f(QProcessEnvironment::systemEnvironment().value(QStringLiteral("PELMARO_PRUEBA_ENTORNO")));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        while (!f.atEnd()) {
            const QString linea = QString::fromUtf8(f.readLine()).trimmed();
            const qsizetype igual = linea.indexOf(u'=');
            if (igual > 0)
                ajustes_.insert(linea.left(igual), linea.mid(igual + 1));
        }
        return !url().isEmpty();
    }

    QString url() const { return ajustes_.value(QStringLiteral("PELMARO_PRUEBA_URL")); }
    QString clave() const { return ajustes_.value(QStringLiteral("PELMARO_PRUEBA_CLAVE")); }
    // The key the fixture's fake model answers; a project sets it with the model function's "configurar".
    QString claveModelo() const { return ajustes_.value(QStringLiteral("PELMARO_PRUEBA_MODELO_CLAVE")); }
    // Any other line of the fixture's settings (PELMARO_PRUEBA_DIR, …).
    QString ajuste(const QString& nombre) const { return ajustes_.value(nombre); }

    QString sql(const QString& orden) const {
        QProcess p;
        p.start(QStringLiteral("psql"),
                {ajustes_.value(QStringLiteral("PELMARO_PRUEBA_BD")), QStringLiteral("-At"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), orden});
        p.waitForFinished(60000);
        if (p.exitCode() != 0)
            qFatal("SQL falló: %s", p.readAllStandardError().constData());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The six digits of the newest mail to `correo` (the service keeps addresses lower-case).
    QString codigo(const QString& correo) const {
        const QString para = correo.toLower().replace(u'\'', QStringLiteral("''"));
        const QString cuerpo = sql(QStringLiteral("select cuerpo from privado.correos where para = '%1' "
                                                  "order by id desc limit 1")
                                       .arg(para));
        return QRegularExpression(QStringLiteral("\\b(\\d{6})\\b")).match(cuerpo).captured(1);
    }

    static QString correoNuevo(const QString& nombre) {
        return nombre + u'.' + QUuid::createUuid().toString(QUuid::Id128).left(10) +
               QStringLiteral("@ejemplo.org");
    }

    struct Cuenta {
        std::shared_ptr<SesionEnMemoria> memoria = std::make_shared<SesionEnMemoria>();
        std::unique_ptr<ServidorHttp> servidor;
        QString id;
        QString correo;
        QString contrasena = QStringLiteral("secreto-1");
        ServidorHttp* operator->() { return servidor.get(); }
    };

    // A new client over the account's storage: the application's next launch.
    std::unique_ptr<ServidorHttp> cliente(const std::shared_ptr<SesionEnMemoria>& memoria) const {
        return std::make_unique<ServidorHttp>(QUrl(url()), clave(),
                                              std::make_unique<AlmacenCompartido>(memoria));
    }

    // A confirmed, signed-in account.
    Cuenta cuenta(const QString& nombre) const {
        Cuenta c;
        c.correo = correoNuevo(nombre);
        c.servidor = cliente(c.memoria);
        try {
            c.id = esperar(c->registrarse(nombre, c.correo, c.contrasena));
        } catch (const FaltaCodigo&) {
            c.id = esperar(c->confirmar(c.correo, codigo(c.correo)));
        }
        return c;
    }

private:
    QMap<QString, QString> ajustes_;
};
