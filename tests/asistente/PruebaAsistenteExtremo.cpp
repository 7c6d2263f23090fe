// The ideas conversation and the audits on real widgets, over the throwaway backend of the test fixture
// whose model function talks to the fixture's stand-in model.

#include "Escenario.h"
#include "Hijo.h"
#include "SocialUI/asistente/Auditorias.h"
#include "SocialUI/asistente/DetalleAuditoria.h"
#include "SocialUI/asistente/Ideas.h"
#include "SocialUI/asistente/NuevaAuditoria.h"
#include "SocialUI/asistente/TarjetaIdea.h"
#include "StoreReal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

namespace {
const QString sinRespuesta = QStringLiteral("Claude no respondió. Intenta de nuevo.");

// A signed-in store on a new project of its own whose model key is the fixture's.
struct ProyectoConModelo {
    StoreReal real;
    QString proyecto;

    ProyectoConModelo(const BackendDePrueba& bd, BackendDePrueba::Cuenta cuenta)
        : real(std::move(cuenta.servidor)) {
        real.entrar(cuenta.id);
        proyecto = real.crearProyecto(bd, QStringLiteral("Asistente"));
        esperar(real.servidor->configurarClaude(proyecto, bd.claveModelo(), false, std::nullopt));
    }
    Store& store() const { return *real.store; }
};
} // namespace

class PruebaAsistenteExtremo : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

    QString consulta(const QString& sql, const QString& id) const { return bd.sql(sql.arg(id)); }

private slots:
    void initTestCase() {
        Simbolos::instalarTema();
        if (!bd.leer())
            QFAIL("el backend de prueba no tiene gateway");
    }

    void ideas() {
        try {
            conversacion();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void auditorias() {
        try {
            analisis();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    void conversacion() {
        ProyectoConModelo p(bd, bd.cuenta(QStringLiteral("ideas")));
        Store& store = p.store();
        const QString contar = QStringLiteral("select count(*) from ideas_mensajes where proyecto_id = '%1'");
        // With the listener joined, the change events of the stored messages land while the answer is on its
        // way or just after: whatever brings them, the question is in the list once, checked at every change.
        QTRY_VERIFY_WITH_TIMEOUT(store.escuchando(), 30000);
        const QString pregunta = QStringLiteral("Ideas para reels");
        const auto veces = [&](const QString& texto) {
            const QList<MensajeIdea> mensajes = store.mensajesDelProyecto();
            return std::count_if(mensajes.begin(), mensajes.end(),
                                 [&](const MensajeIdea& m) { return m.texto == texto; });
        };
        QStringList dobles;
        QObject guardia;
        connect(&store, &Store::guiaCambiada, &guardia, [&] {
            if (veces(pregunta) > 1)
                dobles << QStringLiteral("%1 mensajes").arg(store.mensajesDelProyecto().size());
        });
        Ideas v(store);
        v.resize(1000, 700);
        v.show();
        asentar();

        // The question shows at once; the answer brings its idea cards, and both are stored, the question
        // under the id it showed with.
        v.setTexto(pregunta);
        QTest::keyClick(hijo<QPlainTextEdit>(&v, "campoIdeas"), Qt::Key_Return);
        QCOMPARE(v.texto(), QString());
        QCOMPARE(store.mensajesDelProyecto().size(), 1);
        const QString idPregunta = store.mensajesDelProyecto().first().id;
        QTRY_COMPARE_WITH_TIMEOUT(v.findChildren<TarjetaIdea*>("tarjetaIdea").size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!v.pensando(), 30000);
        QVERIFY(!store.error());
        QStringList titulos;
        for (const TarjetaIdea* t : v.findChildren<TarjetaIdea*>("tarjetaIdea"))
            titulos << t->findChild<QLabel*>("tituloIdea")->text();
        titulos.sort();
        QCOMPARE(titulos, (QStringList{"Idea 1", "Idea 2"}));
        const auto mostrados = [&] {
            QStringList ids;
            for (const MensajeIdea& m : store.mensajesDelProyecto())
                ids << (v.fila(m.id) ? m.id : QStringLiteral("sin fila"));
            return ids;
        };
        // Both messages have their rows once the view has refreshed after the answer.
        QTRY_VERIFY_WITH_TIMEOUT(mostrados().size() == 2 && !mostrados().contains(QStringLiteral("sin fila")),
                                 15000);
        const QStringList guardados = mostrados();
        QCOMPARE(consulta(contar, p.proyecto), QStringLiteral("2"));
        QCOMPARE(consulta(QStringLiteral("select id from ideas_mensajes where proyecto_id = '%1' and "
                                         "autor_id is not null"),
                          p.proyecto),
                 idPregunta);
        QVERIFY(guardados.contains(idPregunta));
        capturar(&v, "ideas-extremo");

        // A failing model: the sent message goes, the function's sentence is the error, nothing is stored.
        v.setTexto(QStringLiteral("Más ideas #error"));
        QTest::keyClick(hijo<QPlainTextEdit>(&v, "campoIdeas"), Qt::Key_Return);
        QCOMPARE(store.mensajesDelProyecto().size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(store.error(), std::optional<QString>(sinRespuesta), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!v.pensando(), 30000);
        asentar();
        QCOMPARE(mostrados(), guardados);
        QCOMPARE(v.filasHechas(), 2);
        QCOMPARE(consulta(contar, p.proyecto), QStringLiteral("2"));

        // Events arrive in the order of their commits: once a later message's event has landed, those of the
        // stored question and answer have too.
        consulta(QStringLiteral("insert into ideas_mensajes (proyecto_id, texto) values ('%1', 'Marca')"),
                 p.proyecto);
        QTRY_COMPARE_WITH_TIMEOUT(veces(QStringLiteral("Marca")), 1, 30000);
        QCOMPARE(veces(pregunta), 1);
        QCOMPARE(dobles, QStringList());
    }

    void analisis() {
        ProyectoConModelo p(bd, bd.cuenta(QStringLiteral("auditoria")));
        Store& store = p.store();
        QTRY_VERIFY_WITH_TIMEOUT(store.escuchando(), 30000);
        Auditorias v(store);
        v.resize(1100, 760);
        v.show();
        asentar();
        const auto estado = [&](const QString& id) {
            return consulta(QStringLiteral("select estado from auditorias where id = '%1'"), id);
        };
        const auto nueva = [&](const QString& datos) {
            v.nuevaAuditoria();
            hijo<QPlainTextEdit>(v.hoja(), "datosAuditoria")->setPlainText(datos);
            const QString id = v.hoja()->borrador().id;
            v.hoja()->findChild<QPushButton*>("guardarYAnalizar")->click();
            return id;
        };

        // Saved and analysed: marked at once, the result comes back through the change events only.
        const QString id = nueva(QStringLiteral("Seguidores: 1200\nAlcance: 8000"));
        QCOMPARE(store.auditoriasDelProyecto().size(), 1);
        QCOMPARE(store.auditoriasDelProyecto()[0].estado, Auditoria::Estado::analizando);
        v.refrescar();
        QCOMPARE(v.elegida(), std::optional<QString>(id));
        QCOMPARE(v.fila(id)->findChild<QLabel*>("marcaFila")->text(), QStringLiteral("Analizando…"));
        QTRY_VERIFY_WITH_TIMEOUT(v.detalle() && v.detalle()->findChild<QLabel*>("resumen") &&
                                     v.detalle()->findChild<QLabel*>("resumen")->text() == "Buen mes.",
                                 15000);
        QCOMPARE(estado(id), QStringLiteral("lista"));
        QCOMPARE(consulta(QStringLiteral("select datos from auditorias where id = '%1'"), id),
                 QStringLiteral("Seguidores: 1200\nAlcance: 8000"));
        QTRY_VERIFY_WITH_TIMEOUT(v.fila(id)->findChild<QLabel*>("marcaFila")->text() != "Analizando…", 30000);
        QVERIFY(v.detalle()->findChild<QPushButton*>("volverAAnalizar"));
        QVERIFY(!store.error());
        capturar(&v, "auditorias-extremo");

        // A failing model leaves the audit in error with the function's sentence, shown once: in the audit,
        // not again in the alert.
        const QString mala = nueva(QStringLiteral("Seguidores: #error"));
        QTRY_VERIFY_WITH_TIMEOUT(v.detalle() && v.detalle()->findChild<QLabel*>("errorAuditoria") &&
                                     v.detalle()->findChild<QLabel*>("errorAuditoria")->text() ==
                                         sinRespuesta,
                                 15000);
        QCOMPARE(store.error(), std::nullopt);
        QCOMPARE(v.elegida(), std::optional<QString>(mala));
        QCOMPARE(estado(mala), QStringLiteral("error"));
        QVERIFY(v.detalle()->findChild<QPushButton*>("reintentar"));
        QCOMPARE(estado(id), QStringLiteral("lista"));
    }
};

QTEST_MAIN(PruebaAsistenteExtremo)
#include "PruebaAsistenteExtremo.moc"
