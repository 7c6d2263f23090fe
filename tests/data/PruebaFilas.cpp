// Rows of the backend into records and back: which columns are strict, which are tolerant, what a save sends.
#include "FilasEjemplo.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialData/FilaAuditoria.h"
#include "SocialData/FilaComentario.h"
#include "SocialData/FilaMensajeIdea.h"
#include "SocialData/FilaPub.h"
#include "SocialData/FilaSeccion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class PruebaFilas : public QObject {
    Q_OBJECT

private slots:
    void publicacionSeLeeEntera() {
        const Publicacion p = FilaPub::desdeJson(filaPub()).modelo();
        QCOMPARE(p.id, QStringLiteral("6f1c2a3b-0000-4000-8000-00000000000a"));
        QCOMPARE(p.proyectoID, QStringLiteral("ab000000-0000-4000-8000-000000000001"));
        QCOMPARE(p.estado, EstadoPub::publicado);
        QCOMPARE(p.formato, FormatoPub::reel);
        QCOMPARE(p.redes, (QList<Red>{Red::instagram, Red::x}));
        QCOMPARE(p.fechaSalida->toUTC(), QDateTime(QDate(2024, 3, 10), QTime(12, 0, 0, 500), Qt::UTC));
        QCOMPARE(p.responsableID,
                 std::optional<QString>(QStringLiteral("cd000000-0000-4000-8000-000000000002")));
        QCOMPARE(p.revisorID, std::nullopt);
        QCOMPARE(p.entrega->date(), QDate(2024, 3, 8));
        QCOMPARE(p.laminas.size(), 2);
        QCOMPARE(p.laminas.at(1).texto, QString());
        QCOMPARE(p.enlaces.at(0).url, QStringLiteral("https://e.com"));
        QVERIFY(p.pendientes.at(0).hecho);
        QCOMPARE(p.orden, std::optional<double>(2.5));
        QCOMPARE(p.autorID, std::optional<QString>(QStringLiteral("ef000000-0000-4000-8000-000000000003")));
        QCOMPARE(p.creada.toUTC(), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    }

    void publicacionValoresDesconocidos_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QJsonValue>("redes");
        QTest::addColumn<EstadoPub>("estadoEsperado");
        QTest::addColumn<FormatoPub>("formatoEsperado");
        QTest::addColumn<QList<Red>>("redesEsperadas");
        QTest::newRow("capitalizado")
            << "Publicado"
            << "Reel" << QJsonValue(QJsonArray{"instagram", "mastodon", "x", "x"}) << EstadoPub::idea
            << FormatoPub::carrusel << QList<Red>{Red::instagram, Red::x, Red::x};
        QTest::newRow("vacío") << ""
                               << "" << QJsonValue(QJsonArray{}) << EstadoPub::idea << FormatoPub::carrusel
                               << QList<Red>{};
    }
    void publicacionValoresDesconocidos() {
        QFETCH(QString, estado);
        QFETCH(QString, formato);
        QFETCH(QJsonValue, redes);
        QJsonObject o = con(con(con(filaPub(), "estado", estado), "formato", formato), "redes", redes);
        const Publicacion p = FilaPub::desdeJson(o).modelo();
        QTEST(p.estado, "estadoEsperado");
        QTEST(p.formato, "formatoEsperado");
        QTEST(p.redes, "redesEsperadas");
    }

    void publicacionOpcionalesAusentes() {
        QJsonObject o = filaPub();
        for (const char* c : {"fecha_salida", "responsable_id", "entrega", "orden", "autor_id", "creada"})
            o.remove(QLatin1String(c));
        o.insert("revisor_id", nulo);
        const QDateTime antes = QDateTime::currentDateTime();
        const Publicacion p = FilaPub::desdeJson(con(o, "fecha_salida", "no es fecha")).modelo();
        QCOMPARE(p.fechaSalida, std::nullopt);
        QCOMPARE(p.orden, std::nullopt);
        QCOMPARE(p.autorID, std::nullopt);
        QVERIFY(p.creada >= antes); // a row without `creada` gets the time of the load
    }

    void publicacionEstricta_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<QString>("clave");
        QTest::newRow("pilar nulo") << con(filaPub(), "pilar", nulo) << "pilar";
        QTest::newRow("sin láminas") << con(filaPub(), "laminas", ausente) << "laminas";
        QTest::newRow("redes no es lista") << con(filaPub(), "redes", "instagram") << "redes";
        QTest::newRow("orden de texto") << con(filaPub(), "orden", "3") << "orden";
        QTest::newRow("revisión sin claves")
            << con(filaPub(), "revision_claude", QJsonObject{{"resumen", "x"}}) << "revision_claude";
    }
    void publicacionEstricta() {
        QFETCH(QJsonObject, fila);
        QFETCH(QString, clave);
        try {
            FilaPub::desdeJson(fila, "publicaciones[0]");
            QFAIL("la fila no debía leerse");
        } catch (const ErrorDecodificacion& e) {
            QVERIFY2(e.ruta().contains(clave), qPrintable(e.ruta()));
        }
    }

    void publicacionSeGuardaSinLoQueGuardaElServidor() {
        Publicacion p{.id = "a", .proyectoID = "b", .titulo = "t"};
        p.revisionClaude = RevisionClaude{.veredicto = "lista"};
        const QJsonObject o = FilaPub(p).aJson();
        for (const char* c : {"fecha_salida", "responsable_id", "revisor_id", "entrega", "orden"})
            QVERIFY2(o.value(QLatin1String(c)).isNull(), c);
        QVERIFY(!o.contains("autor_id"));
        QVERIFY(!o.contains("revision_claude"));
        QVERIFY(!o.contains("creada"));
        QCOMPARE(o.size(), 22);

        p.autorID = "yo";
        QCOMPARE(FilaPub(p).aJson().value("autor_id").toString(), QStringLiteral("yo"));
    }

    void publicacionFechasAlGuardar() {
        Publicacion p{.id = "a", .proyectoID = "b", .titulo = "t"};
        p.entrega = QDateTime(QDate(2024, 3, 8), QTime(23, 30));
        p.fechaSalida = QDateTime(QDate(2024, 3, 10), QTime(12, 0, 0, 5), Qt::UTC);
        const QJsonObject o = FilaPub(p).aJson();
        QCOMPARE(o.value("entrega").toString(), QStringLiteral("2024-03-08"));
        QCOMPARE(o.value("fecha_salida").toString(), QStringLiteral("2024-03-10T12:00:00.005Z"));
    }

    void ida_y_vuelta() {
        Publicacion p = FilaPub::desdeJson(filaPub()).modelo();
        const Publicacion q = FilaPub::desdeJson(FilaPub(p).aJson()).modelo();
        QCOMPARE(q.titulo, p.titulo);
        QCOMPARE(q.fechaSalida, p.fechaSalida);
        QCOMPARE(q.redes, p.redes);
        QCOMPARE(q.laminas.size(), p.laminas.size());
        QCOMPARE(q.pendientes.at(0).texto, p.pendientes.at(0).texto);
    }

    void comentario_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<Comentario::Tipo>("tipo");
        const QJsonObject base = comentarioBase();
        QTest::newRow("cambio") << base << true << Comentario::Tipo::cambio;
        QTest::newRow("tipo desconocido")
            << con(base, "tipo", "queja") << true << Comentario::Tipo::comentario;
        QTest::newRow("sin autor") << con(base, "autor_id", nulo) << true << Comentario::Tipo::cambio;
        QTest::newRow("resuelto nulo")
            << con(base, "resuelto", nulo) << false << Comentario::Tipo::comentario;
    }
    void comentario() {
        QFETCH(QJsonObject, fila);
        QFETCH(bool, valida);
        try {
            const Comentario c = FilaComentario::desdeJson(fila).modelo();
            QVERIFY(valida);
            QTEST(c.tipo, "tipo");
            QCOMPARE(c.id, QStringLiteral("c1"));
            QCOMPARE(c.publicacionID, QStringLiteral("p1"));
            QCOMPARE(c.autorID.has_value(), !fila.value("autor_id").isNull());
        } catch (const ErrorDecodificacion&) {
            QVERIFY(!valida);
        }
    }

    void guia_data() {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<bool>("valida");
        const QJsonObject seccion = seccionBase();
        const QJsonObject auditoria = auditoriaBase();
        const QJsonObject mensaje = mensajeBase();
        QTest::newRow("sección") << "secciones" << seccion << true;
        QTest::newRow("sección sin orden") << "secciones" << con(seccion, "orden", ausente) << false;
        QTest::newRow("auditoría") << "auditorias" << auditoria << true;
        QTest::newRow("auditoría con resultado roto")
            << "auditorias" << con(auditoria, "resultado", QJsonObject{}) << false;
        QTest::newRow("mensaje") << "mensajes" << mensaje << true;
        QTest::newRow("mensaje con ideas nulas") << "mensajes" << con(mensaje, "ideas", nulo) << false;
    }
    void guia() {
        QFETCH(QString, tabla);
        QFETCH(QJsonObject, fila);
        QFETCH(bool, valida);
        try {
            if (tabla == "secciones") {
                const SeccionGuia s = FilaSeccion::desdeJson(fila).modelo();
                QCOMPARE(s.editadaPor, std::optional<QString>("u1"));
                QCOMPARE(s.actualizada, std::nullopt);
            } else if (tabla == "auditorias") {
                const Auditoria a = FilaAuditoria::desdeJson(fila).modelo();
                QCOMPARE(a.estado, Auditoria::Estado::lista);
                QCOMPARE(a.desde->date(), QDate(2024, 1, 1));
                QVERIFY(a.creada.isValid());
            } else {
                const MensajeIdea m = FilaMensajeIdea::desdeJson(fila).modelo();
                QCOMPARE(m.id, QStringLiteral("m1"));
                QCOMPARE(m.autorID, std::nullopt);
                QVERIFY(m.creado.isValid());
            }
            QVERIFY(valida);
        } catch (const ErrorDecodificacion&) {
            QVERIFY(!valida);
        }
    }

    void auditoriaEstadoDesconocido() {
        for (const char* estado : {"", "Lista", "terminada"}) {
            const QJsonObject o{
                {"id", "a"}, {"proyecto_id", "p"}, {"titulo", "t"}, {"datos", "d"}, {"estado", estado}};
            QCOMPARE(FilaAuditoria::desdeJson(o).modelo().estado, Auditoria::Estado::borrador);
        }
    }

    void cuerposDeLaGuia() {
        Auditoria a{.id = "a", .proyectoID = "p", .titulo = "t", .datos = "d"};
        a.desde = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
        a.estado = Auditoria::Estado::lista;
        a.error = "x";
        const QJsonObject o = FilaAuditoria::cuerpo(a);
        QCOMPARE(o.keys(), (QStringList{"datos", "desde", "id", "proyecto_id", "titulo"}));
        QCOMPARE(o.value("desde").toString(), QStringLiteral("2024-02-01"));

        const SeccionGuia s{.id = "s", .proyectoID = "p", .titulo = "t", .contenido = "c", .orden = 3};
        QCOMPARE(FilaSeccion::cuerpo(s).keys(),
                 (QStringList{"contenido", "id", "orden", "proyecto_id", "titulo"}));
    }
};

QTEST_GUILESS_MAIN(PruebaFilas)
#include "PruebaFilas.moc"
