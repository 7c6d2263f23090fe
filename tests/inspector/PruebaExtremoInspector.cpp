// The inspector's roads through the throwaway backend of the test fixture: what is typed and clicked in the
// panel is stored, and shows in a second store of the same person; the model's review goes through the
// backend's function to the fixture's stand-in model.

#include "Ayudas.h"
#include "SocialUI/inspector/CampoLargo.h"
#include "SocialUI/inspector/Controles.h"
#include "SocialUI/inspector/Conversacion.h"
#include "SocialUI/inspector/Insignia.h"
#include "SocialUI/inspector/RevisionTarjeta.h"
#include "StoreReal.h"

#include <QLabel>
#include <QMenu>

class PruebaExtremoInspector : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    void initTestCase() {
        Simbolos::instalarTema();
        if (!bd.leer())
            QFAIL("el backend de prueba no tiene gateway");
    }

    void edicionesYConversacion() {
        try {
            recorrido();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void revisionDelModelo() {
        try {
            revision();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    QString consulta(const QString& sql) const { return bd.sql(sql); }

    void recorrido() {
        DosStores d(bd, bd.cuenta(QStringLiteral("ana")));
        StoreReal& uno = d.uno;
        StoreReal& dos = d.dos;
        uno.entrar(d.persona);
        uno.crearProyecto(bd, QStringLiteral("Inspector"));
        uno.store->nuevaPublicacion(EstadoPub::revision, std::nullopt);
        Publicacion nueva = *uno.store->nueva();
        nueva.titulo = QStringLiteral("Primera");
        uno.store->crear(nueva);
        const QString id = nueva.id;
        const auto fila = [&](const QString& columnas, const QString& tabla, const QString& donde) {
            return consulta(QStringLiteral("select %1 from %2 where %3").arg(columnas, tabla, donde.arg(id)));
        };
        QTRY_COMPARE_WITH_TIMEOUT(fila("titulo", "publicaciones", "id = '%1'"), "Primera", 30000);

        dos.entrar(d.persona);
        dos.escuchar();

        // Typing in the panel reaches the backend and the second store.
        Panel panel(*uno.store, id);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.w.get()));
        teclear(hijo<TextoCreciente>(panel, "titulo"), " editada");
        teclear(hijo<TextoCreciente>(panel.hijo<CampoLargo>("caption"), "campoLargo"), "Texto de la red");
        QTRY_VERIFY_WITH_TIMEOUT(porId(dos.store->datos().publicaciones, id) &&
                                     porId(dos.store->datos().publicaciones, id)->texto == "Texto de la red",
                                 15000);
        QCOMPARE(porId(dos.store->datos().publicaciones, id)->titulo, QString("Primera editada"));

        // Comment, change request, resolve, delete, approve: each stored.
        panel.elegir(Inspector::Pestana::comentarios);
        auto* conv = panel.hijo<Conversacion>("conversacion");
        teclear(hijo<TextoCreciente>(conv, "textoComentario"), "Hola");
        QTest::keyClick(hijo<TextoCreciente>(conv, "textoComentario"), Qt::Key_Return);
        hijo<Segmentos>(conv, "tipoComentario")->segmento(1)->click();
        teclear(hijo<TextoCreciente>(conv, "textoComentario"), "Cambia el cierre");
        hijo<QPushButton>(conv, "enviarComentario")->click();
        QTRY_COMPARE_WITH_TIMEOUT(fila("string_agg(tipo || ':' || texto, ',' order by tipo)",
                                       "publicacion_comentarios", "publicacion_id = '%1'"),
                                  "cambio:Cambia el cierre,comentario:Hola", 15000);
        // Reloads may reorder the thread (entries made in the same instant): rows are found by their entry.
        const auto filaDe = [&](Comentario::Tipo tipo) -> Conversacion::FilaComentario* {
            asentar();
            for (int i = 0; i < conv->filas(); ++i)
                if (conv->fila(i)->comentario().tipo == tipo)
                    return conv->fila(i);
            return nullptr;
        };
        QCOMPARE(conv->filas(), 2);
        hijo<QPushButton>(filaDe(Comentario::Tipo::cambio), "resolver")->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            fila("resuelto", "publicacion_comentarios", "publicacion_id = '%1' and tipo = 'cambio'"), "t",
            15000);
        // The menu belongs to its row, which goes once the entry is gone.
        QMenu* menu = filaDe(Comentario::Tipo::comentario)->menuContextual();
        menu->actions().first()->trigger();
        delete menu;
        QTRY_COMPARE_WITH_TIMEOUT(
            fila("count(*)", "publicacion_comentarios", "publicacion_id = '%1' and tipo = 'comentario'"), "0",
            15000);
        hijo<QPushButton>(conv, "aprobar")->click();
        QTRY_COMPARE_WITH_TIMEOUT(fila("estado", "publicaciones", "id = '%1'"), "aprobado", 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            fila("texto", "publicacion_comentarios", "publicacion_id = '%1' and tipo = 'aprobado'"),
            "Aprobado", 15000);
        QTRY_COMPARE_WITH_TIMEOUT(dos.store->comentarios(id).size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!uno.store->hayEscrituras() && !dos.store->hayEscrituras(), 30000);
        QVERIFY(!uno.store->error());
    }

    void revision() {
        auto cuenta = bd.cuenta(QStringLiteral("rita"));
        StoreReal uno(std::move(cuenta.servidor));
        uno.entrar(cuenta.id);
        const QString proyecto =
            uno.crearProyecto(bd, QStringLiteral("Revisiones"), QStringLiteral("star"), ColorProyecto::verde);
        esperar(uno.servidor->configurarClaude(proyecto, bd.claveModelo(), false, std::nullopt));
        uno.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion nueva = *uno.store->nueva();
        nueva.titulo = QStringLiteral("Para revisar");
        nueva.pedido = QStringLiteral("Un reel del taller");
        uno.store->crear(nueva);
        const QString id = nueva.id;
        const auto columna = [&](const QString& expresion) {
            return consulta(
                QStringLiteral("select %1 from publicaciones where id = '%2'").arg(expresion, id));
        };
        QTRY_COMPARE_WITH_TIMEOUT(columna("titulo"), "Para revisar", 30000);

        Panel panel(*uno.store, id);
        panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(panel.w.get()));
        panel.elegir(Inspector::Pestana::idea);
        auto* rev = panel.hijo<RevisionTarjeta>("revisionTarjeta");
        // The shown summary: a review that comes back rebuilds the section, and the one it replaced stays
        // hidden until it is deleted.
        const auto resumen = [&]() -> QString {
            for (auto* l : rev->findChildren<QLabel*>("resumenRevision"))
                if (l->isVisible())
                    return l->text();
            return QString();
        };
        hijo<QPushButton>(rev, "revisar")->click();
        QCOMPARE(uno.store->pensando(), QSet<QString>{id});
        QTRY_COMPARE_WITH_TIMEOUT(resumen(), QStringLiteral("Buen gancho, texto largo."), 30000);
        QVERIFY(uno.store->pensando().isEmpty());
        QCOMPARE(rev->findChild<Insignia*>("veredicto")->texto(),
                 RevisionTarjeta::veredicto("ajustar").texto);
        QCOMPARE(hijo<QPushButton>(rev, "revisar")->text(), RevisionTarjeta::tituloBoton(true));
        QVERIFY(!uno.store->error());
        QCOMPARE(columna("revision_claude->>'resumen'"), QStringLiteral("Buen gancho, texto largo."));
        QCOMPARE(columna("revision_claude->>'veredicto'"), QStringLiteral("ajustar"));

        // The marker typed into the request is still only in the card's waiting save when the review is
        // asked for: the model sees it only because that save goes first.
        teclear(hijo<TextoCreciente>(panel.hijo<CampoLargo>("pedido"), "campoLargo"), " #error");
        hijo<QPushButton>(rev, "revisar")->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            uno.store->error(),
            std::optional<QString>(QStringLiteral("Claude no respondió. Intenta de nuevo.")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(uno.store->pensando().isEmpty(), 30000);
        QCOMPARE(columna("pedido"), QStringLiteral("Un reel del taller #error"));
        // The earlier review stays, on screen and stored.
        QTRY_COMPARE(resumen(), QStringLiteral("Buen gancho, texto largo."));
        QVERIFY(hijo<QPushButton>(rev, "revisar")->isEnabled());
        QCOMPARE(columna("revision_claude->>'resumen'"), QStringLiteral("Buen gancho, texto largo."));
    }
};

QTEST_MAIN(PruebaExtremoInspector)
#include "PruebaExtremoInspector.moc"
