/*
 * Turns platform events into calls on Notificaciones and relays the application's aboutToQuit as
 * its own signal. An opened notification is flattened to text, the window is raised, and only then
 * is the routing awaited.
 */
#include "Delegado.h"

#include "SocialUI/store/Notificaciones.h"
#include "SocialUI/store/Store.h"

#include <QCoreApplication>
#include <QWidget>

Delegado::Delegado(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("delegado"));
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Delegado::terminando);
}

QMap<QString, QString> Delegado::datosDe(const QVariantMap& payload) {
    QMap<QString, QString> datos;
    for (auto it = payload.cbegin(); it != payload.cend(); ++it) {
        const QVariant& v = it.value();
        if (!v.isValid() || v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            // Seventeen significant digits let a double be read back exactly: 2.0 gives "2", 0.1
            // gives "0.10000000000000001".
            datos.insert(it.key(), QString::number(v.toDouble(), 'g', 17));
            break;
        default:
            // A value with no text form, such as a nested map, leaves its type name,
            // "QVariantMap".
            datos.insert(it.key(), v.canConvert<QString>() ? v.toString() : QString::fromUtf8(v.typeName()));
        }
    }
    return datos;
}

QCoro::Task<> Delegado::notificacionAbierta(QVariantMap payload, QWidget* ventana) {
    const QMap<QString, QString> datos = datosDe(payload);
    // The window may be null, and it is not used after the co_await.
    if (ventana) {
        ventana->show();
        ventana->raise();
        ventana->activateWindow();
    }
    co_await Notificaciones::responder(datos);
}

void Delegado::tokenRecibido(const QByteArray& token) {
    Notificaciones::recibido(token);
}

void Delegado::registroFallido(const QString& descripcion) {
    Notificaciones::fallo(descripcion);
}
