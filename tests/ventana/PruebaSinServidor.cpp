// The backend away under the window, on the real backend of the test fixture (a gateway of the test's own is
// stopped and started again): signing out asks before it leaves an edit unsent, and what the person types
// while a save fails stays in the field they type in. Every check reads the database.

#include "Capturas.h"
#include "GatewayPropio.h"
#include "Hijo.h"
#include "SocialUI/inspector/CampoLargo.h"
#include "SocialUI/inspector/TextoCreciente.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/VistaRaiz.h"
#include "app/VarovirIrarozApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {
QStringList avisos;
QtMessageHandler anterior = nullptr;
void guardarAviso(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
    if (tipo == QtWarningMsg) {
        avisos.append(texto);
    }
    anterior(tipo, contexto, texto);
}

// The application over a gateway of the test's own, signed in as a new person with one project and one card.
struct EnMarcha {
    GatewayPropio gateway;
    BackendDePrueba::Cuenta cuenta;
    std::unique_ptr<VarovirIrarozApp> app;
    QString tarjeta;

    explicit EnMarcha(const BackendDePrueba& bd) : gateway(bd) {}

    void arrancar(const BackendDePrueba& bd) {
        QVERIFY(gateway.arrancar());
        cuenta = bd.cuenta(QStringLiteral("ana"));
        app = std::make_unique<VarovirIrarozApp>(QStringList{QStringLiteral("pelmaro-social")},
                                                 gateway.cliente(cuenta.memoria));
        app->ventana()->resize(1000, 640);
        app->mostrar();
        QVERIFY(QTest::qWaitForWindowActive(app->ventana()));
        Store& s = store();
        QTRY_COMPARE_WITH_TIMEOUT(s.fase(), Store::Fase::sinProyectos, 30000);
        s.crearProyecto(QStringLiteral("Sin servidor"), QStringLiteral("star"), ColorProyecto::verde);
        // The project's row first: the card's row needs it.
        QTRY_VERIFY_WITH_TIMEOUT(!s.hayEscrituras(), 30000);
        s.nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion p = *s.nueva();
        p.titulo = QStringLiteral("Receta");
        p.pedido = QStringLiteral("Antes");
        // As the new-card sheet does: the card is made and the sheet goes.
        s.crear(p);
        s.setNueva(std::nullopt);
        tarjeta = p.id;
        QTRY_VERIFY_WITH_TIMEOUT(!s.hayEscrituras() && s.escuchando(), 30000);
        QCOMPARE(pedido(bd), QStringLiteral("Antes"));
    }

    Store& store() const { return app->store(); }
    QString pedido(const BackendDePrueba& bd) const {
        return bd.sql(QStringLiteral("select pedido from publicaciones where id = '%1'").arg(tarjeta));
    }
    void editarPedido(const QString& texto) {
        for (Publicacion p : store().datos().publicaciones) {
            if (p.id == tarjeta) {
                p.pedido = texto;
                store().editar(p);
            }
        }
    }
};
} // namespace

class PruebaSinServidor : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes;
    BackendDePrueba bd;

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
        if (!bd.leer()) {
            QFAIL("el backend de prueba no tiene gateway");
        }
        qputenv("PELMARO_CLAVE_PUBLICA", bd.clave().toUtf8());
        anterior = qInstallMessageHandler(guardarAviso);
    }

    // Signing out with an edit the backend has not taken asks the question quitting asks, naming the card.
    // Going on logs the card and the field and sends nothing later; waiting signs out by itself once the
    // edit is stored.
    void cerrarSesionPregunta_data() {
        QTest::addColumn<bool>("sinGuardar");
        QTest::newRow("sign out without saving") << true;
        QTest::newRow("the edit gets through while asked") << false;
    }

    void cerrarSesionPregunta() {
        QFETCH(bool, sinGuardar);
        EnMarcha m(bd);
        m.arrancar(bd);
        if (QTest::currentTestFailed()) {
            return;
        }
        Store& store = m.store();
        m.gateway.parar();
        m.editarPedido(QStringLiteral("Después"));
        avisos.clear();

        auto* menu = hijo<QMenu>(m.app->ventana(), QStringLiteral("menuCuenta"));
        emit menu->aboutToShow();
        hijo<QAction>(menu, QStringLiteral("menuCerrarSesion"))->trigger();
        QMessageBox* pregunta = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (pregunta = m.app->ventana()->findChild<QMessageBox*>(QStringLiteral("cierreSinGuardar"))),
            30000);
        QVERIFY(pregunta->isVisible());
        QVERIFY2(pregunta->informativeText().contains(QStringLiteral("«Receta»")),
                 qPrintable(pregunta->informativeText()));
        QCOMPARE(store.fase(), Store::Fase::lista);

        if (sinGuardar) {
            hijo<QPushButton>(pregunta, QStringLiteral("cerrarSinGuardar"))->click();
            QTRY_COMPARE_WITH_TIMEOUT(store.fase(), Store::Fase::acceso, 30000);
            const QString linea =
                QStringLiteral("Cambio sin enviar: publicaciones %1 (pedido)").arg(m.tarjeta);
            QVERIFY2(avisos.contains(linea), qPrintable(avisos.join(u'\n')));
            QVERIFY(!store.hayEscrituras());
            QVERIFY(m.gateway.arrancar());
            QCOMPARE(m.pedido(bd), QStringLiteral("Antes"));
        } else {
            QVERIFY(m.gateway.arrancar());
            QTRY_COMPARE_WITH_TIMEOUT(store.fase(), Store::Fase::acceso, 60000);
            QCOMPARE(m.pedido(bd), QStringLiteral("Después"));
            QVERIFY2(avisos.filter(QStringLiteral("Cambio sin enviar")).isEmpty(),
                     qPrintable(avisos.join(u'\n')));
        }
    }

    // The first save fails mid-typing: no alert opens, the keys typed next reach the field the person is in,
    // a band across the window says the changes will be sent, and once the backend is back it goes away and
    // the database holds every key.
    void teclearMientrasFallaElGuardado() {
        EnMarcha m(bd);
        m.arrancar(bd);
        if (QTest::currentTestFailed()) {
            return;
        }
        Store& store = m.store();
        VistaRaiz* raiz = m.app->raiz();
        store.setSeleccion(m.tarjeta);
        QTRY_VERIFY(m.app->ventana()->findChild<CampoLargo*>(QStringLiteral("pedido")));
        auto* campo = hijo<TextoCreciente>(hijo<CampoLargo>(m.app->ventana(), QStringLiteral("pedido")),
                                           QStringLiteral("campoLargo"));
        campo->setFocus();
        campo->moveCursor(QTextCursor::End);
        QTRY_COMPARE(QApplication::focusWidget(), campo);

        m.gateway.parar();
        QTest::keyClicks(campo, QStringLiteral(" y"));
        // The save goes out 0.6 s after the last key and fails.
        QTRY_VERIFY_WITH_TIMEOUT(raiz->alerta() || raiz->avisoSinConexion()->isVisible(), 30000);
        // The person goes on typing wherever the keyboard is.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" luego"));
        QCOMPARE(QApplication::focusWidget(), campo);
        QCOMPARE(campo->toPlainText(), QStringLiteral("Antes y luego"));
        QVERIFY(!raiz->alerta());
        QCOMPARE(store.error(), std::nullopt);
        QLabel* aviso = raiz->avisoSinConexion();
        QCOMPARE(aviso->text(), VistaRaiz::textoSinConexion(true));
        QVERIFY(aviso->text().contains(QStringLiteral("se enviarán")));
        QCOMPARE(aviso->focusPolicy(), Qt::NoFocus);

        // At the smallest window: the band spans it, its text is whole, and it is drawn on its own tint.
        Capturas::guardar(*m.app->ventana(), QStringLiteral("sin-conexion-1000x640"));
        QCOMPARE(raiz->size(), QSize(1000, 640));
        QCOMPARE(aviso->width(), raiz->width());
        QVERIFY(aviso->height() >= aviso->heightForWidth(aviso->width()));
        const QImage ventana = m.app->ventana()->grab().toImage();
        const QColor tinte = ventana.pixelColor(aviso->mapTo(m.app->ventana(), QPoint(2, 2)));
        const QColor fondo = raiz->palette().color(QPalette::Window);
        QVERIFY2(tinte != fondo && tinte.red() > tinte.blue(), qPrintable(tinte.name()));

        QVERIFY(m.gateway.arrancar());
        QTRY_COMPARE_WITH_TIMEOUT(m.pedido(bd), QStringLiteral("Antes y luego"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!aviso->isVisible(), 30000);
        QCOMPARE(campo->toPlainText(), QStringLiteral("Antes y luego"));
        QVERIFY(!raiz->alerta());
    }
};

QTEST_MAIN(PruebaSinServidor)
#include "PruebaSinServidor.moc"
