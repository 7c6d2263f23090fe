// The web sign-in end to end: the client starts the Google flow against a real gateway whose provider is a
// loopback fake; a stand-in browser follows the pages and starts the real application binary with the
// callback address, which forwards it to this process over the local socket. Also the desktop entry that
// makes the application the handler.
#include "Esperar.h"
#include "GatewayConProveedor.h"
#include "Navegador.h"
#include "SocialData/Cancelado.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/ServidorHttp.h"
#include "SocialData/SesionEnMemoria.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <unistd.h>

namespace {

// One setting of the fixture's file.
QString ajusteDePrueba(const QString& nombre) {
    QFile f(qEnvironmentVariable("PELMARO_PRUEBA_ENTORNO"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefijo = nombre + u'=';
    while (!f.atEnd()) {
        const QString linea = QString::fromUtf8(f.readLine()).trimmed();
        if (linea.startsWith(prefijo))
            return linea.mid(prefijo.size());
    }
    return {};
}

// The callback address with another flow's state.
QString conOtroEstado(const QString& direccion) {
    QUrl url(direccion);
    QUrlQuery q(url);
    q.removeAllQueryItems(QStringLiteral("estado"));
    q.addQueryItem(QStringLiteral("estado"), QStringLiteral("ajeno"));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

// The program an Exec value starts and the rest of its line, read the way a desktop reads it: the value's
// string escapes first, then the quoted argument's escapes, then `%%`.
QPair<QString, QString> leerExec(const QString& valor) {
    QString texto;
    for (qsizetype i = 0; i < valor.size(); ++i) {
        if (valor.at(i) == u'\\' && i + 1 < valor.size() &&
            (valor.at(i + 1) == u'\\' || valor.at(i + 1) == u's'))
            texto += valor.at(++i) == u's' ? QChar(u' ') : QChar(u'\\');
        else
            texto += valor.at(i);
    }
    if (!texto.startsWith(u'"'))
        return {};
    QString programa;
    qsizetype i = 1;
    for (; i < texto.size() && texto.at(i) != u'"'; ++i) {
        if (texto.at(i) == u'\\' && i + 1 < texto.size())
            ++i;
        programa += texto.at(i);
    }
    return {programa.replace(QStringLiteral("%%"), QStringLiteral("%")), texto.mid(i + 1)};
}

QString aplicacion() {
    return qEnvironmentVariable("PELMARO_APP");
}

} // namespace

class PruebaRetornoWeb : public QObject {
    Q_OBJECT

    QTemporaryDir casa_;
    std::unique_ptr<GatewayConProveedor> gateway_;
    QString clave_;

    std::unique_ptr<ServidorHttp> cliente() const {
        return std::make_unique<ServidorHttp>(QUrl(gateway_->url()), clave_,
                                              std::make_unique<SesionEnMemoria>());
    }

    QString personaNueva() {
        const QString correo =
            QStringLiteral("Gala.%1@Proveedor.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
        gateway_->ponerPersona({{"sub", "g-" + QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                {"email", correo},
                                {"email_verified", true},
                                {"name", "Gala"}});
        return correo;
    }

private slots:
    void initTestCase() {
        // The desktop entry, the callback socket and anything a helper writes stay in a folder of this run,
        // which also keeps this socket apart from other runs of the same user.
        QVERIFY(casa_.isValid());
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            qputenv(v, casa_.path().toUtf8());
        QVERIFY(QFileInfo(aplicacion()).isExecutable());

        clave_ = ajusteDePrueba(QStringLiteral("PELMARO_PRUEBA_CLAVE"));
        if (ajusteDePrueba(QStringLiteral("PELMARO_PRUEBA_URL")).isEmpty())
            QFAIL("el backend de prueba no tiene gateway");
        gateway_ = std::make_unique<GatewayConProveedor>();
        const QString fallo =
            gateway_->arrancar(ajusteDePrueba(QStringLiteral("PELMARO_PRUEBA_DIR")), clave_);
        QVERIFY2(fallo.isEmpty(), qPrintable(fallo));
    }

    void cleanup() {
        RetornoWeb::ponerEspera(10 * 60 * 1000);
        RetornoWeb::ponerAbridor([](const QUrl&) { return false; });
    }

    // With no instance running, the instance the browser starts gives up at once, without a window.
    void segundaInstanciaSinPrimera() {
        QTemporaryDir otra;
        QProcess p;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), otra.path());
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("ninguna"));
        p.setProcessEnvironment(entorno);
        p.start(aplicacion(), {QStringLiteral("varoviriraroz://auth?estado=e&code=c")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
    }

    // The whole road, once as given and once after another flow's callback, which changes nothing.
    void inicioConGoogle_data() {
        QTest::addColumn<bool>("ajenoAntes");
        QTest::newRow("directo") << false;
        QTest::newRow("tras otro estado") << true;
    }

    void inicioConGoogle() {
        QFETCH(bool, ajenoAntes);
        const QString correo = personaNueva();
        Navegador navegador(aplicacion());
        if (ajenoAntes)
            navegador.vueltas = [](const QString& d) { return QStringList{conOtroEstado(d), d}; };
        RetornoWeb::ponerAbridor([&](const QUrl& u) { return navegador.abrir(u); });

        auto servidor = cliente();
        QString id;
        try {
            id = esperar(servidor->iniciarConGoogle());
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QStringLiteral("%1 (%2)").arg(e.what(), navegador.error)));
        }
        QVERIFY2(navegador.error.isEmpty(), qPrintable(navegador.error));
        // The instance that handed over the callback may still be ending. One given another flow's callback
        // finds no instance waiting for it.
        QTRY_COMPARE_WITH_TIMEOUT(navegador.salidas, (ajenoAntes ? QList<int>{1, 0} : QList<int>{0}), 30000);

        // Through our sign-in page, the provider's (asked to let the person choose an account), our callback,
        // and back to the application's scheme.
        QCOMPARE(navegador.saltos.size(), 4);
        QCOMPARE(navegador.saltos.at(0).path(), QStringLiteral("/auth/v1/authorize"));
        QCOMPARE(QUrlQuery(navegador.saltos.at(1)).queryItemValue("prompt"),
                 QStringLiteral("select_account"));
        QCOMPARE(navegador.saltos.at(2).path(), QStringLiteral("/auth/v1/callback"));
        QCOMPARE(navegador.saltos.at(3).scheme(), QStringLiteral("varoviriraroz"));

        QVERIFY(!id.isEmpty());
        QCOMPARE(id, id.toLower());
        QCOMPARE(esperar(servidor->sesion()), std::optional<QString>(id));
        QCOMPARE(servidor->correo(), std::optional<QString>(correo.toLower()));
    }

    // A code the provider does not know: the gateway sends the browser back with an error, which the person
    // reads.
    void codigoRechazado() {
        personaNueva();
        Navegador navegador(aplicacion());
        navegador.alterar = [](const QUrl& u) {
            if (u.path() != QLatin1String("/auth/v1/callback"))
                return u;
            QUrl cambiada = u;
            QUrlQuery q(u);
            q.removeAllQueryItems(QStringLiteral("code"));
            q.addQueryItem(QStringLiteral("code"), QStringLiteral("inventado"));
            cambiada.setQuery(q);
            return cambiada;
        };
        RetornoWeb::ponerAbridor([&](const QUrl& u) { return navegador.abrir(u); });

        auto servidor = cliente();
        const ErrorSocial e = fallo<ErrorSocial>(servidor->iniciarConGoogle());
        QVERIFY2(navegador.error.isEmpty(), qPrintable(navegador.error));
        QVERIFY(!e.mensaje().isEmpty());
        QCOMPARE(QUrlQuery(navegador.saltos.last()).queryItemValue("error"), QStringLiteral("server_error"));
        QTRY_COMPARE_WITH_TIMEOUT(navegador.salidas, QList<int>{0}, 30000);
        QCOMPARE(esperar(servidor->sesion()), std::nullopt);
    }

    // A callback of another flow is ignored: the flow stays pending until it is cancelled or its time runs
    // out.
    void estadoAjenoIgnorado_data() {
        QTest::addColumn<bool>("porEspera");
        QTest::newRow("cancelar") << false;
        QTest::newRow("espera") << true;
    }

    void estadoAjenoIgnorado() {
        QFETCH(bool, porEspera);
        personaNueva();
        Navegador navegador(aplicacion());
        navegador.vueltas = [](const QString& d) { return QStringList{conOtroEstado(d)}; };
        bool terminado = false;
        navegador.alTerminar = [&] {
            terminado = true;
            if (!porEspera)
                RetornoWeb::cancelar();
        };
        if (porEspera)
            RetornoWeb::ponerEspera(3000);
        RetornoWeb::ponerAbridor([&](const QUrl& u) { return navegador.abrir(u); });

        auto servidor = cliente();
        fallo<Cancelado>(servidor->iniciarConGoogle());
        QVERIFY2(navegador.error.isEmpty(), qPrintable(navegador.error));
        QTRY_VERIFY_WITH_TIMEOUT(terminado, 30000);
        QCOMPARE(navegador.salidas, QList<int>{1}); // nobody waits for that flow
        QCOMPARE(esperar(servidor->sesion()), std::nullopt);
    }

    // The socket the callback comes through lies in a folder only this user may enter, so no one else can
    // take its name first; it is there only while its flow waits, and a state that looks like a path stays
    // a name in that folder.
    void socketSoloDelUsuario() {
        const QString estado = QUuid::createUuid().toString(QUuid::Id128);
        bool existia = false;
        RetornoWeb::ponerAbridor([&](const QUrl&) {
            existia = QFileInfo::exists(RetornoWeb::nombreSocket(estado));
            QTimer::singleShot(0, [] { RetornoWeb::cancelar(); });
            return true;
        });
        fallo<RetornoWeb::Cancelada>(
            RetornoWeb::abrir(QUrl("https://proveedor.invalid/"), QStringLiteral("varoviriraroz"), estado));
        QVERIFY(existia);
        QVERIFY(!QFileInfo::exists(RetornoWeb::nombreSocket(estado)));

        const QFileInfo socket(RetornoWeb::nombreSocket(estado));
        const QFileInfo carpeta(socket.absolutePath());
        QCOMPARE(carpeta.ownerId(), getuid());
        QCOMPARE(carpeta.permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(RetornoWeb::nombreSocket(QStringLiteral("../../tmp/x"))).absolutePath(),
                 carpeta.absoluteFilePath());
        QCOMPARE(RetornoWeb::nombreSocket(QString()), QString());
    }

    // The desktop entry names the scheme and is valid, also for an executable whose path needs quoting.
    void entradaDeEscritorio_data() {
        QTest::addColumn<QString>("ejecutable");
        QTest::newRow("simple") << QStringLiteral("/opt/pelmaro/pelmaro-social");
        QTest::newRow("espacios") << QStringLiteral("/home/ana/Mis programas/pelmaro-social");
        QTest::newRow("reservados") << QStringLiteral("/home/ana/a \"b\" $c `d` \\e 100%/pelmaro-social");
    }

    void entradaDeEscritorio() {
        QFETCH(QString, ejecutable);
        QVERIFY(RetornoWeb::registrarManejador(QStringLiteral("varoviriraroz"), ejecutable));
        const QString ruta = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
                             QStringLiteral("/pelmaro-social-varoviriraroz.desktop");
        QVERIFY(ruta.startsWith(casa_.path()));
        QProcess validar;
        validar.setProcessChannelMode(QProcess::MergedChannels);
        validar.start(QStringLiteral("desktop-file-validate"), {ruta});
        if (!validar.waitForStarted())
            QFAIL("desktop-file-validate no está instalado (scripts/setup lo instala)");
        QVERIFY(validar.waitForFinished(30000));
        QVERIFY2(validar.exitCode() == 0, validar.readAll().constData());

        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString entrada = QString::fromUtf8(f.readAll());
        const QStringList lineas = entrada.split(u'\n');
        QVERIFY(lineas.contains(QStringLiteral("MimeType=x-scheme-handler/varoviriraroz;")));
        // The icon the application writes into the user's theme at start.
        QVERIFY(lineas.contains(QStringLiteral("Icon=pelmaro-social")));
        const auto exec = std::find_if(lineas.begin(), lineas.end(),
                                       [](const QString& l) { return l.startsWith("Exec="); });
        QVERIFY(exec != lineas.end());
        QCOMPARE(leerExec(exec->mid(5)), (QPair<QString, QString>(ejecutable, QStringLiteral(" %u"))));
    }
};

QTEST_GUILESS_MAIN(PruebaRetornoWeb)
#include "PruebaRetornoWeb.moc"
