// The sign-in screens end to end: real widgets in the root view, a live store over the real backend client,
// and the fixture's gateway and database (codes read from the mail it queued).
#include "BackendDePrueba.h"
#include "Capturas.h"
#include "GatewayConProveedor.h"
#include "Navegador.h"
#include "Plataforma/vistas/Simbolos.h"
#include "PuertoCerrado.h"
#include "SocialCore/Identificador.h"
#include "SocialCore/Proyecto.h"
#include "SocialUI/acceso/AccesoSocial.h"
#include "SocialUI/acceso/VistaAcceso.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/VistaRaiz.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int espera = 30000;

// One launch of the application: a store over its own backend client and the root view, shown.
struct Aplicacion {
    QTemporaryDir dir;
    std::unique_ptr<ServidorHttp> servidor;
    QSettings ajustes{dir.filePath(QStringLiteral("ajustes.ini")), QSettings::IniFormat};
    std::unique_ptr<Store> store;
    std::unique_ptr<VistaRaiz> raiz;

    Aplicacion(const QString& url, const QString& clave) {
        servidor = std::make_unique<ServidorHttp>(QUrl(url), clave, std::make_unique<SesionEnMemoria>());
        store = std::make_unique<Store>(*servidor, nullptr, &ajustes);
        raiz = std::make_unique<VistaRaiz>(*store);
        raiz->resize(1360, 840);
        raiz->show();
    }
    ~Aplicacion() {
        raiz.reset();
        store.reset();
    }

    VistaAcceso* acceso() const { return qobject_cast<VistaAcceso*>(raiz->actual()); }
    template <typename T = QWidget> T* w(const QString& nombre) const {
        T* x = acceso() ? acceso()->findChild<T*>(nombre) : nullptr;
        if (!x)
            qFatal("no hay %s", qPrintable(nombre));
        return x;
    }
    void escribir(const QString& campo, const QString& texto) const { w<QLineEdit>(campo)->setText(texto); }
    void pulsar(const QString& boton) const { w<QPushButton>(boton)->click(); }
    QString error() const { return acceso()->error().value_or(QString()); }
};

} // namespace

class PruebaAccesoExtremo : public QObject {
    Q_OBJECT

    QTemporaryDir casa_;
    BackendDePrueba bd_;

    // The screen of a new launch, once the start-up found no session.
    static bool enAcceso(Aplicacion& a) {
        return a.store->fase() == Store::Fase::acceso && a.acceso() &&
               a.acceso()->modo() == VistaAcceso::Modo::entrar;
    }

private slots:
    void initTestCase() {
        // The desktop entry, the callback socket and the settings stay in a folder of this run.
        QVERIFY(casa_.isValid());
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            qputenv(v, casa_.path().toUtf8());
        QVERIFY2(bd_.leer(), "el backend de prueba no tiene gateway");
        // The start-up only restores sessions once the build's key is set.
        qputenv("PELMARO_URL", bd_.url().toUtf8());
        qputenv("PELMARO_CLAVE_PUBLICA", bd_.clave().toUtf8());
        Simbolos::instalarTema();
    }

    void cleanup() {
        RetornoWeb::ponerAbridor([](const QUrl&) { return false; });
    }

    // An invited address: a new account with the mailed code, the project's board, then sign-out, the
    // password, sign-out, a reset code and a new password.
    void invitadoDeLaCuentaALaContrasenaNueva() {
        auto ana = bd_.cuenta(QStringLiteral("Ana"));
        const Proyecto proyecto{
            .id = Identificador::nuevo(), .nombre = "Lanzamiento", .simbolo = "star", .orden = 1};
        esperar(ana->guardarProyecto(proyecto));
        const QString correo = BackendDePrueba::correoNuevo(QStringLiteral("ines"));
        esperar(ana->invitar(correo, proyecto.id, false));

        Aplicacion app(bd_.url(), bd_.clave());
        QTRY_VERIFY_WITH_TIMEOUT(enAcceso(app), espera);
        // The fixture's backend offers neither Apple nor Google: the block shows nothing.
        QSignalSpy proveedores(app.acceso()->accesoSocial(), &AccesoSocial::proveedoresCambiados);
        QTRY_COMPARE_WITH_TIMEOUT(proveedores.count(), 1, espera);
        QVERIFY(!app.acceso()->accesoSocial()->isVisible());

        app.pulsar("crearCuenta");
        app.escribir("nombre", "  Inés ");
        app.escribir("correo", " " + correo.toUpper());
        app.escribir("contrasena", "secreto-1");
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.acceso()->modo(), VistaAcceso::Modo::codigo, espera);
        QVERIFY(!app.acceso()->trabajando());
        QCOMPARE(app.error(), QString());
        // A new code at once is refused: one mail a minute.
        app.pulsar("reenviar");
        QTRY_COMPARE_WITH_TIMEOUT(app.error(),
                                  QStringLiteral("Espera un minuto antes de intentarlo otra vez."), espera);
        const QString codigo = bd_.codigo(correo);
        QCOMPARE(codigo.size(), 6);
        app.escribir("codigo", codigo.left(3) + u' ' + codigo.mid(3));
        QTest::keyClick(app.w<QLineEdit>("codigo"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(app.store->fase(), Store::Fase::lista, espera);
        QCOMPARE(app.raiz->actual()->objectName(), "principal");
        QCOMPARE(app.store->proyectoID(), std::optional<QString>(proyecto.id));
        QCOMPARE(app.store->yoMismo().value_or(Gente{}).nombre, "Inés");

        esperar(app.store->cerrarSesion());
        QVERIFY(enAcceso(app));
        QCOMPARE(app.w<QLineEdit>("correo")->text(), QString());
        app.escribir("correo", correo);
        app.escribir("contrasena", "secreto-1");
        QTest::keyClick(app.w<QLineEdit>("contrasena"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(app.store->fase(), Store::Fase::lista, espera);

        esperar(app.store->cerrarSesion());
        app.pulsar("olvide");
        app.escribir("correo", correo);
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.acceso()->modo(), VistaAcceso::Modo::restablecer, espera);
        app.escribir("codigo", bd_.codigo(correo));
        app.escribir("contrasena", "otra-clave-2");
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.store->fase(), Store::Fase::lista, espera);

        // The old password is gone; the new one works.
        esperar(app.store->cerrarSesion());
        app.escribir("correo", correo);
        app.escribir("contrasena", "secreto-1");
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.error(), QStringLiteral("Correo o contraseña incorrectos."), espera);
        QCOMPARE(app.store->error(), std::nullopt);
        Capturas::guardar(*app.raiz, QStringLiteral("acceso-contrasena-vieja"));
        app.escribir("contrasena", "otra-clave-2");
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.store->fase(), Store::Fase::lista, espera);
    }

    void sinInvitacionSinProyectos() {
        const QString correo = BackendDePrueba::correoNuevo(QStringLiteral("solo"));
        Aplicacion app(bd_.url(), bd_.clave());
        QTRY_VERIFY_WITH_TIMEOUT(enAcceso(app), espera);
        app.pulsar("crearCuenta");
        app.escribir("nombre", "Solo");
        app.escribir("correo", correo);
        app.escribir("contrasena", "secreto-1");
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.acceso()->modo(), VistaAcceso::Modo::codigo, espera);
        // A wrong code first.
        app.escribir("codigo", "000000");
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.error(), QStringLiteral("El código no es correcto o ya venció."),
                                  espera);
        app.escribir("codigo", bd_.codigo(correo));
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.store->fase(), Store::Fase::sinProyectos, espera);
        QCOMPARE(app.raiz->actual()->objectName(), "sinProyectos");
    }

    // Wrong passwords for one address past the backend's limit: the screen asks to wait, the right password
    // waits as well, and another address from the same client is not held back.
    void demasiadasContrasenasMalas() {
        auto rosa = bd_.cuenta(QStringLiteral("Rosa"));
        auto otra = bd_.cuenta(QStringLiteral("Otra"));
        Aplicacion app(bd_.url(), bd_.clave());
        QTRY_VERIFY_WITH_TIMEOUT(enAcceso(app), espera);
        const auto entrar = [&](const QString& correo, const QString& contrasena) {
            app.escribir("correo", correo);
            app.escribir("contrasena", contrasena);
            app.pulsar("continuar");
            // The screen clears its sentence when it sends.
            const bool respondio = QTest::qWaitFor(
                [&] {
                    return app.store->fase() != Store::Fase::acceso ||
                           (!app.acceso()->trabajando() && !app.error().isEmpty());
                },
                espera);
            return !respondio                                 ? QStringLiteral("(sin respuesta)")
                   : app.store->fase() != Store::Fase::acceso ? QString()
                                                              : app.error();
        };
        const QString pideEspera = QStringLiteral("Espera un minuto antes de intentarlo otra vez.");
        QString respuesta = entrar(rosa.correo, QStringLiteral("mala-0"));
        QCOMPARE(respuesta, QStringLiteral("Correo o contraseña incorrectos."));
        for (int i = 1; i < 50 && respuesta != pideEspera; ++i) {
            respuesta = entrar(rosa.correo, QStringLiteral("mala-%1").arg(i));
            QVERIFY2(respuesta == pideEspera ||
                         respuesta == QStringLiteral("Correo o contraseña incorrectos."),
                     qPrintable(respuesta));
        }
        QCOMPARE(respuesta, pideEspera);
        QCOMPARE(app.store->error(), std::nullopt);
        Capturas::guardar(*app.raiz, QStringLiteral("acceso-demasiados-intentos"));
        QCOMPARE(entrar(rosa.correo, rosa.contrasena), pideEspera);
        QCOMPARE(app.store->fase(), Store::Fase::acceso);
        entrar(otra.correo, otra.contrasena);
        QTRY_COMPARE_WITH_TIMEOUT(app.store->fase(), Store::Fase::sinProyectos, espera);
    }

    void gatewayParado() {
        // A port nobody listens on stands for a stopped gateway.
        const PuertoCerrado cerrado;
        Aplicacion app(cerrado.url(), bd_.clave());
        QTRY_VERIFY_WITH_TIMEOUT(enAcceso(app), espera);
        app.escribir("correo", "nadie@ejemplo.org");
        app.escribir("contrasena", "secreto-1");
        app.pulsar("continuar");
        QTRY_COMPARE_WITH_TIMEOUT(app.error(), QStringLiteral("Sin conexión a internet."), espera);
        QVERIFY(!app.acceso()->trabajando());
        QCOMPARE(app.store->error(), std::nullopt);
    }

    // `scripts/backend correo` reads the codes from the gateway's console, which only its owner reads and
    // which is kept across gateway starts.
    void correoDeLaConsola() {
        const QDir fixture(bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_DIR")));
        QCOMPARE(QFileInfo(fixture.filePath(QStringLiteral("gateway.log"))).permissions() & 0x0077,
                 QFileDevice::Permissions());
        // The script reads the console of the state folder it is given. Which gateway on the fixture's
        // database delivers a queued mail depends on which polls first, so the console here is written in the
        // gateway's own format instead of awaited from one of them.
        const QString correo = QStringLiteral("consola@prueba.test");
        const auto mail = [](const QString& para, const QString& codigo) {
            return QStringLiteral("---- correo para %1 ----\nAsunto: Tu código\nTu código es %2\n"
                                  "---- fin del correo ----\n")
                .arg(para, codigo);
        };
        const QString cabecera = QStringLiteral("---- correo para ") + correo + QStringLiteral(" ----");
        QTemporaryDir estado;
        QVERIFY(QDir().mkpath(estado.filePath(QStringLiteral("pelmaro"))));
        const QString registro = estado.filePath(QStringLiteral("pelmaro/gateway.log"));
        {
            QFile f(registro);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write((QStringLiteral("listening on 127.0.0.1:1\n") + mail(correo, QStringLiteral("111111")) +
                     QStringLiteral("una línea del registro\n") + mail(correo, QStringLiteral("222222")) +
                     mail(QStringLiteral("otra@prueba.test"), QStringLiteral("333333")))
                        .toUtf8());
        }
        const auto consola = [&](const QStringList& args) {
            QProcess p;
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("XDG_STATE_HOME"), estado.path());
            p.setProcessEnvironment(e);
            p.start(QStringLiteral("bash"),
                    QStringList{qEnvironmentVariable("PELMARO_RAIZ") + QStringLiteral("/scripts/backend"),
                                QStringLiteral("correo")} +
                        args);
            p.waitForFinished(espera);
            return QPair<int, QString>(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
        };
        // The address as a person types it; the mail's code and nothing of the mails that came after.
        const auto [rc, suyo] = consola({QStringLiteral(" ") + correo.toUpper()});
        QCOMPARE(rc, 0);
        QVERIFY2(suyo.startsWith(cabecera + u'\n'), qPrintable(suyo));
        QVERIFY2(suyo.contains(QStringLiteral("222222")), qPrintable(suyo));
        QCOMPARE(suyo.count(QStringLiteral("---- correo para ")), 1);
        QVERIFY(suyo.endsWith(QStringLiteral("---- fin del correo ----\n")));
        // Without an address, the console's last mail.
        const auto [rcUltimo, ultimo] = consola({});
        QCOMPARE(rcUltimo, 0);
        QFile archivo(registro);
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        const QString todo = QString::fromUtf8(archivo.readAll());
        const QString ultimaCabecera = todo.mid(todo.lastIndexOf(QStringLiteral("---- correo para ")));
        QVERIFY2(ultimaCabecera.startsWith(ultimo.section(u'\n', 0, 0)), qPrintable(ultimo));
        QCOMPARE(consola({QStringLiteral("nadie@ejemplo.org")}).first, 1);
        // A console grown too large moved aside at a gateway start: a code mailed before it is still found,
        // and a newer one in the current console wins.
        {
            QFile anterior(registro + QStringLiteral(".1"));
            QVERIFY(anterior.open(QIODevice::WriteOnly));
            anterior.write((mail(QStringLiteral("antes@prueba.test"), QStringLiteral("444444")) +
                            mail(correo, QStringLiteral("555555")))
                               .toUtf8());
        }
        const auto [rcAntes, antes] = consola({QStringLiteral("antes@prueba.test")});
        QCOMPARE(rcAntes, 0);
        QVERIFY2(antes.contains(QStringLiteral("444444")), qPrintable(antes));
        QVERIFY2(consola({correo}).second.contains(QStringLiteral("222222")), qPrintable(registro));
    }

    // Google through a provider of the test's own: the button from the real settings document, a cancelled
    // wait, then the whole road through a stand-in browser and the application binary.
    void conGoogle() {
        GatewayConProveedor gateway;
        const QString fallo = gateway.arrancar(bd_.ajuste(QStringLiteral("PELMARO_PRUEBA_DIR")), bd_.clave());
        QVERIFY2(fallo.isEmpty(), qPrintable(fallo));
        Aplicacion app(gateway.url(), bd_.clave());
        QTRY_VERIFY_WITH_TIMEOUT(enAcceso(app), espera);
        QTRY_VERIFY_WITH_TIMEOUT(app.w("continuarGoogle")->isVisible(), espera);
        QVERIFY(!app.w("continuarApple")->isVisible());

        // The browser opens, nobody comes back; the person gives up.
        app.acceso()->setError(QStringLiteral("del formulario"));
        RetornoWeb::ponerAbridor([](const QUrl&) { return true; });
        app.pulsar("continuarGoogle");
        QCOMPARE(app.error(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(app.w("cancelarWeb")->isVisible(), espera);
        QVERIFY(!app.w("continuarGoogle")->isEnabled());
        app.pulsar("cancelarWeb");
        QTRY_VERIFY_WITH_TIMEOUT(!app.acceso()->accesoSocial()->trabajando(), espera);
        QCOMPARE(app.error(), QString());
        QVERIFY(app.w("continuarGoogle")->isEnabled());

        const QString correo = QStringLiteral("gala.%1@proveedor.test").arg(Identificador::nuevo().left(8));
        gateway.ponerPersona({{"sub", "g-" + Identificador::nuevo()},
                              {"email", correo},
                              {"email_verified", true},
                              {"name", "Gala"}});
        Navegador navegador(qEnvironmentVariable("PELMARO_APP"));
        RetornoWeb::ponerAbridor([&](const QUrl& u) { return navegador.abrir(u); });
        app.pulsar("continuarGoogle");
        QTRY_COMPARE_WITH_TIMEOUT(app.store->fase(), Store::Fase::sinProyectos, espera);
        QVERIFY2(navegador.error.isEmpty(), qPrintable(navegador.error));
        QCOMPARE(app.servidor->correo(), std::optional<QString>(correo));
        // The instance that handed over the callback may still be ending.
        QTRY_COMPARE_WITH_TIMEOUT(navegador.salidas, QList<int>{0}, espera);
    }
};

QTEST_MAIN(PruebaAccesoExtremo)
#include "PruebaAccesoExtremo.moc"
