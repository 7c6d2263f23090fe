// Through the real backend of the test fixture: a guide save reaches a second store, and an audit's proposed
// change, applied, leaves its section and its mark in the database.

#include "SocialCore/Identificador.h"
#include "StoreReal.h"

#include <QJsonDocument>

namespace {
std::optional<SeccionGuia> seccion(const Store& s, const QString& id) {
    for (const SeccionGuia& x : s.guia().secciones)
        if (x.id == id)
            return x;
    return std::nullopt;
}
} // namespace

class PruebaGuiaExtremo : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    void initTestCase() {
        if (!bd.leer())
            QFAIL("el backend de prueba no tiene gateway");
    }

    void guiaYAuditoria() {
        try {
            recorrido();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    void recorrido() {
        DosStores d(bd, bd.cuenta(QStringLiteral("guia")));
        StoreReal& uno = d.uno;
        StoreReal& dos = d.dos;
        uno.entrar(d.persona);
        const QString proyecto = uno.crearProyecto(bd, QStringLiteral("Guía"), QStringLiteral("book.closed"));
        dos.entrar(d.persona);
        dos.escuchar();

        // A section saved twice in a row: the second version is the one stored and seen by the other store.
        const auto nueva = uno.store->nuevaSeccion();
        QVERIFY(nueva);
        SeccionGuia s = *nueva;
        s.titulo = QStringLiteral("Tono");
        s.contenido = QStringLiteral("## Voz\n- **cercana**");
        uno.store->guardarSeccion(s);
        QTRY_VERIFY_WITH_TIMEOUT(seccion(*dos.store, s.id) && seccion(*dos.store, s.id)->titulo == s.titulo,
                                 15000);
        QCOMPARE(seccion(*dos.store, s.id).value_or(SeccionGuia{}).contenido, s.contenido);
        QCOMPARE(bd.sql(QStringLiteral("select titulo from guia_secciones where id = '%1'").arg(s.id)),
                 s.titulo);

        // An analysed audit with one proposed change to that section, applied from the first store.
        Auditoria a;
        a.id = Identificador::nuevo();
        a.proyectoID = proyecto;
        a.titulo = QStringLiteral("Febrero de 2026");
        a.estado = Auditoria::Estado::lista;
        a.autorID = d.persona;
        a.creada = QDateTime::currentDateTimeUtc();
        a.resultado =
            ResultadoAuditoria{.resumen = QStringLiteral("Bien"),
                               .cambios_guia = {CambioGuia{.seccion_id = s.id,
                                                           .titulo = QString(),
                                                           .contenido = QStringLiteral("- más cercana"),
                                                           .motivo = QStringLiteral("funcionó")}}};
        uno.store->guardarAuditoria(a);
        // The backend's analysis writes the state and the result (a save of the audit never does); the
        // store has them once their change event has come.
        QTRY_COMPARE_WITH_TIMEOUT(
            bd.sql(QStringLiteral("select count(*) from auditorias where id = '%1'").arg(a.id)),
            QStringLiteral("1"), 15000);
        bd.sql(QStringLiteral("update auditorias set estado = 'lista', resultado = '%1' where id = '%2'")
                   .arg(QString::fromUtf8(QJsonDocument(a.resultado->aJson()).toJson(QJsonDocument::Compact)),
                        a.id));
        const auto conResultado = [&] {
            for (const auto& x : uno.store->guia().auditorias) {
                if (x.id == a.id) {
                    return x.resultado.has_value() && !uno.store->hayEscrituras();
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(conResultado(), 15000);
        uno.store->aplicar(0, a.id);
        QVERIFY(uno.store->aplicando(a.id, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!uno.store->aplicando(a.id, 0), 30000);
        QVERIFY(!uno.store->error());
        QCOMPARE(bd.sql(QStringLiteral("select contenido from guia_secciones where id = '%1'").arg(s.id)),
                 QStringLiteral("- más cercana"));
        QCOMPARE(bd.sql(QStringLiteral("select titulo from guia_secciones where id = '%1'").arg(s.id)),
                 s.titulo);
        QCOMPARE(
            bd.sql(QStringLiteral(
                       "select resultado->'cambios_guia'->0->>'aplicado' from auditorias where id = '%1'")
                       .arg(a.id)),
            QStringLiteral("true"));
        QTRY_VERIFY_WITH_TIMEOUT(seccion(*dos.store, s.id).value_or(SeccionGuia{}).contenido ==
                                     QStringLiteral("- más cercana"),
                                 15000);
    }
};

QTEST_GUILESS_MAIN(PruebaGuiaExtremo)
#include "PruebaGuiaExtremo.moc"
