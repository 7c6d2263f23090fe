#include "Esperar.h"
#include "Publicador.h"
#include "SocialData/Servidor.h"
#include "SocialUI/actualizaciones/AvisoActualizacion.h"
#include "app/VarovirIrarozApp.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

// The application menu's "Buscar actualizaciones…" on the application's one updater, made on a bundle of
// build 6 whose feed and archives are served from loopback: when it may be chosen, its alerts, and the
// restart into a staged build. The sidebar's avisoBarra follows the same updater.
class PruebaMenu : public QObject, private Publicador {
    Q_OBJECT

    QTemporaryDir ajustes_;
    QList<Lanzado> lanzados_;
    int salidas_ = 0;
    std::unique_ptr<VarovirIrarozApp> app_;

    static Actualizaciones& act() { return Actualizaciones::compartidas(); }
    QAction* buscar() const { return app_->accion(QStringLiteral("buscarActualizaciones")); }
    QWidget* tarjeta() const {
        return app_->ventana()->findChild<QWidget*>(QStringLiteral("avisoActualizacion"));
    }
    QMessageBox* aviso() const {
        return app_->ventana()->findChild<QMessageBox*>(QStringLiteral("avisoActualizaciones"));
    }
    // The command's enabling and its title follow the updater: "Buscando…" and disabled while it is busy.
    bool comandoOcupado(bool ocupado) const {
        const QString titulo =
            ocupado ? QStringLiteral("Buscando actualizaciones…") : QStringLiteral("Buscar actualizaciones…");
        return buscar()->isEnabled() == !ocupado && buscar()->text() == titulo;
    }
    void version(const std::optional<QString>& v) {
        QJsonObject info{{QStringLiteral("CFBundleVersion"), QStringLiteral("6")}};
        if (v)
            info.insert(QStringLiteral("CFBundleShortVersionString"), *v);
        escribir(ruta(QStringLiteral("instalado/") + app + QStringLiteral("/Info.json")),
                 QJsonDocument(info).toJson());
    }

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes_.path());
        QVERIFY2(QFileInfo(firmar_).isExecutable(), "PELMARO_FIRMAR");
        QVERIFY(claves());
        QVERIFY(Actualizaciones::compartidasSobre(corriendo(&lanzados_, &salidas_)));
        QVERIFY(!Actualizaciones::compartidasSobre(corriendo(&lanzados_, &salidas_))); // made once
        app_ = std::make_unique<VarovirIrarozApp>(
            QStringList{QStringLiteral("pelmaro-social"), QStringLiteral("--demo")}, nullptr);
        // A restart asks the application to quit; here it is only recorded.
        disconnect(app_.get(), &VarovirIrarozApp::listaParaSalir, qApp, nullptr);
        app_->mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(app_->ventana()));
        QVERIFY(buscar());
        QCOMPARE(buscar()->text(), QStringLiteral("Buscar actualizaciones…"));
    }
    void cleanupTestCase() { app_.reset(); }

    void alertas_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<bool>("conVersion"); // the bundle's Info.json names its version "1.0"
        QTest::addColumn<int>("icono");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        const QByteArray igual =
            "{\"version\":\"1.0\",\"compilacion\":6,\"notas\":\"\",\"url\":\"http://x/y\"}";
        const QString alDia = QStringLiteral("Pelmaro Social está al día");
        const QString sinConexion = QStringLiteral("No se pudo buscar actualizaciones");
        const QString revisa = QStringLiteral("Revisa tu conexión a internet e inténtalo de nuevo.");
        QTest::newRow("same build") << 200 << igual << true << int(QMessageBox::Information) << alDia
                                    << "Tienes la versión más reciente (1.0).";
        QTest::newRow("older build, no version in the bundle")
            << 200 << QByteArray("{\"version\":\"0.9\",\"compilacion\":5,\"notas\":\"\",\"url\":\"u\"}")
            << false << int(QMessageBox::Information) << alDia << "Tienes la versión más reciente ().";
        QTest::newRow("not found") << 404 << igual << true << int(QMessageBox::Warning) << sinConexion
                                   << revisa;
        QTest::newRow("unreadable record") << 200 << QByteArray("{\"version\":\"2\"}") << true
                                           << int(QMessageBox::Warning) << sinConexion << revisa;
    }
    // A check that finds nothing new, or cannot read the record, says so and leaves nothing behind.
    void alertas() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(bool, conVersion);
        QFETCH(int, icono);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        version(conVersion ? std::optional<QString>(QStringLiteral("1.0")) : std::nullopt);
        servidor_.poner(feed(), {estado, cuerpo});
        QCOMPARE(act().estado().caso, Actualizaciones::Caso::nada);
        QVERIFY(comandoOcupado(false));
        buscar()->trigger();
        QCOMPARE(act().estado().caso, Actualizaciones::Caso::buscando);
        QVERIFY(comandoOcupado(true));
        QTRY_VERIFY_WITH_TIMEOUT(aviso(), 30000);
        QMessageBox* a = aviso();
        QCOMPARE(int(a->icon()), icono);
        QCOMPARE(a->text(), titulo);
        QCOMPARE(a->informativeText(), texto);
        QCOMPARE(a->buttons().size(), 1);
        QCOMPARE(a->defaultButton(), a->button(QMessageBox::Ok));
        QCOMPARE(act().estado().caso, Actualizaciones::Caso::nada);
        QVERIFY(comandoOcupado(false));
        a->button(QMessageBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!aviso(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(tarjeta()->isHidden(), 30000);
    }

    // Through a download that fails, the manual offer, a staged build and the restart: the command is
    // disabled exactly while the updater is busy, and a check in `lista` restarts into the staged build.
    void recorrido() {
        QSignalSpy saliendo(app_.get(), &VarovirIrarozApp::listaParaSalir);
        // A newer build whose download stalls.
        ServidorArchivos::Respuesta detenida{200, QByteArray(1000, 'x'), true, 300};
        detenida.retener = true;
        servidor_.poner(QStringLiteral("detenida.tar.gz"), detenida);
        publicar(9, QStringLiteral("detenida.tar.gz"));
        buscar()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(servidor_.pedidos(QStringLiteral("detenida.tar.gz")), 1, 30000);
        QCOMPARE(act().estado().caso, Actualizaciones::Caso::descargando);
        QVERIFY(comandoOcupado(true));
        QVERIFY(!tarjeta()->isHidden()); // the sidebar shows the download
        QVERIFY(tarjeta()->findChild<QWidget*>(QStringLiteral("descargaActualizacion")));

        servidor_.soltar(); // cut: the manual download is offered
        QTRY_COMPARE_WITH_TIMEOUT(act().estado().caso, Actualizaciones::Caso::manual, 30000);
        QVERIFY(comandoOcupado(false));
        QVERIFY(tarjeta()->findChild<QPushButton*>(QStringLiteral("descargarActualizacion")));
        QVERIFY(!aviso()); // the avisoBarra says it; no alert
        // At the foot of the sidebar, directly above the account avisoBarra.
        auto* avisoBarra = qobject_cast<AvisoActualizacion*>(tarjeta());
        QVERIFY(avisoBarra);
        avisoBarra->terminarAnimacion();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto* cuenta = app_->ventana()->findChild<QWidget*>(QStringLiteral("tarjetaUsuario"));
        QVERIFY(cuenta);
        const QRect r(avisoBarra->mapTo(app_->ventana(), QPoint()), avisoBarra->size());
        QVERIFY(r.height() > 0);
        QCOMPARE(r.bottom() + 1, cuenta->mapTo(app_->ventana(), QPoint()).y());
        QVERIFY(tarjeta()->parentWidget()->objectName() == QLatin1String("barraLateral"));
        captura(*tarjeta()->parentWidget(), QStringLiteral("actualizacion-barra-lateral"));

        // A build that verifies, staged by a background check.
        servidor_.poner(QStringLiteral("siete.tar.gz"), {200, archivar(paquete(QStringLiteral("siete"), 7))});
        publicar(7, QStringLiteral("siete.tar.gz"));
        QCOMPARE(esperar(act().revisar(false)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act().estado().caso, Actualizaciones::Caso::lista);
        QVERIFY(comandoOcupado(false));
        QVERIFY(lanzados_.isEmpty());

        // The command in `lista`: no request, the restart at once.
        const int pedidos = servidor_.pedidos(feed());
        buscar()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(act().estado().caso, Actualizaciones::Caso::instalando, 30000);
        QVERIFY(comandoOcupado(true));
        QTRY_COMPARE_WITH_TIMEOUT(saliendo.count(), 1, 30000); // quits the usual way
        QCOMPARE(servidor_.pedidos(feed()), pedidos);
        QCOMPARE(lanzados_.size(), 1);
        QVERIFY(lanzados_.first().argumentos.value(1).contains(QStringLiteral("setsid"))); // and reopens
        QVERIFY(!aviso());
        QCOMPARE(tarjeta()->findChild<QLabel*>(QStringLiteral("textoActualizacion"))->text(),
                 QStringLiteral("Instalando… Pelmaro Social se volverá a abrir."));
    }
};

QTEST_MAIN(PruebaMenu)
#include "PruebaMenu.moc"
