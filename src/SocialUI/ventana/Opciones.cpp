#include "Opciones.h"

#include <QJsonDocument>
#include <QJsonObject>

Opciones Opciones::leer(const QStringList& argumentos) {
    Opciones o;
    const QStringList args = argumentos.mid(1);
    o.demo = args.contains(QStringLiteral("--demo"));
    o.tablero = args.contains(QStringLiteral("--tablero"));
    o.equipo = args.contains(QStringLiteral("--equipo"));
    o.perfil = args.contains(QStringLiteral("--perfil"));
    const QString prefPantalla = QStringLiteral("--pantalla=");
    const QString prefSel = QStringLiteral("--sel=");
    const QString prefNotificacion = QStringLiteral("--notificacion=");
    for (const QString& a : args) {
        if (!o.pantalla && a.startsWith(prefPantalla))
            o.pantalla = pantallas::desdeTexto(a.mid(prefPantalla.size())).value_or(Pantalla::publicaciones);
        if (!o.seleccion && a.startsWith(prefSel))
            o.seleccion = a.mid(prefSel.size());
        if (!o.notificacion && a.startsWith(prefNotificacion)) {
            const QJsonDocument json = QJsonDocument::fromJson(a.mid(prefNotificacion.size()).toUtf8());
            if (json.isObject())
                o.notificacion = json.object().toVariantMap();
        }
    }
    return o;
}

bool Opciones::presente(const QStringList& argumentos, const QString& opcion) {
    return argumentos.mid(1).contains(opcion);
}
