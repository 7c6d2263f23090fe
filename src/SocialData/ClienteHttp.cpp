#include "ClienteHttp.h"

#include "Cancelado.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <algorithm>
#include <coroutine>
#include <memory>
#include <optional>

Peticion& Peticion::cabecera(const QByteArray& nombre, const QByteArray& valor) {
    cabeceras.append({nombre, valor});
    return *this;
}

Peticion& Peticion::json(const QJsonValue& valor) {
    cuerpo = valor.isArray() ? QJsonDocument(valor.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(valor.toObject()).toJson(QJsonDocument::Compact);
    cabecera("Content-Type", "application/json");
    return *this;
}

namespace {

struct BorrarLuego {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// How far a streamed body has gone to its receiver.
struct Entrega {
    bool enPartes = false;   // the body has begun to go to the receiver
    bool reiniciada = false; // new headers came after that: the connection dropped and the request went again
    qint64 entregados = 0;   // bytes of the body handed on
};

// The network layer may end a reply without an error when its connection closes just after part of the body
// (the close is seen together with the last bytes): a body shorter than its announced length was cut. A
// compressed body is counted after decompression, so only a plain one can be measured.
bool cortadaSinError(const QNetworkReply* r, qint64 recibidos) {
    if (r->hasRawHeader("Content-Encoding"))
        return false;
    bool ok = false;
    const qint64 largo = r->rawHeader("Content-Length").toLongLong(&ok);
    return ok && recibidos < largo;
}

// Hands what has arrived of a successful reply's body to `recibir`; an error reply's body stays for its
// error. Once a body has begun to go there, nothing of another attempt's reply follows it.
void entregar(QNetworkReply* r, const std::function<void(QIODevice&)>& recibir, Entrega& entrega) {
    if (entrega.reiniciada)
        return;
    if (!entrega.enPartes) {
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || status.toInt() < 200 || status.toInt() >= 300)
            return;
        entrega.enPartes = true;
    }
    const qint64 antes = r->bytesAvailable();
    if (antes > 0) {
        recibir(*r);
        entrega.entregados += antes - r->bytesAvailable();
    }
}

// The same at every arrival, while `contexto` lives; a plain function (docs/corrutinas.md, rule 4). The
// network layer sends a request again by itself when its connection drops early; the new reply's headers then
// come after bytes of the first reply's body were handed on, and the two bodies must not be joined.
void entregarAlLlegar(QNetworkReply* r, const QObject* contexto,
                      const std::function<void(QIODevice&)>& recibir, Entrega& entrega) {
    QObject::connect(r, &QIODevice::readyRead, contexto,
                     [r, &recibir, &entrega] { entregar(r, recibir, entrega); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, contexto, [&entrega] {
        if (entrega.enPartes)
            entrega.reiniciada = true;
    });
}

// The wait for a reply ends (`fin` is cancelled) when the reply finishes or when a token is cancelled, which
// `cancelada` tells. A cancelled request's reply is not aborted but deleted: its network thread may have an
// error for it on the way, and Qt takes such an error after an abort as a second one ("… must only be called
// once"); deleting the reply drops that error with it and ends the transfer all the same. Plain functions:
// the request's coroutine makes no capturing lambda in its own body (docs/corrutinas.md, rule 4).
void terminarAlAcabar(QNetworkReply* r, const QObject* contexto, const Cancelacion& fin) {
    QObject::connect(r, &QNetworkReply::finished, contexto, [fin] { fin.cancelar(); });
}

void terminarAlCancelar(const Cancelacion& cancelacion, const QObject* contexto, const Cancelacion& fin,
                        bool& cancelada) {
    cancelacion.alCancelar(contexto, [&cancelada, fin] {
        cancelada = true;
        fin.cancelar();
    });
}

// Waits until `fin` is cancelled and resumes at once, inside that cancellation (the reply's `finished`, or
// the request's cancellation), as awaiting the reply itself did.
class EsperaFin {
public:
    explicit EsperaFin(Cancelacion fin) : fin_(std::move(fin)) {}
    bool await_ready() const noexcept { return fin_.cancelada(); }
    void await_suspend(std::coroutine_handle<> espera) {
        fin_.alCancelar(contexto_.get(), [espera] { espera.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Cancelacion fin_;
    std::unique_ptr<QObject> contexto_ = std::make_unique<QObject>();
};

} // namespace

QJsonValue Respuesta::json() const {
    const auto blanco = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    qsizetype inicio = 0;
    while (inicio < cuerpo.size() && blanco(cuerpo.at(inicio)))
        ++inicio;
    if (inicio == cuerpo.size())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error{};
    const char primero = cuerpo.at(inicio);
    if (primero == '[' || primero == '{') {
        // Reads of whole tables run to megabytes: parsed in place, not copied into a wrapper first.
        const QJsonDocument doc = QJsonDocument::fromJson(cuerpo, &error);
        if (error.error != QJsonParseError::NoError)
            throw ErrorServidor::decodificacion(QStringLiteral("no es JSON"));
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // Wrapped so that a bare value (a number, a string, null) parses as well as an object or an array.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + cuerpo + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw ErrorServidor::decodificacion(QStringLiteral("no es JSON"));
    return doc.array().at(0);
}

int ClienteHttp::segundosDeEspera(const QByteArray& retryAfter) {
    // The backend sends seconds; the date form is not worth reading for a hint.
    bool ok = false;
    const qlonglong n = retryAfter.trimmed().toLongLong(&ok);
    return ok && n > 0 ? int(std::min<qlonglong>(n, 7 * 24 * 3600)) : 0;
}

ClienteHttp::ClienteHttp(QUrl base, QString clave, QObject* parent)
    : QObject(parent), base_(std::move(base)), clave_(std::move(clave)),
      red_(new QNetworkAccessManager(this)) {}

void ClienteHttp::cerrar() {
    cierre_.cancelar();
}

QUrl ClienteHttp::url(const QString& ruta, const QUrlQuery& consulta) const {
    QUrl u = base_;
    u.setPath(base_.path() + ruta);
    if (!consulta.isEmpty())
        u.setQuery(consulta);
    return u;
}

ErrorServidor::Tipo ClienteHttp::tipoDeError(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::HostNotFoundError:
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
    case E::BackgroundRequestNotAllowedError:
        return ErrorServidor::Tipo::SinConexion;
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyNotFoundError:
        return ErrorServidor::Tipo::NoConecta;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
    case E::OperationCanceledError: // the transfer time-out aborts the reply this way
        return ErrorServidor::Tipo::TiempoAgotado;
    default:
        return ErrorServidor::Tipo::Red;
    }
}

bool ClienteHttp::tokenVencido(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorServidor& e) {
        return e.tipo() == ErrorServidor::Tipo::Http && e.status() == 401 &&
               e.mensajeServidor() == QLatin1String("JWT expired");
    } catch (...) {
    }
    return false;
}

QCoro::Task<Respuesta> ClienteHttp::enviar(Peticion peticion, Cancelacion cancelacion) {
    QString token = clave_;
    if (peticion.conSesion && proveedor_)
        token = co_await proveedor_();
    if (!peticion.conSesion || !renovador_ || token == clave_)
        co_return co_await enviarCon(std::move(peticion), token, cancelacion);
    // A token that expired on its way (a clock behind the backend's) is no refusal of the request: it goes
    // once more with a fresh one.
    Peticion primera = peticion;
    std::optional<Respuesta> respuesta;
    std::exception_ptr error;
    try {
        respuesta = co_await enviarCon(std::move(primera), token, cancelacion);
    } catch (...) {
        error = std::current_exception();
    }
    if (respuesta)
        co_return std::move(*respuesta);
    if (!tokenVencido(error))
        std::rethrow_exception(error);
    const QString nuevo = co_await renovador_(token);
    co_return co_await enviarCon(std::move(peticion), nuevo, cancelacion);
}

QCoro::Task<Respuesta> ClienteHttp::enviarCon(Peticion peticion, QString token, Cancelacion cancelacion) {
    cancelacion.comprobar();
    cierre_.comprobar();
    QNetworkRequest req(url(peticion.ruta, peticion.consulta));
    req.setRawHeader("apikey", clave_.toUtf8());
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    req.setRawHeader("X-Client-Info", "pelmaro-social/0.1");
    for (const auto& [nombre, valor] : std::as_const(peticion.cabeceras))
        req.setRawHeader(nombre, valor);
    req.setTransferTimeout(int(std::min(peticion.espera, esperaMaxima_).count()));
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    // Deleted later, not here: this coroutine is resumed inside the reply's own `finished`, or inside a
    // cancellation. The manager, its parent, deletes it at the latest.
    std::unique_ptr<QNetworkReply, BorrarLuego> reply(
        peticion.cuerpo.isNull() && peticion.metodo == "GET"
            ? red_->get(req)
            : red_->sendCustomRequest(req, peticion.metodo, peticion.cuerpo));
    bool cancelada = false;
    QObject contexto;
    const Cancelacion fin;
    terminarAlAcabar(reply.get(), &contexto, fin);
    terminarAlCancelar(cancelacion, &contexto, fin, cancelada);
    terminarAlCancelar(cierre_, &contexto, fin, cancelada);

    Entrega entrega;
    if (peticion.alRecibir)
        entregarAlLlegar(reply.get(), &contexto, peticion.alRecibir, entrega);

    co_await EsperaFin(fin);

    if (cancelada)
        throw Cancelado();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Transport failures come before the protocol's own errors (from 100 on) in the enumeration. A reply
    // whose connection dropped after its headers has a status but only part of its body.
    const bool cortada = reply->error() != QNetworkReply::NoError &&
                         reply->error() < QNetworkReply::ProxyConnectionRefusedError;
    if (!status.isValid() || cortada)
        throw ErrorServidor::red(tipoDeError(reply->error()), reply->errorString());
    const auto cortar = [] {
        return ErrorServidor::red(ErrorServidor::Tipo::NoConecta, QStringLiteral("la respuesta se cortó"));
    };
    // Part of a body went on, then the request went again: what followed cannot complete it.
    if (entrega.reiniciada)
        throw cortar();
    if (peticion.alRecibir) {
        entregar(reply.get(), peticion.alRecibir, entrega);
        if (entrega.enPartes) {
            if (cortadaSinError(reply.get(), entrega.entregados))
                throw cortar();
            co_return Respuesta{status.toInt(), {}};
        }
    }
    Respuesta r{status.toInt(), reply->readAll()};
    if (cortadaSinError(reply.get(), r.cuerpo.size()))
        throw cortar();
    if (!r.exito() && !peticion.aceptarErrores)
        throw ErrorServidor::http(r.status, r.cuerpo, segundosDeEspera(reply->rawHeader("Retry-After")));
    co_return r;
}
