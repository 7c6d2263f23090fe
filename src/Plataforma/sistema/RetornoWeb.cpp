/*
 * Carries a browser sign-in's callback address back to the instance that started it. `abrir`
 * listens on a local socket named after the flow's state, registers the scheme's desktop entry,
 * opens the browser and waits for `finFlujo`. The instance the desktop launches for the callback
 * passes the address on with `reenviar`; `alConectar` receives it and ends the flow if
 * `corresponde` accepts it. One shared object holds the single pending flow, so starting another
 * cancels the one before, and an empty URL in `finFlujo` means cancelled.
 */
#include "RetornoWeb.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

namespace {

std::function<bool(const QUrl&)> abridor = [](const QUrl& url) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
};
int espera = 10 * 60 * 1000;
constexpr qsizetype largoMaximo = 16 * 1024;

// One argument of a desktop entry's Exec key: quoted with `"`, `` ` ``, `$` and `\` escaped inside the
// quotes, then every backslash escaped again as the key's value is a string, and `%` doubled as it would
// start a field code.
QString argumentoExec(const QString& ruta) {
    // The path `/a b/$x` becomes `"/a b/\\$x"` in the file: reading the value as a string leaves
    // `\$`, and unquoting leaves `$`. A backslash needs four for the same reason.
    QString citado;
    for (const QChar c : ruta) {
        if (c == u'\\')
            citado += QStringLiteral("\\\\\\\\");
        else if (c == u'"' || c == u'`' || c == u'$')
            citado += QStringLiteral("\\\\") + c;
        else if (c == u'%')
            citado += QStringLiteral("%%");
        else
            citado += c;
    }
    return u'"' + citado + u'"';
}

// The one `estado` of a callback address; empty when it names none or several.
QString estadoDe(const QUrl& url) {
    const QStringList estados =
        QUrlQuery(url).allQueryItemValues(QStringLiteral("estado"), QUrl::FullyDecoded);
    return estados.size() == 1 ? estados.first() : QString();
}

} // namespace

RetornoWeb::RetornoWeb() = default;

RetornoWeb& RetornoWeb::instancia() {
    // Allocated and never deleted, so no destructor of this QObject runs at exit after the
    // application object is gone.
    static RetornoWeb* r = new RetornoWeb();
    return *r;
}

// `escuchar` and `reenviar` both get the name here, which is how two processes meet knowing only
// the state.
QString RetornoWeb::nombreSocket(const QString& estado) {
    // Not the shared temporary folder: there another user could take the name first and be handed the
    // callback.
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (carpeta.isEmpty() || estado.isEmpty())
        return {};
    // A digest: in the forwarding instance the state comes from outside and must not shape the path, and a
    // socket's path has to stay short.
    const QByteArray resumen =
        QCryptographicHash::hash(estado.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return carpeta + QStringLiteral("/pelmaro-social-retorno-") + QString::fromLatin1(resumen);
}

void RetornoWeb::ponerAbridor(std::function<bool(const QUrl&)> a) {
    abridor = std::move(a);
}

void RetornoWeb::ponerEspera(int milisegundos) {
    espera = milisegundos;
}

bool RetornoWeb::corresponde(const QString& direccion, const QString& esquema, const QString& estado) {
    const qsizetype dosPuntos = direccion.indexOf(u':');
    if (dosPuntos <= 0 || direccion.left(dosPuntos).compare(esquema, Qt::CaseInsensitive) != 0)
        return false;
    const QUrl url(direccion, QUrl::StrictMode);
    if (!url.isValid() || url.host() != QLatin1String("auth"))
        return false;
    return !estado.isEmpty() && estadoDe(url) == estado;
}

bool RetornoWeb::escuchar(const QString& estado) {
    const QString nombre = nombreSocket(estado);
    if (nombre.isEmpty())
        return false;
    if (!servidor_) {
        servidor_ = new QLocalServer(this);
        servidor_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(servidor_, &QLocalServer::newConnection, this, &RetornoWeb::alConectar);
    }
    servidor_->close();
    if (servidor_->listen(nombre))
        return true;
    // The name is this flow's alone: a file under it was left by an instance that died.
    QLocalServer::removeServer(nombre);
    return servidor_->listen(nombre);
}

void RetornoWeb::terminarFlujo() {
    pendiente_ = false;
    // Closing removes the socket file: a late callback of this flow finds nobody.
    if (servidor_)
        servidor_->close();
}

void RetornoWeb::alConectar() {
    while (QLocalSocket* s = servidor_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            // Tested before looking for a line, so a sender that never ends its line cannot fill
            // memory. Below the limit a partial line stays buffered until more arrives.
            if (s->bytesAvailable() > largoMaximo) {
                s->abort();
                return;
            }
            if (!s->canReadLine())
                return;
            const QString direccion = QString::fromUtf8(s->readLine()).trimmed();
            s->disconnectFromServer();
            // An address that does not match leaves the flow pending, so the right one can still
            // come.
            if (pendiente_ && corresponde(direccion, esquema_, estado_)) {
                terminarFlujo();
                emit finFlujo(QUrl(direccion));
            }
        });
    }
}

void RetornoWeb::cancelar() {
    RetornoWeb& r = instancia();
    if (!r.pendiente_)
        return;
    // The flow is closed before the signal goes out, so a flow started in response is not closed
    // by this one.
    r.terminarFlujo();
    emit r.finFlujo(QUrl());
}

QCoro::Task<QUrl> RetornoWeb::abrir(QUrl url, QString esquema, QString estado) {
    RetornoWeb& r = instancia();
    cancelar();
    if (!r.escuchar(estado))
        throw Cancelada();
    registrarManejador(esquema, QCoreApplication::applicationFilePath());
    r.esquema_ = esquema;
    r.estado_ = estado;
    r.pendiente_ = true;
    if (!abridor(url)) {
        r.terminarFlujo();
        throw Cancelada();
    }

    // Lives in the coroutine's frame and goes with it, so a finished flow's limit cannot cancel a
    // later one.
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &r, [] { cancelar(); });
    limite.start(espera);
    // The signal is not stored: the wait has to begin before the event loop runs again, or a quick
    // callback would be lost.
    const QUrl vuelta = co_await qCoro(&r, &RetornoWeb::finFlujo);
    if (vuelta.isEmpty())
        throw Cancelada();
    co_return vuelta;
}

// Works with blocking waits of up to two seconds each, so it needs no event loop. True means the
// address was written to the socket, not that the flow accepted it.
bool RetornoWeb::reenviar(const QString& direccion) {
    const QString nombre = nombreSocket(estadoDe(QUrl(direccion, QUrl::StrictMode)));
    if (nombre.isEmpty())
        return false;
    QLocalSocket s;
    s.connectToServer(nombre);
    if (!s.waitForConnected(2000))
        return false;
    s.write(direccion.toUtf8() + '\n');
    if (!s.waitForBytesWritten(2000))
        return false;
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState)
        s.waitForDisconnected(2000);
    return true;
}

bool RetornoWeb::registrarManejador(const QString& esquema, const QString& ejecutable) {
    // A line break in the path would start a new key in the desktop entry.
    if (std::any_of(ejecutable.begin(), ejecutable.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return false;
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (carpeta.isEmpty() || !QDir().mkpath(carpeta))
        return false;
    const QString nombre = QStringLiteral("pelmaro-social-%1.desktop").arg(esquema);
    QSaveFile f(carpeta + u'/' + nombre);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // The two-argument `arg` fills both places in one pass, so a "%2" inside the path is not taken
    // for a place; "%u" has no digit and stays as it is.
    const QString entrada = QStringLiteral("[Desktop Entry]\nType=Application\nName=Pelmaro Social\n"
                                           "Exec=%1 %u\nIcon=pelmaro-social\nNoDisplay=true\n"
                                           "MimeType=x-scheme-handler/%2;\n")
                                .arg(argumentoExec(ejecutable), esquema);
    f.write(entrada.toUtf8());
    if (!f.commit())
        return false;
    // Follows the commit because xdg-mime refers to the entry by its file name.
    QProcess::startDetached(QStringLiteral("xdg-mime"), {QStringLiteral("default"), nombre,
                                                         QStringLiteral("x-scheme-handler/") + esquema});
    return true;
}
