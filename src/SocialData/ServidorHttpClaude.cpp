// The model function, the project's model key and the change listeners.
#include "ErrorSocial.h"
#include "FilaMensajeIdea.h"
#include "ServidorHttp.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialCore/LectorJson.h"
#include "SocialCore/RevisionClaude.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <coroutine>

namespace {

// The model takes its time; every other request keeps the helper's shorter limit.
constexpr auto esperaModelo = std::chrono::minutes(5);
// How long a listener waits for its channel to be joined before it returns anyway.
constexpr auto esperaUnion = std::chrono::seconds(10);

const QString sinRespuesta = QStringLiteral("Claude no respondió. Intenta de nuevo.");

Peticion peticionSocial(const QJsonObject& cuerpo) {
    Peticion p;
    p.metodo = "POST";
    p.ruta = QStringLiteral("/functions/v1/social");
    p.json(cuerpo);
    p.espera = esperaModelo;
    p.aceptarErrores = true;
    return p;
}

QJsonObject accion(const char* nombre, const char* clave, const QString& valor) {
    QJsonObject o;
    o.insert(QStringLiteral("accion"), QLatin1String(nombre));
    o.insert(QLatin1String(clave), valor);
    return o;
}

template <typename F> auto decodificar(F leer) {
    try {
        return leer();
    } catch (const ErrorDecodificacion& e) {
        throw ErrorServidor::decodificacion(e.descripcion());
    }
}

Servidor::EstadoClaude estado(const QJsonValue& v, const QString& ruta) {
    const LectorJson l(v, ruta);
    return Servidor::EstadoClaude{.activo = l.booleano(u"activo"), .clave_fin = l.texto(u"clave_fin")};
}

// Waits for the answer to the channel's join, at most `plazo`, or until the client goes away. The answer
// resumes the waiter from the event loop, after the client has finished handling it; the client's going
// away resumes it at once, as no event loop may follow.
class EsperaUnion {
public:
    EsperaUnion(CanalRealtime* canal, std::chrono::milliseconds plazo) : canal_(canal) {
        plazo_->setSingleShot(true);
        plazo_->setInterval(plazo);
    }

    bool await_ready() const noexcept { return canal_->unido(); }
    void await_suspend(std::coroutine_handle<> espera) {
        // Only the first of the answer and the time limit resumes.
        const auto seguir = [canal = canal_, plazo = plazo_.get(), contexto = contexto_.get(), espera] {
            plazo->stop();
            QObject::disconnect(canal, nullptr, contexto, nullptr);
            QObject::disconnect(plazo, nullptr, contexto, nullptr);
            espera.resume();
        };
        QObject::connect(canal_, &CanalRealtime::respuestaUnion, contexto_.get(), seguir,
                         Qt::QueuedConnection);
        QObject::connect(canal_, &CanalRealtime::abandonado, contexto_.get(), seguir);
        QObject::connect(plazo_.get(), &QTimer::timeout, contexto_.get(), seguir);
        plazo_->start();
    }
    void await_resume() const noexcept {}

private:
    CanalRealtime* canal_;
    std::unique_ptr<QTimer> plazo_ = std::make_unique<QTimer>();
    std::unique_ptr<QObject> contexto_ = std::make_unique<QObject>();
};

// A listener on one realtime channel.
class EscuchaRealtime final : public Escucha {
public:
    EscuchaRealtime(ClienteRealtime* cliente, std::shared_ptr<CanalRealtime> canal,
                    std::function<void()> alCambiar)
        : cliente_(cliente), canal_(std::move(canal)) {
        QObject::connect(canal_.get(), &CanalRealtime::cambio, this, [this, f = std::move(alCambiar)] {
            if (activa())
                f();
        });
        QObject::connect(canal_.get(), &CanalRealtime::reconectado, this, &Escucha::reconectada);
        QObject::connect(canal_.get(), &CanalRealtime::respuestaUnion, this, [this](bool ok) {
            if (ok)
                marcarUnida();
        });
        if (canal_->unido())
            marcarUnida();
        // When the realtime client goes away, its streams end.
        QObject::connect(cliente, &QObject::destroyed, this, [this] {
            cliente_ = nullptr;
            marcarTerminada();
        });
    }

protected:
    void alDetener() override {
        if (cliente_)
            cliente_->quitar(canal_);
        canal_->disconnect(this);
    }

private:
    QPointer<ClienteRealtime> cliente_;
    std::shared_ptr<CanalRealtime> canal_;
};

} // namespace

QCoro::Task<QJsonValue> ServidorHttp::social(QJsonObject cuerpo, QString sinTexto) {
    const Respuesta r = co_await http_->enviar(peticionSocial(cuerpo));
    if (r.exito())
        co_return r.json();
    const QJsonDocument doc = QJsonDocument::fromJson(r.cuerpo);
    const QJsonValue error = doc.object().value(QLatin1String("error"));
    if (doc.isObject() && error.isString())
        throw ErrorSocial(error.toString());
    throw ErrorSocial(sinTexto);
}

QCoro::Task<MensajeIdea> ServidorHttp::pedirIdeas(QString proyecto, QString texto) {
    QJsonObject cuerpo = accion("ideas", "proyecto", proyecto);
    cuerpo.insert(QStringLiteral("texto"), texto);
    const QJsonValue v = co_await social(cuerpo, sinRespuesta);
    co_return decodificar([&] { return FilaMensajeIdea::desdeJson(v).modelo(); });
}

QCoro::Task<RevisionClaude> ServidorHttp::revisarConClaude(QString publicacion) {
    const QJsonValue v = co_await social(accion("revisar", "publicacion", publicacion), sinRespuesta);
    co_return decodificar([&] { return RevisionClaude::desdeJson(v); });
}

QCoro::Task<> ServidorHttp::auditarConClaude(QString auditoria) {
    const QJsonValue v = co_await social(accion("auditar", "auditoria", auditoria), sinRespuesta);
    decodificar([&] {
        LectorJson(v).textoOpcional(u"estado");
        return 0;
    });
}

QJsonObject ServidorHttp::cuerpoConfigurar(const QString& proyecto, const std::optional<QString>& clave,
                                           bool quitar, const std::optional<bool>& activo) {
    QJsonObject o = accion("configurar", "proyecto", proyecto);
    if (quitar)
        o.insert(QStringLiteral("clave"), QJsonValue(QJsonValue::Null));
    else if (clave)
        o.insert(QStringLiteral("clave"), *clave);
    if (activo)
        o.insert(QStringLiteral("activo"), *activo);
    return o;
}

QCoro::Task<Servidor::EstadoClaude> ServidorHttp::configurarClaude(QString proyecto,
                                                                   std::optional<QString> clave, bool quitar,
                                                                   std::optional<bool> activo) {
    const QJsonValue v = co_await social(cuerpoConfigurar(proyecto, clave, quitar, activo),
                                         QStringLiteral("No se pudo guardar."));
    co_return decodificar([&] { return estado(v, {}); });
}

QCoro::Task<std::optional<Servidor::EstadoClaude>> ServidorHttp::estadoClaude(QString proyecto) {
    try {
        QJsonObject args;
        args.insert(QStringLiteral("p"), proyecto);
        const QJsonValue v = co_await rest_->rpc(QStringLiteral("estado_claude"), args);
        if (v.isNull() || (v.isArray() && v.toArray().isEmpty()))
            co_return std::nullopt;
        if (!v.isArray())
            co_return std::nullopt;
        const QJsonArray filas = v.toArray();
        std::optional<EstadoClaude> primero;
        for (qsizetype i = 0; i < filas.size(); ++i) {
            const EstadoClaude e = estado(filas.at(i), LectorJson::elemento(QString(), i));
            if (!primero)
                primero = e;
        }
        co_return primero;
    } catch (...) {
        // The key's state only informs the settings screen, which shows "no key" for an unknown state; using
        // the model reports its own failure.
        co_return std::nullopt;
    }
}

QCoro::Task<std::shared_ptr<Escucha>> ServidorHttp::escuchar(QString canal, QStringList tablas,
                                                             std::function<void()> alCambiar) {
    auto c = realtime_->canal(canal, tablas);
    auto escucha = std::make_shared<EscuchaRealtime>(realtime_.get(), c, std::move(alCambiar));
    // A failed or slow subscription is not an error: the client keeps trying, and the caller listens
    // meanwhile.
    if (!c->unido())
        co_await EsperaUnion(c.get(), esperaUnion);
    co_return escucha;
}

QCoro::Task<std::shared_ptr<Escucha>> ServidorHttp::escucharSocial(std::function<void()> alCambiar) {
    QStringList tablas;
    tablas << QStringLiteral("proyectos") << QStringLiteral("proyecto_miembros")
           << QStringLiteral("publicaciones") << QStringLiteral("publicacion_comentarios");
    co_return co_await escuchar(QStringLiteral("social"), tablas, std::move(alCambiar));
}

QCoro::Task<std::shared_ptr<Escucha>> ServidorHttp::escucharGuia(std::function<void()> alCambiar) {
    QStringList tablas;
    tablas << QStringLiteral("guia_secciones") << QStringLiteral("auditorias")
           << QStringLiteral("ideas_mensajes");
    co_return co_await escuchar(QStringLiteral("guia"), tablas, std::move(alCambiar));
}
