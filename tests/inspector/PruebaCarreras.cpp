#include "Ayudas.h"
#include "Banco.h"
#include "ServidorFalso.h"
#include "SocialData/ErrorSocial.h"
#include "SocialUI/inspector/CampoLargo.h"
#include "SocialUI/inspector/Laminas.h"
#include "SocialUI/inspector/RevisionTarjeta.h"

#include <QPushButton>

// Keystrokes against saves, reloads and a review, on the fake backend and the virtual clock: no character is
// lost in the editor or in the store, and a run of keys ends in one save with all of them.
class PruebaCarreras : public QObject {
    Q_OBJECT

    static Publicacion enStore(const Banco& b, const QString& id) {
        for (const auto& p : b.store->datos().publicaciones)
            if (p.id == id)
                return p;
        return {};
    }

private slots:
    void initTestCase() { Simbolos::instalarTema(); }

    void teclasYRecargas_data() {
        QTest::addColumn<bool>("enVuelo");
        QTest::newRow("guardado en espera") << false;
        QTest::newRow("guardado en vuelo") << true;
    }
    void teclasYRecargas() {
        QFETCH(bool, enVuelo);
        Banco b;
        DatosSocial d = datosBase();
        d.publicaciones[0].estado = EstadoPub::revision;
        b.entrar(d);
        Panel panel(*b.store, "a");
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.w.get()));
        QCOMPARE(panel->pestanaMostrada(), Inspector::Pestana::texto);
        TextoCreciente* caption = hijo<TextoCreciente>(panel.hijo<CampoLargo>("caption"), "campoLargo");

        teclear(caption, "abc");
        if (enVuelo) {
            b.reloj.avanzar(600ms);
            QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        }
        // Another member's change: the reload brings the backend's older card.
        b.servidor.cambio();
        b.reloj.avanzar(350ms);
        b.completarCarga(d);
        asentar();
        QCOMPARE(caption->texto(), QString("abc"));
        teclear(caption, "def");
        asentar();
        QCOMPARE(caption->texto(), QString("abcdef"));
        QCOMPARE(enStore(b, "a").texto, QString("abcdef"));
        QCOMPARE(caption->textCursor().position(), 6);
        if (enVuelo) {
            QCOMPARE(b.servidor.argumento<Publicacion>("guardar").texto, QString("abc"));
            QVERIFY(b.servidor.completar("guardar"));
        }
        QCOMPARE(b.servidor.pendientesDe("guardar"), 0);
        b.reloj.avanzar(600ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").texto, QString("abcdef"));
    }

    // A reload renews the slides' ids: the row being typed in stays, and so does the focus.
    void focoEnLaminaTrasRecarga() {
        Banco b;
        DatosSocial d = datosBase();
        d.publicaciones[0].estado = EstadoPub::revision;
        d.publicaciones[0].laminas = {Lamina("uno"), Lamina("dos"), Lamina("tres")};
        b.entrar(d);
        Panel panel(*b.store, "a");
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.w.get()));
        auto* laminas = panel.hijo<Laminas>("laminas");
        TextoCreciente* segunda = laminas->campoFila(1);
        const QString antes = enStore(b, "a").laminas[1].id;
        teclear(segunda, "s");
        b.reloj.avanzar(600ms);
        QVERIFY(b.servidor.completar("guardar"));
        d.publicaciones[0].laminas = {Lamina("uno"), Lamina("doss"), Lamina("tres")};
        b.servidor.cambio();
        b.reloj.avanzar(350ms);
        b.completarCarga(d);
        asentar();
        QVERIFY(enStore(b, "a").laminas[1].id != antes);
        QCOMPARE(laminas->campoFila(1), segunda);
        QCOMPARE(QApplication::focusWidget(), segunda);
        teclear(segunda, "!");
        QCOMPARE(enStore(b, "a").laminas[1].texto, QString("doss!"));
        QCOMPARE(segunda->texto(), QString("doss!"));
    }

    // "Revisar" pressed right after typing: the review is asked for only once the typed request is saved; a
    // failed review keeps the card's previous one and shows the function's text.
    void revisionTrasTeclear() {
        Banco b;
        DatosSocial d = datosBase();
        d.publicaciones[0].revisionClaude = RevisionClaude{.veredicto = "lista", .resumen = "Anterior"};
        b.entrar(d);
        Panel panel(*b.store, "a");
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.w.get()));
        teclear(hijo<TextoCreciente>(panel.hijo<CampoLargo>("pedido"), "campoLargo"), "#error");
        auto* rev = panel.hijo<RevisionTarjeta>("revisionTarjeta");
        hijo<QPushButton>(rev, "revisar")->click();
        QCOMPARE(b.servidor.pendientesDe("revisarConClaude"), 0);
        QCOMPARE(b.servidor.argumento<Publicacion>("guardar").pedido, QString("#error"));
        QVERIFY(b.servidor.completar("guardar"));
        QCOMPARE(b.servidor.pendientesDe("revisarConClaude"), 1);
        asentar();
        QVERIFY(!hijo<QPushButton>(rev, "revisar")->isEnabled() &&
                hijo<QWidget>(rev, "revisando")->isVisible());
        QVERIFY(b.servidor.fallar("revisarConClaude", ErrorSocial("Claude no respondió. Intenta de nuevo.")));
        asentar();
        QCOMPARE(b.store->error(), std::optional<QString>("Claude no respondió. Intenta de nuevo."));
        QCOMPARE(enStore(b, "a").revisionClaude->resumen, QString("Anterior"));
        QVERIFY(hijo<QPushButton>(rev, "revisar")->isEnabled() &&
                !hijo<QWidget>(rev, "revisando")->isVisible());
        QCOMPARE(hijo<QPushButton>(rev, "revisar")->text(), QString("Revisar otra vez"));
    }
};

QTEST_MAIN(PruebaCarreras)
#include "PruebaCarreras.moc"
