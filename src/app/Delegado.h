#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QWidget;

// Receives the application's platform events: the end of launch, push registration, notifications shown
// in front or opened, and quitting, and forwards them to the push component and the updater.
class Delegado : public QObject {
    Q_OBJECT
public:
    enum Presentacion { banner = 0x1, lista = 0x2, sonido = 0x4, insignia = 0x8 };

    explicit Delegado(QObject* parent = nullptr);

    // A notification's payload as the text map the routing reads: null values are dropped, numbers
    // become their decimal text, other values their textual form.
    static QMap<QString, QString> datosDe(const QVariantMap& payload);
    // How a notification that arrives while the application is in front is shown: always banner, list
    // and sound, never the badge.
    static int presentacion() { return banner | lista | sonido; }

    // An opened notification: brings the window to the front and opens the project and card it names.
    QCoro::Task<> notificacionAbierta(QVariantMap payload, QWidget* ventana);
    void tokenRecibido(const QByteArray& token);
    void registroFallido(const QString& descripcion);

signals:
    // Emitted from aboutToQuit, before the event loop ends.
    void terminando();
};
