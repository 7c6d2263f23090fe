#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// One channel of the realtime service: the change streams of some tables of the schema "public".
class CanalRealtime : public QObject
{
    Q_OBJECT
public:
    CanalRealtime(QString nombre, QStringList tablas) : m_nombre(std::move(nombre)), m_tablas(std::move(tablas)) {}

    const QString &nombre() const { return m_nombre; }
    QString tema() const { return QStringLiteral("realtime:") + m_nombre; }
    const QStringList &tablas() const { return m_tablas; }
    bool unido() const { return m_unido; }

signals:
    // One change of one of the tables.
    void cambio();
    // The outcome of a join (true: subscribed).
    void respuestaUnion(bool ok);
    // The channel is joined again after the connection was lost.
    void reconectado();

private:
    friend class ClienteRealtime;
    QString m_nombre;
    QStringList m_tablas;
    bool m_unido = false;
    bool m_unidoAntes = false;
    QString m_refUnion;
};

// The realtime service over one WebSocket (the Phoenix protocol): joins channels, keeps the connection alive with
// heartbeats, reconnects with back-off (1, 2, 5, 10 s) and rejoins its channels, and hands a new access token to
// every joined channel.
class ClienteRealtime : public QObject
{
    Q_OBJECT
public:
    using Proveedor = std::function<QCoro::Task<QString>()>;

    ClienteRealtime(QUrl base, QString clave, Proveedor token, QObject *parent = nullptr);
    ~ClienteRealtime() override;

    // Makes the channel and starts joining it.
    std::shared_ptr<CanalRealtime> canal(const QString &nombre, const QStringList &tablas);
    // Leaves the channel; the connection closes with the last one.
    void quitar(const std::shared_ptr<CanalRealtime> &canal);
    void ponerToken(const QString &token);

    static QUrl direccion(const QUrl &base, const QString &clave);
    static QJsonObject cargaUnion(const QStringList &tablas, const QString &token);

    // Back-off between connection attempts, by attempt (the last one repeats).
    static constexpr int esperasMs[] = {1000, 2000, 5000, 10000};

private:
    void conectar();
    void alConectar();
    void alDesconectar();
    void alMensaje(const QString &texto);
    QCoro::Task<> unir(std::shared_ptr<CanalRealtime> canal);
    void enviar(const QString &tema, const QString &evento, const QJsonObject &carga, const QString &ref,
                const QString &refUnion = {});
    QString nuevaRef();
    void latir();

    QUrl m_direccion;
    Proveedor m_token;
    QWebSocket m_socket;
    QList<std::shared_ptr<CanalRealtime>> m_canales;
    QTimer m_latido;
    QTimer m_reconexion;
    QString m_refLatido;
    QString m_ultimoToken;
    int m_intentos = 0;
    quint64 m_ref = 0;
    bool m_abierto = false;
    bool m_cerrando = false;
};
