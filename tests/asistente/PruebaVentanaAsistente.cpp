#include "Escenario.h"
#include "SocialUI/asistente/Auditorias.h"
#include "SocialUI/asistente/Guia.h"
#include "SocialUI/asistente/Ideas.h"
#include "SocialUI/ventana/MenuSecciones.h"
#include "SocialUI/ventana/Principal.h"

#include <QToolButton>

// The three screens in the window: each replaces the detail, and the conversation's menu sits in the toolbar
// only while the conversation is shown and has messages.
class PruebaVentanaAsistente : public QObject {
    Q_OBJECT

    // Each picture shows the switcher's pill come to rest on the current place.
    static void capturarEnReposo(Principal& p, const QString& nombre) {
        capturar(&p, nombre);
        auto* menu = p.findChild<MenuSecciones*>();
        QVERIFY(menu);
        QCOMPARE(menu->pastilla(), QRectF(menu->boton(menu->actual())->geometry()));
    }

private slots:
    void initTestCase() { Simbolos::instalarTema(); }

    void pantallasYMenu() {
        Escenario e;
        Principal p(*e.store);
        p.resize(1360, 840);
        p.show();
        e.store->setPantalla(Pantalla::ideas);
        asentar();
        QVERIFY(qobject_cast<Ideas*>(p.vistaDetalle()));
        auto* barra = p.findChild<QWidget*>("barraHerramientas");
        QToolButton* menu = barra->findChild<QToolButton*>("menuIdeas");
        QVERIFY(menu);
        QCOMPARE(menu->isVisibleTo(barra), !e.store->mensajesDelProyecto().isEmpty());
        e.store->borrarConversacionIdeas();
        asentar();
        QVERIFY(!menu->isVisibleTo(barra));
        e.store->pedirIdeas(QStringLiteral("Necesitamos 3 ideas para la próxima semana"));
        asentar();
        QVERIFY(menu->isVisibleTo(barra));
        e.reloj.avanzar(std::chrono::seconds(1));
        asentar();
        capturarEnReposo(p, "ventana-ideas");

        e.store->setPantalla(Pantalla::guia);
        asentar();
        QVERIFY(qobject_cast<Guia*>(p.vistaDetalle()));
        QTRY_VERIFY(!barra->findChild<QToolButton*>("menuIdeas"));
        capturarEnReposo(p, "ventana-guia");

        e.store->setPantalla(Pantalla::auditorias);
        asentar();
        QVERIFY(qobject_cast<Auditorias*>(p.vistaDetalle()));
        capturarEnReposo(p, "ventana-auditorias");
    }
};

QTEST_MAIN(PruebaVentanaAsistente)
#include "PruebaVentanaAsistente.moc"
