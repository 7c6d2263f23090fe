#include "ClienteRealtime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {
constexpr int latidoMs = 25000;
}

ClienteRealtime::ClienteRealtime(QUrl base, QString clave, Proveedor token, QObject *parent)
    : QObject(parent), m_direccion(direccion(base, clave)), m_token(std::move(token))
{
    m_latido.setInterval(latidoMs);
    m_reconexion.setSingleShot(true);
    connect(&m_latido, &QTimer::timeout, this, &ClienteRealtime::latir);
    connect(&m_reconexion, &QTimer::timeout, this, &ClienteRealtime::conectar);
    connect(&m_socket, &QWebSocket::connected, this, &ClienteRealtime::alConectar);
    connect(&m_socket, &QWebSocket::disconnected, this, &ClienteRealtime::alDesconectar);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &ClienteRealtime::alMensaje);
    // A connection that never opened reports only its error.
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (!m_abierto && m_socket.state() == QAbstractSocket::UnconnectedState && !m_reconexion.isActive())
            alDesconectar();
    });
}

ClienteRealtime::~ClienteRealtime()
{
    m_cerrando = true;
    m_socket.disconnect(this);
    m_socket.abort();
}

QUrl ClienteRealtime::direccion(const QUrl &base, const QString &clave)
{
    QUrl u = base;
    u.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    u.setPath(base.path() + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("apikey"), clave);
    q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    u.setQuery(q);
    return u;
}

QJsonObject ClienteRealtime::cargaUnion(const QStringList &tablas, const QString &token)
{
    QJsonArray cambios;
    for (const QString &t : tablas)
        cambios.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("*")},
                                   {QStringLiteral("schema"), QStringLiteral("public")},
                                   {QStringLiteral("table"), t}});
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), cambios},
        {QStringLiteral("private"), false}};
    return {{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token}};
}

std::shared_ptr<CanalRealtime> ClienteRealtime::canal(const QString &nombre, const QStringList &tablas)
{
    auto c = std::make_shared<CanalRealtime>(nombre, tablas);
    m_canales.append(c);
    if (m_abierto)
        unir(c);
    else if (m_socket.state() == QAbstractSocket::UnconnectedState && !m_reconexion.isActive())
        conectar();
    return c;
}

void ClienteRealtime::quitar(const std::shared_ptr<CanalRealtime> &canal)
{
    if (!m_canales.removeOne(canal))
        return;
    if (m_abierto && canal->m_unido)
        enviar(canal->tema(), QStringLiteral("phx_leave"), {}, nuevaRef(), canal->m_refUnion);
    canal->m_unido = false;
    if (m_canales.isEmpty()) {
        m_reconexion.stop();
        m_latido.stop();
        m_abierto = false;
        m_socket.close();
    }
}

void ClienteRealtime::ponerToken(const QString &token)
{
    m_ultimoToken = token;
    if (!m_abierto)
        return;
    for (const auto &c : std::as_const(m_canales))
        if (c->m_unido)
            enviar(c->tema(), QStringLiteral("access_token"), {{QStringLiteral("access_token"), token}}, nuevaRef(),
                   c->m_refUnion);
}

void ClienteRealtime::conectar()
{
    if (m_canales.isEmpty() || m_cerrando)
        return;
    m_socket.open(m_direccion);
}

void ClienteRealtime::alConectar()
{
    m_abierto = true;
    m_intentos = 0;
    m_refLatido.clear();
    m_latido.start();
    for (const auto &c : std::as_const(m_canales))
        unir(c);
}

void ClienteRealtime::alDesconectar()
{
    m_abierto = false;
    m_latido.stop();
    // A channel still waiting for its first join hears that it failed (it is joined later, on reconnection).
    for (const auto &c : std::as_const(m_canales)) {
        const bool esperaba = !c->m_unido;
        c->m_unido = false;
        c->m_refUnion.clear();
        if (esperaba)
            emit c->respuestaUnion(false);
    }
    if (m_canales.isEmpty() || m_cerrando || m_reconexion.isActive())
        return;
    const int n = int(std::size(esperasMs));
    m_reconexion.start(esperasMs[std::min(m_intentos, n - 1)]);
    ++m_intentos;
}

QCoro::Task<> ClienteRealtime::unir(std::shared_ptr<CanalRealtime> canal)
{
    QPointer<ClienteRealtime> yo(this);
    // Not a conditional expression: GCC 12 mishandles a co_await inside one (it frees the other operand).
    QString token = m_ultimoToken;
    if (m_token)
        token = co_await m_token();
    if (!yo || !m_abierto || !m_canales.contains(canal))
        co_return;
    m_ultimoToken = token;
    canal->m_refUnion = nuevaRef();
    enviar(canal->tema(), QStringLiteral("phx_join"), cargaUnion(canal->tablas(), token), canal->m_refUnion,
           canal->m_refUnion);
}

QString ClienteRealtime::nuevaRef()
{
    return QString::number(++m_ref);
}

void ClienteRealtime::enviar(const QString &tema, const QString &evento, const QJsonObject &carga, const QString &ref,
                             const QString &refUnion)
{
    QJsonObject m{{QStringLiteral("topic"), tema},
                  {QStringLiteral("event"), evento},
                  {QStringLiteral("payload"), carga},
                  {QStringLiteral("ref"), ref}};
    m.insert(QStringLiteral("join_ref"), refUnion.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(refUnion));
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
}

void ClienteRealtime::latir()
{
    if (!m_refLatido.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if the socket does not know yet.
        m_socket.abort();
        return;
    }
    m_refLatido = nuevaRef();
    enviar(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, m_refLatido);
}

void ClienteRealtime::alMensaje(const QString &texto)
{
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8());
    QString tema, evento, ref;
    QJsonObject carga;
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        tema = o.value(QLatin1String("topic")).toString();
        evento = o.value(QLatin1String("event")).toString();
        ref = o.value(QLatin1String("ref")).toString();
        carga = o.value(QLatin1String("payload")).toObject();
    } else if (doc.isArray() && doc.array().size() == 5) {
        const QJsonArray a = doc.array();
        ref = a.at(1).toString();
        tema = a.at(2).toString();
        evento = a.at(3).toString();
        carga = a.at(4).toObject();
    } else {
        return;
    }

    if (tema == QLatin1String("phoenix")) {
        if (evento == QLatin1String("phx_reply") && ref == m_refLatido)
            m_refLatido.clear();
        return;
    }
    for (const auto &c : std::as_const(m_canales)) {
        if (c->tema() != tema)
            continue;
        if (evento == QLatin1String("phx_reply") && ref == c->m_refUnion && !c->m_unido) {
            const bool ok = carga.value(QLatin1String("status")).toString() == QLatin1String("ok");
            c->m_unido = ok;
            emit c->respuestaUnion(ok);
            if (ok && c->m_unidoAntes)
                emit c->reconectado();
            c->m_unidoAntes = c->m_unidoAntes || ok;
        } else if (evento == QLatin1String("postgres_changes")) {
            emit c->cambio();
        } else if (evento == QLatin1String("phx_error") || evento == QLatin1String("phx_close")) {
            // The server dropped the channel: join it again after a pause.
            c->m_unido = false;
            QTimer::singleShot(esperasMs[0], this, [this, w = std::weak_ptr<CanalRealtime>(c)] {
                if (auto canal = w.lock(); canal && m_abierto && !canal->m_unido && m_canales.contains(canal))
                    unir(canal);
            });
        }
        break;
    }
}
