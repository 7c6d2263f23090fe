// Quitting the application: the store's waiting card saves go out first, whatever the way of quitting.

#include "Banco.h"
#include "ServidorFalso.h"
#include "app/VarovirIrarozApp.h"

#include <QAction>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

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
        auto propio = std::make_unique<ServidorFalso>();
        ServidorFalso& servidor = *propio;
        servidor.automaticas = {"escucharSocial", "escucharGuia"};
        VarovirIrarozApp app({QStringLiteral("pelmaro-social")}, std::move(propio));
        QSignalSpy lista(&app, &VarovirIrarozApp::listaParaSalir);
        app.mostrar();
        QVERIFY(QTest::qWaitForWindowActive(app.ventana()));
        QVERIFY(servidor.completar("sesion", std::optional<QString>("ana")));
        QVERIFY(servidor.completar("cargarSocial", datosBase()));
        QVERIFY(servidor.completar("cargarGuia", DatosGuia{}));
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
};

QTEST_MAIN(PruebaSalida)
#include "PruebaSalida.moc"
