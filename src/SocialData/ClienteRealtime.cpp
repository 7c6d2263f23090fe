#include "ClienteRealtime.h"

#include "SocialData/Vida.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <algorithm>

namespace {
constexpr int latidoMs = 25000;
}

ClienteRealtime::ClienteRealtime(QUrl base, QString clave, Proveedor token, QObject* parent)
    : QObject(parent), direccion_(direccion(base, clave)), token_(std::move(token)) {
    latido_.setInterval(latidoMs);
    reconexion_.setSingleShot(true);
    connect(&latido_, &QTimer::timeout, this, &ClienteRealtime::latir);
    connect(&reconexion_, &QTimer::timeout, this, &ClienteRealtime::conectar);
    connect(&socket_, &QWebSocket::connected, this, &ClienteRealtime::alConectar);
    connect(&socket_, &QWebSocket::disconnected, this, &ClienteRealtime::alDesconectar);
    connect(&socket_, &QWebSocket::textMessageReceived, this, &ClienteRealtime::alMensaje);
    // A connection that never opened reports only its error.
    connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (!abierto_ && socket_.state() == QAbstractSocket::UnconnectedState && !reconexion_.isActive())
            alDesconectar();
    });
}

ClienteRealtime::~ClienteRealtime() {
    cerrando_ = true;
    socket_.disconnect(this);
    socket_.abort();
    // Whoever waits for an answer ends now instead of waiting for a client that is gone. A listener may
    // leave its channel meanwhile, or open another one: each channel hears it once.
    QList<std::shared_ptr<CanalRealtime>> avisados;
    for (;;) {
        const auto it = std::find_if(canales_.cbegin(), canales_.cend(),
                                     [&avisados](const auto& c) { return !avisados.contains(c); });
        if (it == canales_.cend())
            break;
        avisados.append(*it);
        emit avisados.last()->abandonado();
    }
}

QUrl ClienteRealtime::direccion(const QUrl& base, const QString& clave) {
    QUrl u = base;
    u.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    u.setPath(base.path() + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("apikey"), clave);
    q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    u.setQuery(q);
    return u;
}

QJsonObject ClienteRealtime::cargaUnion(const QStringList& tablas, const QString& token) {
    QJsonArray cambios;
    for (const QString& t : tablas)
        cambios.append(QJsonObject{{QStringLiteral("event"), QStringLiteral("*")},
                                   {QStringLiteral("schema"), QStringLiteral("public")},
                                   {QStringLiteral("table"), t}});
    const QJsonObject config{{QStringLiteral("broadcast"),
                              QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
                             {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()},
                                                                      {QStringLiteral("enabled"), false}}},
                             {QStringLiteral("postgres_changes"), cambios},
                             {QStringLiteral("private"), false}};
    return {{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token}};
}

std::shared_ptr<CanalRealtime> ClienteRealtime::canal(const QString& nombre, const QStringList& tablas) {
    auto c = std::make_shared<CanalRealtime>(nombre, tablas);
    canales_.append(c);
    if (abierto_)
        unir(c);
    else if (socket_.state() == QAbstractSocket::UnconnectedState && !reconexion_.isActive())
        conectar();
    return c;
}

void ClienteRealtime::quitar(const std::shared_ptr<CanalRealtime>& canal) {
    if (!canales_.removeOne(canal))
        return;
    if (abierto_ && canal->unido_)
        enviar(canal->tema(), QStringLiteral("phx_leave"), {}, nuevaRef(), canal->refUnion_);
    canal->unido_ = false;
    if (canales_.isEmpty()) {
        reconexion_.stop();
        latido_.stop();
        abierto_ = false;
        socket_.close();
    }
}

void ClienteRealtime::ponerToken(const QString& token) {
    ultimoToken_ = token;
    if (!abierto_)
        return;
    // A channel the server closed (its token had expired) joins again at once with the fresh one.
    const auto canales = canales_;
    for (const auto& c : canales) {
        if (c->unido_)
            enviar(c->tema(), QStringLiteral("access_token"), {{QStringLiteral("access_token"), token}},
                   nuevaRef(), c->refUnion_);
        else if (c->cerrado_)
            unir(c);
    }
}

void ClienteRealtime::conectar() {
    if (canales_.isEmpty() || cerrando_)
        return;
    socket_.open(direccion_);
}

void ClienteRealtime::alConectar() {
    abierto_ = true;
    intentos_ = 0;
    refLatido_.clear();
    latido_.start();
    for (const auto& c : std::as_const(canales_))
        unir(c);
}

void ClienteRealtime::alDesconectar() {
    abierto_ = false;
    latido_.stop();
    // A channel still waiting for its first join hears that it failed (it is joined later, on reconnection).
    for (const auto& c : std::as_const(canales_)) {
        const bool esperaba = !c->unido_;
        c->unido_ = false;
        c->refUnion_.clear();
        if (esperaba)
            emit c->respuestaUnion(false);
    }
    if (canales_.isEmpty() || cerrando_ || reconexion_.isActive())
        return;
    const int n = int(std::size(esperasMs));
    reconexion_.start(esperasMs[std::min(intentos_, n - 1)]);
    ++intentos_;
}

QCoro::Task<> ClienteRealtime::unir(std::shared_ptr<CanalRealtime> canal) {
    return hastaElFin(pedirUnion(std::move(canal)));
}

QCoro::Task<> ClienteRealtime::pedirUnion(std::shared_ptr<CanalRealtime> canal) {
    // docs/corrutinas.md, rule 3: no co_await inside a conditional expression.
    QString token = ultimoToken_;
    bool sinToken = false;
    if (token_) {
        try {
            token = co_await tras(this, token_());
        } catch (const std::exception&) {
            // No good token now (the sign-in service is away, or the session is over).
            sinToken = true;
        }
    }
    if (!abierto_ || !canales_.contains(canal))
        co_return;
    canal->cerrado_ = false;
    if (sinToken) {
        // Joined when a fresh token arrives, or tried again after a pause.
        canal->cerrado_ = true;
        reunirDespues(canal);
        co_return;
    }
    ultimoToken_ = token;
    canal->refUnion_ = nuevaRef();
    enviar(canal->tema(), QStringLiteral("phx_join"), cargaUnion(canal->tablas(), token), canal->refUnion_,
           canal->refUnion_);
}

QString ClienteRealtime::nuevaRef() {
    return QString::number(++ref_);
}

void ClienteRealtime::enviar(const QString& tema, const QString& evento, const QJsonObject& carga,
                             const QString& ref, const QString& refUnion) {
    QJsonObject m{{QStringLiteral("topic"), tema},
                  {QStringLiteral("event"), evento},
                  {QStringLiteral("payload"), carga},
                  {QStringLiteral("ref"), ref}};
    m.insert(QStringLiteral("join_ref"),
             refUnion.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(refUnion));
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
}

void ClienteRealtime::latir() {
    if (!refLatido_.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if the socket does not know yet.
        socket_.abort();
        return;
    }
    refLatido_ = nuevaRef();
    enviar(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, refLatido_);
}

void ClienteRealtime::alMensaje(const QString& texto) {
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
        if (evento == QLatin1String("phx_reply") && ref == refLatido_)
            refLatido_.clear();
        return;
    }
    for (const auto& c : std::as_const(canales_)) {
        if (c->tema() != tema)
            continue;
        if (evento == QLatin1String("phx_reply") && ref == c->refUnion_ && !c->unido_) {
            const bool ok = carga.value(QLatin1String("status")).toString() == QLatin1String("ok");
            c->unido_ = ok;
            emit c->respuestaUnion(ok);
            // Changes made while the channel was not joined were not heard: the listener reloads.
            if (ok && (c->unidoAntes_ || c->fallos_ > 0))
                emit c->reconectado();
            c->unidoAntes_ = c->unidoAntes_ || ok;
            if (ok)
                c->fallos_ = 0;
            else
                reunirDespues(c); // refused (an expired token, a backend busy): try again with a fresh token
        } else if (evento == QLatin1String("postgres_changes")) {
            emit c->cambio(carga.value(QLatin1String("data")).toObject());
        } else if (evento == QLatin1String("phx_error") || evento == QLatin1String("phx_close")) {
            // The server dropped the channel (it may have missed changes, or its token expired): join it
            // again after a pause, or as soon as a fresh token arrives; the join says it reconnected.
            c->unido_ = false;
            c->cerrado_ = true;
            reunirDespues(c);
        }
        break;
    }
}

void ClienteRealtime::reunirDespues(const std::shared_ptr<CanalRealtime>& c) {
    const int n = int(std::size(esperasMs));
    const int espera = esperasMs[std::min(c->fallos_, n - 1)];
    ++c->fallos_;
    QTimer::singleShot(espera, this, [this, w = std::weak_ptr<CanalRealtime>(c)] {
        if (auto canal = w.lock(); canal && abierto_ && !canal->unido_ && canales_.contains(canal))
            unir(canal);
    });
}
