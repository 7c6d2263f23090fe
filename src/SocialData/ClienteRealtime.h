#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <memory>

// One channel of the realtime service: the change streams of some tables of the schema "public".
class CanalRealtime : public QObject {
    Q_OBJECT
public:
    CanalRealtime(QString nombre, QStringList tablas)
        : nombre_(std::move(nombre)), tablas_(std::move(tablas)) {}

    const QString& nombre() const { return nombre_; }
    QString tema() const { return QStringLiteral("realtime:") + nombre_; }
    const QStringList& tablas() const { return tablas_; }
    bool unido() const { return unido_; }

signals:
    // One change of one of the tables: the "data" part of its event.
    void cambio(const QJsonObject& datos);
    // The outcome of a join (true: subscribed).
    void respuestaUnion(bool ok);
    // The channel is joined again after the connection was lost.
    void reconectado();
    // The client is going away: no answer will come any more. Emitted from its destructor.
    void abandonado();

private:
    friend class ClienteRealtime;
    QString nombre_;
    QStringList tablas_;
    bool unido_ = false;
    bool unidoAntes_ = false;
    int fallos_ = 0;       // joins refused or channel errors since it was last joined: the back-off's step
    bool cerrado_ = false; // dropped by the server, or left without a token: waits to join again
    QString refUnion_;
};

// The realtime service over one WebSocket (the Phoenix protocol): joins channels, keeps the connection alive
// with heartbeats, reconnects with back-off (1, 2, 5, 10 s) and rejoins its channels, joins again with the
// same back-off a channel the server refused or dropped, and hands a new access token to every joined
// channel.
class ClienteRealtime : public QObject {
    Q_OBJECT
public:
    using Proveedor = std::function<QCoro::Task<QString>()>;

    ClienteRealtime(QUrl base, QString clave, Proveedor token, QObject* parent = nullptr);
    ~ClienteRealtime() override;

    // Makes the channel and starts joining it.
    std::shared_ptr<CanalRealtime> canal(const QString& nombre, const QStringList& tablas);
    // Leaves the channel; the connection closes with the last one.
    void quitar(const std::shared_ptr<CanalRealtime>& canal);
    void ponerToken(const QString& token);

    static QUrl direccion(const QUrl& base, const QString& clave);
    static QJsonObject cargaUnion(const QStringList& tablas, const QString& token);

    // Back-off between connection attempts, by attempt (the last one repeats).
    static constexpr int esperasMs[] = {1000, 2000, 5000, 10000};

private:
    void conectar();
    void alConectar();
    void alDesconectar();
    void alMensaje(const QString& texto);
    QCoro::Task<> unir(std::shared_ptr<CanalRealtime> canal);
    QCoro::Task<> pedirUnion(std::shared_ptr<CanalRealtime> canal);
    void reunirDespues(const std::shared_ptr<CanalRealtime>& canal);
    void enviar(const QString& tema, const QString& evento, const QJsonObject& carga, const QString& ref,
                const QString& refUnion = {});
    QString nuevaRef();
    void latir();

    QUrl direccion_;
    Proveedor token_;
    QWebSocket socket_;
    QList<std::shared_ptr<CanalRealtime>> canales_;
    QTimer latido_;
    QTimer reconexion_;
    QString refLatido_;
    QString ultimoToken_;
    int intentos_ = 0;
    quint64 ref_ = 0;
    bool abierto_ = false;
    bool cerrando_ = false;
};
