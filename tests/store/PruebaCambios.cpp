// Change events with their rows: applied to the data at once where the row tells what changed, a debounced
// full load where it cannot, and never over what the person is writing or over what a later event brought.
#include "Banco.h"

#include <QTest>

namespace {

using Tipo = CambioFila::Tipo;

CambioFila evento(Tipo tipo, const QString& tabla, CambioFila::Fila fila, const QString& id = {}) {
    CambioFila c;
    c.tipo = tipo;
    c.tabla = tabla;
    c.fila = std::move(fila);
    c.id = id;
    if (c.id.isEmpty()) {
        std::visit(
            [&c](const auto& f) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(f)>, std::monostate>) {
                    c.id = f.id;
                }
            },
            c.fila);
    }
    c.legible = true;
    return c;
}

QDateTime hora(int h, int m = 0) {
    return QDateTime(QDate(2026, 3, 1), QTime(h, m), Qt::UTC);
}

Comentario comentario(const QString& id, const QString& tarjeta, const QDateTime& creado) {
    return Comentario{.id = id, .publicacionID = tarjeta, .texto = id, .creado = creado};
}

MensajeIdea mensaje(const QString& id, const QDateTime& creado) {
    return MensajeIdea{.id = id, .proyectoID = QStringLiteral("p1"), .texto = id, .creado = creado};
}

DatosGuia guiaBase() {
    DatosGuia g;
    g.secciones = {SeccionGuia{.id = "s1", .proyectoID = "p1", .titulo = "Voz", .orden = 1},
                   SeccionGuia{.id = "s2", .proyectoID = "p1", .titulo = "Temas", .orden = 2}};
    g.auditorias = {Auditoria{.id = "a1", .proyectoID = "p1", .titulo = "Marzo", .creada = hora(10)}};
    // The newest 2000, oldest first: the load's limit is reached.
    for (int i = 0; i < 2000; ++i) {
        g.mensajes.append(mensaje(QStringLiteral("m%1").arg(i), hora(0).addSecs(i)));
    }
    return g;
}

DatosSocial datosConComentarios() {
    DatosSocial d = datosBase();
    d.comentarios = {comentario("c1", "a", hora(9)), comentario("c2", "a", hora(11))};
    return d;
}

QStringList ids(const auto& lista) {
    QStringList r;
    for (const auto& x : lista) {
        r.append(x.id);
    }
    return r;
}

// The store signed in on the small data set, with its guide, listening.
void entrar(Banco& b) {
    b.servidor.automaticas.insert(QStringLiteral("escucharSocial"));
    b.servidor.automaticas.insert(QStringLiteral("escucharGuia"));
    auto r = correr(b.store->entrar(QStringLiteral("ana")));
    b.completarCarga(datosConComentarios(), guiaBase());
    QVERIFY(r.listo());
}

} // namespace

class PruebaCambios : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("PELMARO_CONFIG_CLIENTE", "/nonexistent/cliente.conf"); }

    // Each event alone: the data it leaves (what the store then holds, as one text) and whether it asked for
    // a full load.
    void unEvento() {
        struct Caso {
            const char* nombre;
            CambioFila cambio;
            std::function<QString(const Store&)> mira;
            QString esperado;
            bool recarga;
        };
        Publicacion editada = tarjeta("b");
        editada.titulo = QStringLiteral("Editada");
        SeccionGuia movida{.id = "s1", .proyectoID = "p1", .titulo = "Voz", .orden = 3};
        const auto tarjetas = [](const Store& s) { return ids(s.datos().publicaciones).join(u','); };
        const auto titulos = [](const Store& s) {
            QStringList r;
            for (const auto& p : s.datos().publicaciones) {
                r.append(p.titulo);
            }
            return r.join(u',');
        };
        const auto comentarios = [](const Store& s) { return ids(s.datos().comentarios).join(u','); };
        const auto secciones = [](const Store& s) { return ids(s.guia().secciones).join(u','); };
        const auto auditorias = [](const Store& s) { return ids(s.guia().auditorias).join(u','); };
        // The number of messages, the oldest and the newest.
        const auto mensajes = [](const Store& s) {
            const auto& m = s.guia().mensajes;
            return QStringLiteral("%1 %2 %3").arg(m.size()).arg(m.first().id, m.last().id);
        };
        CambioFila miembro;
        miembro.tabla = QStringLiteral("proyecto_miembros");
        miembro.tipo = Tipo::baja;
        const std::vector<Caso> casos = {
            // From the row alone.
            {"card edited", evento(Tipo::cambio, "publicaciones", editada), titulos,
             "Tarjeta a,Editada,Tarjeta c", false},
            {"card added at the end", evento(Tipo::alta, "publicaciones", tarjeta("d")), tarjetas, "a,b,c,d",
             false},
            {"card deleted", evento(Tipo::baja, "publicaciones", {}, "b"), tarjetas, "a,c", false},
            {"deletion of a row not held changes nothing", evento(Tipo::baja, "publicaciones", {}, "x"),
             tarjetas, "a,b,c", false},
            {"comment in time order",
             evento(Tipo::alta, "publicacion_comentarios", comentario("c3", "b", hora(10))), comentarios,
             "c1,c3,c2", false},
            {"section moved by its order", evento(Tipo::cambio, "guia_secciones", movida), secciones, "s2,s1",
             false},
            {"audit, newest first",
             evento(Tipo::alta, "auditorias", Auditoria{.id = "a2", .proyectoID = "p1", .creada = hora(12)}),
             auditorias, "a2,a1", false},
            {"message past the limit drops the oldest",
             evento(Tipo::alta, "ideas_mensajes", mensaje("nuevo", hora(20))), mensajes, "2000 m1 nuevo",
             false},
            // What a row cannot tell: a full load, and nothing changes before it.
            {"unreadable event", CambioFila{}, tarjetas, "a,b,c", true},
            {"membership", miembro, tarjetas, "a,b,c", true},
            {"update of a card not held", evento(Tipo::cambio, "publicaciones", tarjeta("x")), tarjetas,
             "a,b,c", true},
            {"card of a project not held", evento(Tipo::alta, "publicaciones", tarjeta("d", "p9")), tarjetas,
             "a,b,c", true},
            {"comment of a card not held",
             evento(Tipo::alta, "publicacion_comentarios", comentario("c3", "x", hora(10))), comentarios,
             "c1,c2", true},
            {"message deleted at the limit", evento(Tipo::baja, "ideas_mensajes", {}, "m5"), mensajes,
             "2000 m0 m1999", true},
        };
        for (const auto& caso : casos) {
            Banco b;
            entrar(b);
            if (QTest::currentTestFailed()) {
                return;
            }
            b.servidor.cambio(caso.cambio);
            b.reloj.avanzar(350ms);
            const bool recarga = b.servidor.pendientesDe("cargarSocial") > 0;
            QVERIFY2(recarga == caso.recarga, caso.nombre);
            if (!recarga) {
                QVERIFY2(
                    caso.mira(*b.store) == caso.esperado,
                    qPrintable(QString::fromUtf8(caso.nombre) + QStringLiteral(": ") + caso.mira(*b.store)));
            }
        }
    }

    // An event of a card being written here keeps what the person wrote; once the writes of the card end,
    // a load tells what the backend has.
    void escrituraPropiaGuardaSuFila() {
        Banco b;
        entrar(b);
        Publicacion mia = b.store->datos().publicaciones.at(0);
        mia.titulo = QStringLiteral("Mía");
        b.store->editar(mia);
        Publicacion ajena = tarjeta("a");
        ajena.titulo = QStringLiteral("Ajena");
        b.servidor.cambio(evento(Tipo::cambio, "publicaciones", ajena));
        QCOMPARE(b.store->datos().publicaciones.at(0).titulo, QStringLiteral("Mía"));
        b.reloj.avanzar(600ms);
        QCOMPARE(b.servidor.pendientesDe("guardar"), 1);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        QVERIFY(b.servidor.completar("guardar"));
        b.reloj.avanzar(350ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
        QCOMPARE(b.store->datos().publicaciones.at(0).titulo, QStringLiteral("Mía"));

        // A card written here whose writes have ended takes the next event as it comes.
        b.completarCarga(datosConComentarios(), guiaBase());
        b.servidor.cambio(evento(Tipo::cambio, "publicaciones", ajena));
        QCOMPARE(b.store->datos().publicaciones.at(0).titulo, QStringLiteral("Ajena"));

        // The echo of the person's own save, held back while the save ran, carries what was written: it is
        // applied (with what the backend stamps) without a load.
        mia = b.store->datos().publicaciones.at(0);
        mia.titulo = QStringLiteral("Mía otra vez");
        b.store->editar(mia);
        b.reloj.avanzar(600ms);
        Publicacion eco = mia;
        eco.creada = hora(23);
        b.servidor.cambio(evento(Tipo::cambio, "publicaciones", eco));
        QVERIFY(b.servidor.completar("guardar"));
        b.reloj.avanzar(350ms);
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 0);
        QCOMPARE(b.store->datos().publicaciones.at(0).creada, hora(23));
    }

    // A load under way read its rows before the events that came meanwhile: its result gets them again.
    void cargaEnCursoNoDeshaceLosEventos() {
        Banco b;
        entrar(b);
        correr(b.store->cargar());
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
        Publicacion editada = tarjeta("a");
        editada.titulo = QStringLiteral("Durante la carga");
        b.servidor.cambio(evento(Tipo::cambio, "publicaciones", editada));
        b.servidor.cambio(evento(Tipo::baja, "publicaciones", {}, "c"));
        SeccionGuia movida{.id = "s1", .proyectoID = "p1", .titulo = "Voz", .orden = 3};
        b.servidor.cambio(evento(Tipo::cambio, "guia_secciones", movida));
        QCOMPARE(b.store->datos().publicaciones.at(0).titulo, QStringLiteral("Durante la carga"));

        b.completarCarga(datosConComentarios(), guiaBase());
        QCOMPARE(b.store->datos().publicaciones.at(0).titulo, QStringLiteral("Durante la carga"));
        QCOMPARE(ids(b.store->datos().publicaciones), (QStringList{"a", "b"}));
        QCOMPARE(ids(b.store->guia().secciones), (QStringList{"s2", "s1"}));

        // Once no load is under way, a load's result stands as it came.
        correr(b.store->cargar());
        b.completarCarga(datosConComentarios(), guiaBase());
        QCOMPARE(ids(b.store->datos().publicaciones), (QStringList{"a", "b", "c"}));
        QCOMPARE(b.store->datos().publicaciones.at(0).titulo, QStringLiteral("Tarjeta a"));
    }

    // A comment written here that a load started before its write ended cannot have: the merge keeps it,
    // and it stands where a load puts it by its time, not at the end of the list.
    void comentarioPropioEnSuSitio() {
        Banco b;
        entrar(b);
        b.store->comentar(QStringLiteral("Mío"), Comentario::Tipo::comentario, QStringLiteral("a"));
        const QString mio = b.store->datos().comentarios.last().id;
        correr(b.store->cargar());
        QVERIFY(b.servidor.completar("comentar"));
        Comentario guardado = b.store->datos().comentarios.last();
        guardado.creado = hora(10);
        b.servidor.cambio(evento(Tipo::alta, "publicacion_comentarios", guardado));
        QCOMPARE(ids(b.store->datos().comentarios), (QStringList{"c1", mio, "c2"}));

        // The load read the comments before the write: it lacks the comment, and the event comes again.
        b.completarCarga(datosConComentarios(), guiaBase());
        QCOMPARE(ids(b.store->datos().comentarios), (QStringList{"c1", mio, "c2"}));
    }
};

QTEST_GUILESS_MAIN(PruebaCambios)
#include "PruebaCambios.moc"
