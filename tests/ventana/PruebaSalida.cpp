// Quitting the application: the store's waiting card saves go out first, whatever the way of quitting.

#include "Banco.h"
#include "ServidorFalso.h"
#include "SocialData/ErrorServidor.h"
#include "app/VarovirIrarozApp.h"

#include <QAction>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

namespace {
// The application over the fake backend.
struct EnMarcha {
    ServidorFalso* servidor = nullptr;
    std::unique_ptr<VarovirIrarozApp> app;
    EnMarcha() {
        auto propio = std::make_unique<ServidorFalso>();
        servidor = propio.get();
        servidor->automaticas = {"escucharSocial", "escucharGuia"};
        app = std::make_unique<VarovirIrarozApp>(QStringList{QStringLiteral("pelmaro-social")},
                                                 std::move(propio));
    }
};

// Shows the window and signs in with the base data.
void abrir(EnMarcha& m) {
    m.app->mostrar();
    QVERIFY(QTest::qWaitForWindowActive(m.app->ventana()));
    QVERIFY(m.servidor->completar("sesion", std::optional<QString>("ana")));
    QVERIFY(m.servidor->completar("cargarSocial", datosBase()));
    QVERIFY(m.servidor->completar("cargarGuia", DatosGuia{}));
}
} // namespace

class PruebaSalida : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes;

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        qputenv("PELMARO_CLAVE_PUBLICA", "clave-de-prueba");
    }

    void salirEnviaLoPendiente_data() {
        QTest::addColumn<QString>("via");
        QTest::newRow("menu") << "menu";
        QTest::newRow("Ctrl+Q") << "teclado";
        QTest::newRow("closing the window") << "ventana";
    }

    // An edit, then quitting at once: the save is sent without its delay, and the application quits only
    // once the backend has it.
    void salirEnviaLoPendiente() {
        QFETCH(QString, via);
        EnMarcha m;
        ServidorFalso& servidor = *m.servidor;
        VarovirIrarozApp& app = *m.app;
        QSignalSpy lista(&app, &VarovirIrarozApp::listaParaSalir);
        abrir(m);
        QCOMPARE(app.store().fase(), Store::Fase::lista);

        Publicacion a = app.store().datos().publicaciones[0];
        a.titulo = QStringLiteral("Sin perder");
        app.store().editar(a);
        QCOMPARE(servidor.pendientesDe("guardar"), 0);
        if (via == "menu") {
            QAction* salir = app.accion("salir");
            QVERIFY(salir);
            salir->trigger();
        } else if (via == "teclado") {
            QTest::keyClick(app.ventana(), Qt::Key_Q, Qt::ControlModifier);
        } else {
            app.ventana()->close();
            QVERIFY(!app.ventana()->isVisible());
        }
        QCOMPARE(servidor.detalle("guardar"), QString("a"));
        QCOMPARE(servidor.argumento<Publicacion>("guardar").titulo, QString("Sin perder"));
        QCOMPARE(lista.count(), 0);
        QVERIFY(servidor.completar("guardar"));
        QCOMPARE(lista.count(), 1);
    }

    // Quitting while the backend does not answer: nothing is dropped without a word. The person is asked,
    // with the unsent card named; "Volver" keeps the application, "Salir sin guardar" quits (and logs the
    // card and field), and while the question waits the application quits by itself once the save gets
    // through.
    void salirSinServidorPregunta_data() {
        QTest::addColumn<QString>("respuesta");
        QTest::newRow("quit anyway") << "salirSinGuardar";
        QTest::newRow("back to the app") << "volver";
        QTest::newRow("the save gets through meanwhile") << "";
        QTest::newRow("SIGTERM while asked") << "senal";
    }

    void salirSinServidorPregunta() {
        QFETCH(QString, respuesta);
        EnMarcha m;
        ServidorFalso& servidor = *m.servidor;
        VarovirIrarozApp& app = *m.app;
        QSignalSpy lista(&app, &VarovirIrarozApp::listaParaSalir);
        abrir(m);

        Publicacion a = app.store().datos().publicaciones[0];
        a.titulo = QStringLiteral("Sin red");
        app.store().editar(a);
        app.ventana()->close();
        QVERIFY(servidor.fallar("guardar", ErrorServidor::red(ErrorServidor::Tipo::NoConecta)));
        auto* pregunta = app.ventana()->findChild<QMessageBox*>("salidaSinGuardar");
        QVERIFY(pregunta);
        QVERIFY(pregunta->isVisible());
        QVERIFY(app.ventana()->isVisible());
        QVERIFY2(pregunta->informativeText().contains(QStringLiteral("«Sin red»")),
                 qPrintable(pregunta->informativeText()));
        QCOMPARE(lista.count(), 0);

        if (respuesta == "senal") {
            // Nobody may be there to answer: the question goes, the save gets its time (it is sent again,
            // and nothing answers), and what is left is logged as sent without an answer.
            app.atenderSenales();
            QTest::ignoreMessage(
                QtWarningMsg,
                "Cambio enviado sin respuesta (puede haberse guardado): publicaciones a (titulo)");
            ::raise(SIGTERM);
            QTRY_COMPARE_WITH_TIMEOUT(lista.count(), 1, 10000);
            QVERIFY(!app.ventana()->findChild<QMessageBox*>("salidaSinGuardar"));
            return;
        }
        if (respuesta.isEmpty()) {
            app.store().reintentarYa();
            QVERIFY(servidor.completar("guardar"));
            QCOMPARE(lista.count(), 1);
            return;
        }
        if (respuesta == "salirSinGuardar") {
            QTest::ignoreMessage(QtWarningMsg, "Cambio sin enviar: publicaciones a (titulo)");
        }
        pregunta->findChild<QPushButton*>(respuesta)->click();
        QCOMPARE(lista.count(), respuesta == "salirSinGuardar" ? 1 : 0);
        if (respuesta == "volver") {
            QVERIFY(app.ventana()->isVisible());
            // Still trying, and a later quit asks again.
            QVERIFY(app.store().hayEscrituras());
            app.accion("salir")->trigger();
            QVERIFY(servidor.completar("guardar"));
            QCOMPARE(lista.count(), 1);
        }
    }
};

QTEST_MAIN(PruebaSalida)
#include "PruebaSalida.moc"
