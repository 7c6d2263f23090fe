/*
 * Decodes reviews, proposed ideas, audit results and guide changes from JSON and checks that a bad
 * key is reported by its path and that a good value survives encoding and decoding. Builder
 * functions return complete objects, nested where the types nest, and `sin` and `con` derive the
 * variants by dropping or setting one key. The strict table sends each case through a template
 * helper chosen by a type name. The remaining tests look at optional fields, and at equality and
 * hashing of the records that hold these values.
 */
#include "SocialCore/Auditoria.h"
#include "SocialCore/IdeaPropuesta.h"
#include "SocialCore/MensajeIdea.h"
#include "SocialCore/ResultadoAuditoria.h"
#include "SocialCore/RevisionClaude.h"
#include "SocialCore/SeccionGuia.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {
QJsonObject propuesta() {
    return {{"titulo", "T"},
            {"formato", "reel"},
            {"pilar", "P"},
            {"pedido", "Pe"},
            {"primeras_lineas", QJsonArray{"a", "b"}},
            {"laminas", QJsonArray{"l1"}},
            {"texto", "tx"}};
}
QJsonObject revision() {
    return {{"veredicto", "ajustar"},  {"resumen", "R"},           {"aciertos", QJsonArray{"bien"}},
            {"ajustes", QJsonArray{}}, {"propuesta", propuesta()}, {"fecha", "2024-05-01"}};
}
QJsonObject idea() {
    // The format "podcast" is there for the row that expects an unknown format to be accepted.
    return {{"titulo", "T"},
            {"formato", "podcast"},
            {"pilar", "P"},
            {"pedido", "Pe"},
            {"primeras_lineas", QJsonArray{"a"}},
            {"porque", "x"}};
}
QJsonObject cambio() {
    return {{"titulo", "T"}, {"contenido", "# C"}, {"motivo", "M"}};
}
QJsonObject resultado() {
    return {{"resumen", "R"},
            {"funciono", QJsonArray{"a"}},
            {"no_funciono", QJsonArray{}},
            {"recomendaciones", QJsonArray{"r"}},
            {"cambios_guia", QJsonArray{cambio()}}};
}

// The object comes in by value, so the removal touches a copy. Removing an absent key changes
// nothing, so a mistyped name would leave the case valid.
QJsonObject sin(QJsonObject o, const QString& clave) {
    o.remove(clave);
    return o;
}
// Passing {} as the value gives a JSON null, which keeps the key present; that differs from `sin`,
// which leaves it absent.
QJsonObject con(QJsonObject o, const QString& clave, const QJsonValue& v) {
    o.insert(clave, v);
    return o;
}

// Decodes as `T`; on success, checks that the encoded form decodes to an equal value.
template <typename T> void decodificar(const QJsonValue& v) {
    const T t = T::desdeJson(v, {});
    // The test doesn't catch std::logic_error, so a lossy round trip ends as an unexpected
    // exception instead of passing for a decoding failure.
    if (!(T::desdeJson(t.aJson(), {}) == t))
        throw std::logic_error("la ida y vuelta cambió el valor");
}
} // namespace

class PruebaRespuestas : public QObject {
    Q_OBJECT

private slots:
    // Strict decoding: the path of the first offending key, or "" when the value decodes.
    void decodificacionEstricta_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QString>("fallaEn");
        QTest::newRow("revisión completa") << "revision" << QJsonValue(revision()) << "";
        QTest::newRow("revisión sin fecha") << "revision" << QJsonValue(sin(revision(), "fecha")) << "";
        QTest::newRow("revisión con fecha null")
            << "revision" << QJsonValue(con(revision(), "fecha", {})) << "";
        QTest::newRow("revisión con fecha numérica")
            << "revision" << QJsonValue(con(revision(), "fecha", 3)) << "fecha";
        QTest::newRow("revisión con clave propia")
            << "revision" << QJsonValue(con(revision(), "nota", 9)) << "";
        QTest::newRow("revisión sin propuesta")
            << "revision" << QJsonValue(sin(revision(), "propuesta")) << "propuesta";
        QTest::newRow("revisión con propuesta null")
            << "revision" << QJsonValue(con(revision(), "propuesta", {})) << "propuesta";
        QTest::newRow("propuesta sin láminas")
            << "revision" << QJsonValue(con(revision(), "propuesta", sin(propuesta(), "laminas")))
            << "propuesta.laminas";
        QTest::newRow("primeras líneas como un solo texto")
            << "revision"
            << QJsonValue(con(revision(), "propuesta", con(propuesta(), "primeras_lineas", "a")))
            << "propuesta.primeras_lineas";
        // Paths join keys with dots and give list positions from zero, so the second slide is
        // propuesta.laminas[1].
        QTest::newRow("lámina null dentro de la lista")
            << "revision"
            << QJsonValue(
                   con(revision(), "propuesta", con(propuesta(), "laminas", QJsonArray{"a", QJsonValue()})))
            << "propuesta.laminas[1]";
        QTest::newRow("aciertos vacío no es ausente")
            << "revision" << QJsonValue(sin(revision(), "aciertos")) << "aciertos";
        QTest::newRow("veredicto numérico")
            << "revision" << QJsonValue(con(revision(), "veredicto", 1)) << "veredicto";
        // The failure is at the root, whose path is empty; an empty `fallaEn` therefore means
        // success only when the JSON is an object.
        QTest::newRow("revisión que no es objeto") << "revision" << QJsonValue(QJsonArray{}) << "";
        QTest::newRow("idea con formato desconocido") << "idea" << QJsonValue(idea()) << "";
        QTest::newRow("idea sin porque") << "idea" << QJsonValue(sin(idea(), "porque")) << "porque";
        QTest::newRow("resultado con cambios vacíos")
            << "resultado" << QJsonValue(con(resultado(), "cambios_guia", QJsonArray{})) << "";
        QTest::newRow("resultado sin cambios")
            << "resultado" << QJsonValue(sin(resultado(), "cambios_guia")) << "cambios_guia";
        // One faulty change rejects the whole result, and the good first change puts the bad one
        // at index 1.
        QTest::newRow("cambio sin título hace fallar el resultado")
            << "resultado"
            << QJsonValue(con(resultado(), "cambios_guia", QJsonArray{cambio(), sin(cambio(), "titulo")}))
            << "cambios_guia[1].titulo";
        QTest::newRow("cambio nuevo, sin sección") << "cambio" << QJsonValue(cambio()) << "";
        QTest::newRow("cambio con sección")
            << "cambio" << QJsonValue(con(cambio(), "seccion_id", "s1")) << "";
        // Absent, null and false are all accepted for `aplicado`, but the number 1 isn't read as
        // true.
        QTest::newRow("aplicado false") << "cambio" << QJsonValue(con(cambio(), "aplicado", false)) << "";
        QTest::newRow("aplicado null") << "cambio" << QJsonValue(con(cambio(), "aplicado", {})) << "";
        QTest::newRow("aplicado 1") << "cambio" << QJsonValue(con(cambio(), "aplicado", 1)) << "aplicado";
        QTest::newRow("sección numérica")
            << "cambio" << QJsonValue(con(cambio(), "seccion_id", 4)) << "seccion_id";
    }
    void decodificacionEstricta() {
        QFETCH(QString, tipo);
        QFETCH(QJsonValue, json);
        QFETCH(QString, fallaEn);
        const bool esObjeto = json.isObject();
        try {
            // Unlisted names fall through to CambioGuia, so a new type needs its own branch before
            // that one.
            if (tipo == "revision")
                decodificar<RevisionClaude>(json);
            else if (tipo == "idea")
                decodificar<IdeaPropuesta>(json);
            else if (tipo == "resultado")
                decodificar<ResultadoAuditoria>(json);
            else
                decodificar<CambioGuia>(json);
            // Reached only if decoding succeeded, which is wrong when a path was expected or the
            // value wasn't an object.
            QVERIFY2(fallaEn.isEmpty() && esObjeto, "debía fallar");
        } catch (const ErrorDecodificacion& e) {
            QVERIFY2(!fallaEn.isEmpty() || !esObjeto, qPrintable(e.descripcion()));
            QCOMPARE(e.ruta(), fallaEn);
        }
    }

    void revisionDecodificada() {
        const RevisionClaude r = RevisionClaude::desdeJson(sin(revision(), "fecha"));
        QCOMPARE(r.veredicto, QString("ajustar"));
        QCOMPARE(r.propuesta.primeras_lineas, (QStringList{"a", "b"}));
        QVERIFY(!r.fecha);
        // Two reviews that differ only in having a date must be unequal, and the missing date must
        // stay out of the encoded object instead of turning into null.
        RevisionClaude conFecha = r;
        conFecha.fecha = "2024-05-01";
        QVERIFY(r != conFecha);
        QVERIFY(!r.aJson().contains("fecha"));
    }

    void cambioCodificaSoloLoQueTiene() {
        CambioGuia c = CambioGuia::desdeJson(con(cambio(), "aplicado", {}));
        // A null `aplicado` decodes as no value, and `estaAplicado` treats that as false.
        QVERIFY(!c.seccion_id && !c.aplicado && !c.estaAplicado());
        // QJsonObject returns its keys sorted, so this order is alphabetical and says nothing of
        // the order of writing.
        QCOMPARE(c.aJson().keys(), (QStringList{"contenido", "motivo", "titulo"}));
        c.aplicado = true;
        QCOMPARE(c.aJson().value("aplicado"), QJsonValue(true));
        QVERIFY(!c.aJson().contains("seccion_id"));
    }

    void registrosDeLaGuia() {
        // Designated initialisers must follow the order in which the fields are declared, so
        // reordering the fields of one of these records breaks this code.
        const SeccionGuia nueva{.id = "s", .proyectoID = "p", .titulo = "T", .contenido = "C", .orden = 2};
        QVERIFY(!nueva.actualizada && !nueva.editadaPor);
        SeccionGuia leida = nueva;
        leida.actualizada = QDateTime::currentDateTime();
        leida.editadaPor = "u";
        QVERIFY(nueva != leida);

        const MensajeIdea delModelo{
            .id = "m",
            .proyectoID = "p",
            .texto = "Ideas",
            .ideas = {IdeaPropuesta::desdeJson(idea()), IdeaPropuesta::desdeJson(idea())},
            .creado = QDateTime::currentDateTime()};
        QVERIFY(!delModelo.autorID);
        QCOMPARE(delModelo.ideas.size(), 2);

        const Auditoria minima{.id = "a",
                               .proyectoID = "p",
                               .titulo = "Marzo",
                               .datos = "…",
                               .estado = Auditoria::Estado::borrador,
                               .creada = QDateTime::currentDateTime()};
        QVERIFY(!minima.desde && !minima.hasta && !minima.resultado && !minima.error && !minima.autorID);

        // A proposed change applied inside the result makes a different audit.
        Auditoria analizada = minima;
        analizada.resultado = ResultadoAuditoria::desdeJson(resultado());
        // The copy has its own result: changing it leaves `analizada` as it was, and since
        // `creada` is the same in both, `aplicado` is the only difference.
        Auditoria aplicada = analizada;
        aplicada.resultado->cambios_guia[0].aplicado = true;
        QVERIFY(analizada != aplicada);
        // Hashes may collide in general; here the check shows that the nested `aplicado` goes into
        // the hash.
        QVERIFY(qHash(analizada) != qHash(aplicada));
    }
};

QTEST_GUILESS_MAIN(PruebaRespuestas)
#include "PruebaRespuestas.moc"
