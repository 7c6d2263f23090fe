#include "Actualizaciones.h"

#include "Descarga.h"
#include "ErrorTexto.h"
#include "Plataforma/sistema/EsperaArranque.h"
#include "Plataforma/sistema/Paquete.h"
#include "Plataforma/vistas/Enlaces.h"
#include "SocialData/Configuracion.h"
#include "SocialUI/store/Vida.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const auto nombrePaquete = QStringLiteral("Pelmaro Social.app");
constexpr std::chrono::seconds cadaSeisHoras{21600};

bool conVersion(Actualizaciones::Caso c) {
    using C = Actualizaciones::Caso;
    return c == C::descargando || c == C::lista || c == C::manual;
}

// The updater's background work has a pool of its own. The global one is also where Qt's raster engine
// hands the parts of large fills, and the main thread waits for them while painting: a check or a child
// process waited for there would hold up the window's painting on a machine with one CPU.
QThreadPool* piscina() {
    static QThreadPool p;
    return &p;
}

struct SalidaProceso {
    bool arrancado = false;
    int codigo = -1;
    QString error;
};

// The child runs and is waited for on a pool thread, so the main thread never blocks on it. A plain function
// (docs/corrutinas.md, rule 4: kept out of the awaiting line).
QFuture<SalidaProceso> correrProceso(const QString& programa, const QStringList& argumentos) {
    return QtConcurrent::run(piscina(), [programa, argumentos] {
        QProcess proceso;
        proceso.setStandardOutputFile(QProcess::nullDevice());
        proceso.setStandardErrorFile(QProcess::nullDevice());
        proceso.start(programa, argumentos);
        if (!proceso.waitForStarted(-1))
            return SalidaProceso{false, -1, proceso.errorString()};
        proceso.waitForFinished(-1);
        return SalidaProceso{
            true, proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1, {}};
    });
}

QFuture<QString> verificarAparte(const QString& copia, const FirmaPaquete::Requisito& requisito) {
    return QtConcurrent::run(piscina(), [copia, requisito] {
        QString motivo = FirmaPaquete::verificar(copia, requisito);
        FirmaPaquete::soltarHilo();
        return motivo;
    });
}

// The file-system work of a preparation also runs on the pool: deleting a leftover bundle of thousands of
// files, or a large archive, can take the disk long enough to freeze the window.
QFuture<bool> rehacerAparte(const QString& carpeta) {
    return QtConcurrent::run(piscina(), [carpeta] {
        QDir(carpeta).removeRecursively();
        return QDir().mkpath(carpeta);
    });
}

QFuture<void> borrarAparte(const QString& carpeta) {
    return QtConcurrent::run(piscina(), [carpeta] { QDir(carpeta).removeRecursively(); });
}

QFuture<qint64> compilacionAparte(const QString& copia) {
    return QtConcurrent::run(piscina(),
                             [copia] { return Paquete::compilacion(Paquete::informacion(copia)); });
}

QFuture<void> quitarAparte(const QString& archivo) {
    return QtConcurrent::run(piscina(), [archivo] { QFile::remove(archivo); });
}

} // namespace

Actualizaciones::Entorno Actualizaciones::Entorno::delSistema() {
    Entorno e;
    e.paquete = Paquete::ubicacion();
    if (e.paquete) {
        const QJsonObject info = Paquete::informacion(*e.paquete);
        e.version = Paquete::version(info);
        e.compilacion = Paquete::compilacion(info);
        e.reemplazable = Paquete::sePuedeReemplazar(*e.paquete);
        // The extractor of the build that runs now, never one that came with a download.
        e.extractor = *e.paquete + QStringLiteral("/bin/pelmaro-desempacar");
    }
    e.base = Configuracion::url();
    e.carpeta = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                QStringLiteral("/VarovirIraroz/actualizacion");
    e.requisito = {QByteArray::fromBase64(QByteArrayLiteral(PELMARO_ANCLA)), QStringLiteral(PELMARO_EQUIPO),
                   QStringLiteral(PELMARO_IDENTIFICADOR)};
    e.lanzar = [](const QString& programa, const QStringList& argumentos) {
        return QProcess::startDetached(programa, argumentos);
    };
    e.salir = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    return e;
}

Actualizaciones::Actualizaciones(Entorno entorno, QObject* parent)
    : QObject(parent), entorno_(std::move(entorno)) {
    inicio_.start();
}

Actualizaciones::~Actualizaciones() = default;

namespace {
Actualizaciones* unica = nullptr;
}

Actualizaciones& Actualizaciones::compartidas() {
    if (!unica)
        unica = new Actualizaciones(Entorno::delSistema(), qApp);
    return *unica;
}

bool Actualizaciones::compartidasSobre(Entorno entorno) {
    if (unica)
        return false;
    unica = new Actualizaciones(std::move(entorno), qApp);
    return true;
}

bool Actualizaciones::ocupada() const {
    return estado_.caso == Caso::descargando || estado_.caso == Caso::buscando ||
           estado_.caso == Caso::instalando;
}

std::optional<VersionPublicada> Actualizaciones::disponible() const {
    return conVersion(estado_.caso) ? estado_.version : std::nullopt;
}

void Actualizaciones::setEstado(Estado estado) {
    if (!conVersion(estado.caso))
        estado.version.reset();
    if (estado == estado_)
        return;
    estado_ = std::move(estado);
    emit estadoCambiado();
}

void Actualizaciones::setAvance(std::optional<double> avance) {
    if (avance == avance_)
        return;
    avance_ = avance;
    emit avanceCambiado();
}

void Actualizaciones::empezar() {
    if (tarea_ || entorno_.compilacion <= 0)
        return;
    tarea_.emplace(hastaElFin(bucle()));
}

// One turn of the background loop: a check, then the wait for the next turn. The wait belongs to the updater
// rather than to a suspended task, so nothing is left waiting when the updater goes.
QCoro::Task<> Actualizaciones::bucle() {
    co_await tras(this, revisar(false));
    esperarSiguiente();
}

void Actualizaciones::esperarSiguiente() {
    auto* espera = new EsperaArranque(cadaSeisHoras, this);
    connect(espera, &EsperaArranque::cumplida, this, [this, espera] {
        espera->deleteLater();
        tarea_.emplace(hastaElFin(bucle()));
    });
}

QCoro::Task<Actualizaciones::Resultado> Actualizaciones::revisar(bool aMano) {
    // An updater gone during the read found nothing.
    return hastaElFin(revisarTarea(aMano), Resultado::sinConexion);
}

QCoro::Task<Actualizaciones::Resultado> Actualizaciones::revisarTarea(bool aMano) {
    if (ocupada() || estado_.caso == Caso::lista || preparando_)
        co_return Resultado::nueva;
    const Estado recordado = estado_;
    if (aMano)
        setEstado({Caso::buscando, {}});
    // What this check shows; it puts the remembered state back only while nothing else has changed it since.
    const Estado propio = estado_;

    QUrl direccion = entorno_.base;
    direccion.setPath(direccion.path() + QStringLiteral("/storage/v1/object/public/descargas/version.json"));
    QNetworkAccessManager red;
    QNetworkRequest peticion(direccion);
    peticion.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    peticion.setTransferTimeout(15000);
    std::unique_ptr<QNetworkReply> respuesta(red.get(peticion));
    co_await respuesta.get();
    // Resumed inside the reply's own `finished`: it and its manager go when this coroutine ends.
    co_await tras(this, QCoro::sleepFor(std::chrono::milliseconds(0)));
    const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto version = respuesta->error() == QNetworkReply::NoError && estado == 200
                             ? VersionPublicada::desdeBytes(respuesta->readAll())
                             : std::nullopt;
    if (!version) {
        restaurar(propio, recordado);
        co_return Resultado::sinConexion;
    }
    if (entorno_.compilacion >= version->compilacion) {
        restaurar(propio, recordado);
        co_return Resultado::alDia;
    }
    // One preparation at a time: a check that finds the newer build while another prepares it starts nothing.
    if (preparando_ || estado_.caso == Caso::descargando || estado_.caso == Caso::lista ||
        estado_.caso == Caso::instalando)
        co_return Resultado::nueva;
    if (!entorno_.reemplazable) {
        setEstado({Caso::manual, version});
        co_return Resultado::nueva;
    }
    // Past this point the check found the newer build, whatever becomes of the updater.
    co_return co_await hastaElFin(prepararNueva(*version), Resultado::nueva);
}

QCoro::Task<Actualizaciones::Resultado> Actualizaciones::prepararNueva(VersionPublicada version) {
    setAvance(std::nullopt);
    setEstado({Caso::descargando, version});
    preparando_ = true;
    std::optional<QString> copia;
    try {
        copia = co_await tras(this, preparar(version, avanzar(), entorno_));
    } catch (const std::exception& e) {
        // The person is never shown why: the card offers the manual download instead.
        qInfo("actualizaciones: la preparación falló: %s", e.what());
    }
    preparando_ = false;
    if (!copia) {
        setEstado({Caso::manual, version});
        co_return Resultado::nueva;
    }
    nueva_ = *copia;
    setEstado({Caso::lista, version});
    if (inicio_.elapsed() < entorno_.ventanaReinicio.count())
        reiniciar();
    co_return Resultado::nueva;
}

QCoro::Task<QString> Actualizaciones::preparar(VersionPublicada version, std::function<void(double)> progreso,
                                               Entorno entorno) {
    const QUrl url = Configuracion::validarUrl(version.url);
    if (!url.isValid())
        throw ErrorTexto(QStringLiteral("URL no válida"));
    const bool hecha = co_await rehacerAparte(entorno.carpeta);
    if (!hecha)
        throw ErrorTexto(QStringLiteral("No se pudo crear ") + entorno.carpeta);
    const QString archivo = entorno.carpeta + QStringLiteral("/VarovirIraroz.tar.gz");
    const QString volumen = entorno.carpeta + QStringLiteral("/volumen");
    const QString copia = entorno.carpeta + u'/' + nombrePaquete;
    {
        Descarga descarga(archivo, progreso, entorno.sinDatos);
        co_await descarga.bajar(url);
    }
    // The archive is unpacked by the installed build's extractor; nothing downloaded runs before both
    // checks below pass. The unpacked volume goes whatever happens.
    const QStringList desempacar{archivo, volumen};
    const QStringList copiar{QStringLiteral("-a"), QStringLiteral("--"), volumen + u'/' + nombrePaquete,
                             copia};
    QString fallo = co_await ejecutar(entorno.extractor, desempacar);
    if (fallo.isEmpty())
        fallo = co_await ejecutar(QStringLiteral("/bin/cp"), copiar);
    co_await borrarAparte(volumen);
    if (!fallo.isEmpty())
        throw ErrorTexto(fallo);
    const QString motivo = co_await verificarAparte(copia, entorno.requisito);
    if (!motivo.isEmpty()) {
        qInfo("actualizaciones: firma rechazada: %s", qPrintable(motivo));
        throw ErrorTexto(QStringLiteral("Firma no válida"));
    }
    const qint64 compilacion = co_await compilacionAparte(copia);
    if (compilacion < version.compilacion)
        throw ErrorTexto(QStringLiteral("Versión inesperada"));
    co_await quitarAparte(archivo);
    co_return copia;
}

QCoro::Task<QString> Actualizaciones::ejecutar(QString programa, QStringList argumentos) {
    const SalidaProceso s = co_await correrProceso(programa, argumentos);
    if (!s.arrancado)
        co_return s.error;
    if (s.codigo != 0)
        co_return programa + QStringLiteral(" falló (") + QString::number(s.codigo) + u')';
    co_return QString();
}

QString Actualizaciones::guion(qint64 pid, bool reabrir) {
    // The paths come as $1 and $2, never inside the text. The old bundle is put back only when it was moved
    // aside: if that move fails, D is still the installed application and must not be touched.
    QString t = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done\n").arg(pid);
    t += QStringLiteral("D=\"$1\"; N=\"$2\"\n"
                        "rm -rf \"$D.anterior\"\n"
                        "if mv \"$D\" \"$D.anterior\"; then\n"
                        "    if cp -a -- \"$N\" \"$D\"; then\n"
                        "        rm -rf \"$D.anterior\" \"$N\"\n"
                        "    else\n"
                        "        rm -rf \"$D\"; mv \"$D.anterior\" \"$D\"\n"
                        "    fi\n"
                        "fi");
    if (reabrir)
        t += QStringLiteral("\nsetsid -f \"$D/bin/pelmaro-social\" >/dev/null 2>&1");
    return t;
}

void Actualizaciones::restaurar(const Estado& propio, const Estado& recordado) {
    if (estado_ == propio)
        setEstado(recordado);
}

std::function<void(double)> Actualizaciones::avanzar() {
    QPointer<Actualizaciones> vivo(this);
    return [vivo](double f) {
        if (vivo)
            vivo->setAvance(f);
    };
}

void Actualizaciones::reiniciar() {
    if (estado_.caso != Caso::lista || !nueva_)
        return;
    setEstado({Caso::instalando, {}});
    // The card shows the installing row for a moment before the application ends.
    QTimer::singleShot(entorno_.esperaReinicio, this, [this] {
        instalar(true);
        if (entorno_.salir)
            entorno_.salir();
    });
}

void Actualizaciones::instalarAlSalir() {
    if (estado_.caso == Caso::lista)
        instalar(false);
}

void Actualizaciones::instalar(bool reabrir) {
    if (!nueva_)
        return;
    const QString copia = *nueva_;
    nueva_.reset();
    if (!entorno_.paquete || !entorno_.lanzar)
        return;
    entorno_.lanzar(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), guion(QCoreApplication::applicationPid(), reabrir),
                     QStringLiteral("actualizar"), *entorno_.paquete, copia});
}

void Actualizaciones::descargarManual() {
    const auto v = disponible();
    if (!v)
        return;
    const QUrl url(v->url, QUrl::StrictMode);
    const QString esquema = url.scheme().toLower();
    if (!url.isValid() || (esquema != QLatin1String("http") && esquema != QLatin1String("https")))
        return;
    Enlaces::abrir(v->url);
}
