// The views that update from what changed: after a change of a few cards or comments (a teammate's change
// event or one's own edit) the calendar, the tray, the board and the sidebar show what views built afresh
// on the same store show.

#include "Banco.h"
#include "Hijo.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialData/CambioFila.h"
#include "SocialUI/planificacion/Bandeja.h"
#include "SocialUI/planificacion/Calendario.h"
#include "SocialUI/planificacion/CeldaDia.h"
#include "SocialUI/planificacion/Columna.h"
#include "SocialUI/planificacion/Mes.h"
#include "SocialUI/planificacion/Tablero.h"
#include "SocialUI/planificacion/TarjetaPub.h"
#include "SocialUI/ventana/BarraLateral.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <functional>

namespace {

// Three projects; the first has 240 cards over the states and the days of March 2026 (several at one time
// on some days, a fifth of them undated), with comments and open change requests on every third.
DatosSocial datos() {
    // Only what is added here can be relied on by card id: the base data supplies the first
    // project, and its own cards are dropped below so that ids and counts come from the loop
    // alone. The rows of the test name cards by number, so changing any modulus here can silently
    // change what a row exercises.
    DatosSocial d = datosBase();
    for (const QString id : {"p2", "p3"})
        d.proyectos << Proyecto{.id = id,
                                .nombre = QStringLiteral("Proyecto ") + id,
                                .simbolo = "leaf",
                                .color = ColorProyecto::verde,
                                .orden = 2,
                                .archivado = false};
    d.publicaciones.clear();
    const auto estados = todos<EstadoPub>();
    for (int i = 0; i < 300; ++i) {
        // t0 to t239 go to p1, t240 to t279 to p2 and t280 to t299 to p3, which leaves cards
        // outside the selected project for the sidebar to count.
        const QString proyecto = i < 240 ? QStringLiteral("p1") : i < 280 ? QStringLiteral("p2") : "p3";
        // Every fourth card gets no value in the last argument and the others repeat 0 to 36, so
        // ties are common: t1 and t38 both get 1. Views that break ties differently when updating
        // and when built afresh would then disagree.
        Publicacion p = tarjeta(QStringLiteral("t%1").arg(i), proyecto, estados[size_t(i) % estados.size()],
                                i % 4 == 0 ? std::nullopt : std::optional<double>(i % 37));
        // Creation times repeat too, every 50 cards, so they do not settle every tie by
        // themselves.
        p.creada = p.creada.addSecs(i % 50);
        // The undated ones have no networks either: their tiles show a row of indicators only when
        // something (a comment, a to-do) is on them.
        if (i % 5 != 0)
            p.fechaSalida = QDateTime(QDate(2026, 3, 1 + i % 31), QTime(8 + i % 3, 0));
        else
            p.redes.clear();
        if (i % 11 == 0)
            p.responsableID = QStringLiteral("beto");
        if (i % 13 == 0)
            p.pendientes = {Pendiente("grabar", i % 2 == 0)};
        d.publicaciones << p;
    }
    // The 400 comments go round 80 cards, t0, t3 and so on to t237, five on each. Of the change
    // requests (every sixth comment) every other one is resolved: m12 is, m6 is not. Deleting m1
    // therefore still leaves t3 with four comments.
    for (int i = 0; i < 400; ++i)
        d.comentarios << Comentario{.id = QStringLiteral("m%1").arg(i),
                                    .publicacionID = QStringLiteral("t%1").arg(i % 80 * 3),
                                    .autorID = "beto",
                                    .texto = QStringLiteral("Comentario %1").arg(i),
                                    .tipo =
                                        i % 6 == 0 ? Comentario::Tipo::cambio : Comentario::Tipo::comentario,
                                    .resuelto = i % 12 == 0,
                                    .creado = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC).addSecs(i)};
    return d;
}

// One tile as text. The height is included because a row of indicators or a longer title may
// change nothing else in it; -1 stands for a tile that is itself hidden. Asking for visibility
// relative to the parent keeps the answer independent of whether the ancestors are on screen.
QString tile(const TarjetaPub* t) {
    const Publicacion& p = t->pub();
    return QStringLiteral("%1 «%2» %3 %4 alto %5")
        .arg(p.id, p.titulo, valor(p.estado), TarjetaPub::textoFecha(p))
        .arg(t->isVisibleTo(t->parentWidget()) ? t->height() : -1);
}

QStringList tiles(const QList<TarjetaPub*>& ts) {
    QStringList r;
    for (const TarjetaPub* t : ts)
        r << tile(t);
    return r;
}

// The calendar, the board and the sidebar of one store, shown at the window's sizes.
struct Vistas {
    Calendario calendario;
    Tablero tablero;
    BarraLateral barra;

    // Both instances that the test compares are built here with the same fixed sizes. Heights and
    // the number of tiles that fit depend on the size, so a different one would make the texts
    // differ without any fault in the updating.
    explicit Vistas(Store& store) : calendario(store), tablero(store), barra(store) {
        calendario.resize(1100, 840);
        tablero.resize(1360, 840);
        barra.resize(260, 840);
        for (QWidget* w : {static_cast<QWidget*>(&calendario), static_cast<QWidget*>(&tablero),
                           static_cast<QWidget*>(&barra)})
            w->show();
    }

    // What they show, line by line.
    QStringList muestran() const {
        // The order of the lines is fixed (days, tray, columns by state, projects) and tiles keep
        // the order their container gives them. A tile in the wrong position therefore fails the
        // comparison just as a missing one does.
        QStringList r;
        for (const CeldaDia* c : hijo<Mes>(&calendario, "mes")->celdas())
            r << c->dia().toString(Qt::ISODate) + ": " + tiles(c->tarjetas()).join(" | ") + " " +
                     c->textoMas();
        const auto* bandeja = hijo<Bandeja>(&calendario, "bandeja");
        r << "bandeja " + hijo<QLabel>(bandeja, "cuentaBandeja")->text() + ": " +
                 tiles(bandeja->tarjetas()).join(" | ");
        for (EstadoPub e : todos<EstadoPub>()) {
            const Columna* c = tablero.columna(e);
            r << valor(e) + QStringLiteral(" %1: ").arg(c->cuenta()) + tiles(c->tarjetas()).join(" | ");
        }
        const auto* lista = hijo<QListWidget>(&barra, "listaProyectos");
        // The badge is read from the item's data, since it is not part of its text, and the
        // selection is included so that an update which rebuilds the list cannot lose it
        // unnoticed.
        for (int i = 0; i < lista->count(); ++i) {
            const QListWidgetItem* it = lista->item(i);
            r << QStringLiteral("proyecto %1 %2 %3")
                     .arg(it->text())
                     .arg(it->data(BarraLateral::kRolInsignia).toInt())
                     .arg(it->isSelected() ? "elegido" : "");
        }
        return r;
    }
};

// Returns a copy, so callers can alter it without touching the store. The id must exist: the
// result of the lookup is dereferenced unchecked.
Publicacion de(const Store& s, const QString& id) {
    return *s.publicacion(id);
}

// Builds an event marked as readable. A deletion passes an empty row, so the id is all that tells
// which row went.
CambioFila evento(CambioFila::Tipo tipo, const QString& tabla, const QString& id, CambioFila::Fila fila) {
    CambioFila c;
    c.tipo = tipo;
    c.tabla = tabla;
    c.id = id;
    c.fila = std::move(fila);
    c.legible = true;
    return c;
}

// A teammate's change of a card, as its event brings it.
void cambioDeTarjeta(Banco& b, const QString& id, const std::function<void(Publicacion&)>& cambio) {
    // The row starts from what the store holds at this moment, so the event carries the whole card
    // and differs from it only in what the function alters.
    Publicacion p = de(*b.store, id);
    cambio(p);
    b.servidor.cambio(evento(CambioFila::Tipo::cambio, "publicaciones", id, p));
}

void comentario(Banco& b, CambioFila::Tipo tipo, const Comentario& c) {
    b.servidor.cambio(evento(tipo, "publicacion_comentarios", c.id,
                             tipo == CambioFila::Tipo::baja ? CambioFila::Fila() : CambioFila::Fila(c)));
}

// An unknown id gives a default comment with an empty id rather than an error, so rows must name
// comments that the data really has.
Comentario comentarioDe(const Store& s, const QString& id) {
    for (const Comentario& c : s.datos().comentarios)
        if (c.id == id)
            return c;
    return {};
}

using Cambio = std::function<void(Banco&)>;

} // namespace

// Lets a test column hold the function, since QtTest moves column values through QVariant. The
// macro has to stand at global scope and before the first use of the column.
Q_DECLARE_METATYPE(Cambio)

class PruebaVistasAlDia : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the rows, so every view is created with the theme already
    // installed.
    void initTestCase() { Simbolos::instalarTema(); }

    void comoRecienHechas_data() {
        QTest::addColumn<Cambio>("cambio");
        // Whether the lines compared show the change (a comment on a card without any adds the tile's row of
        // indicators). A comment on a tile that already has that row, or another responsible person's avatar,
        // is compared alike but could not fail this way.
        QTest::addColumn<bool>("seVe");
        // A row only stores its change; it runs later, against the store of that row's own bench.
        // The values must be streamed in the order in which the columns were added.
        const auto fila = [](const char* nombre, const Cambio& cambio, bool seVe = true) {
            QTest::newRow(nombre) << cambio << seVe;
        };
        using T = CambioFila::Tipo;
        // Id and function are captured by value because the change runs after this function has
        // returned.
        const auto tarjetaEvento = [](const QString& id, std::function<void(Publicacion&)> f) {
            return Cambio([id, f](Banco& b) { cambioDeTarjeta(b, id, f); });
        };
        fila("otro título", tarjetaEvento("t1", [](Publicacion& p) {
                 p.titulo = "Un título bastante más largo que ocupa dos líneas en el tablero";
             }));
        fila("otro día",
             tarjetaEvento("t2", [](Publicacion& p) { p.fechaSalida = p.fechaSalida->addDays(5); }));
        // t63 moves from 8:00 to 6:00 on 2 March, ahead of every other card of that day, as the
        // data starts at 8:00. The day stays the same and only the order within it changes.
        fila("otra hora del mismo día, delante de las demás",
             tarjetaEvento("t63", [](Publicacion& p) { p.fechaSalida->setTime(QTime(6, 0)); }));
        fila("fuera del mes",
             tarjetaEvento("t3", [](Publicacion& p) { p.fechaSalida = p.fechaSalida->addMonths(2); }));
        fila("sin fecha, a la bandeja", tarjetaEvento("t4", [](Publicacion& p) { p.fechaSalida.reset(); }));
        // t10 is undated because 10 is a multiple of 5. At 7:00 it must come first on 12 March.
        fila("de la bandeja a un día", tarjetaEvento("t10", [](Publicacion& p) {
                 p.fechaSalida = QDateTime(QDate(2026, 3, 12), QTime(7, 0));
             }));
        fila("otro estado", tarjetaEvento("t6", [](Publicacion& p) { p.estado = EstadoPub::revision; }));
        fila("publicada: deja la bandeja y la cuenta",
             tarjetaEvento("t15", [](Publicacion& p) { p.estado = EstadoPub::publicado; }));
        // The data gives no value below 0, so -5 puts the card before all the others of its state.
        fila("primera de su columna", tarjetaEvento("t35", [](Publicacion& p) { p.orden = -5; }));
        fila("a otro proyecto", tarjetaEvento("t7", [](Publicacion& p) { p.proyectoID = "p2"; }));
        fila("otro responsable", tarjetaEvento("t9", [](Publicacion& p) { p.responsableID = "beto"; }),
             false);
        fila("nueva en el proyecto", Cambio([](Banco& b) {
                 Publicacion p = tarjeta("nueva", "p1", EstadoPub::idea, 3);
                 p.fechaSalida = QDateTime(QDate(2026, 3, 9), QTime(8, 0));
                 b.servidor.cambio(evento(T::alta, "publicaciones", p.id, p));
             }));
        // With p1 selected, what has to change is the line of p3 in the sidebar.
        fila("nueva en otro proyecto", Cambio([](Banco& b) {
                 const Publicacion p = tarjeta("nueva", "p3", EstadoPub::editando);
                 b.servidor.cambio(evento(T::alta, "publicaciones", p.id, p));
             }));
        fila("borrada",
             Cambio([](Banco& b) { b.servidor.cambio(evento(T::baja, "publicaciones", "t8", {})); }));
        // The new card takes the place of t12 exactly, 13 March at 8:00, and the number of cards
        // ends as it began. An update that relied on counts or on positions remembered from before
        // the deletion would go wrong here, and the last event edits a card after both.
        fila("borrada y otra nueva antes de que las vistas se pongan al día", Cambio([](Banco& b) {
                 b.servidor.cambio(evento(T::baja, "publicaciones", "t12", {}));
                 Publicacion p = tarjeta("nueva", "p1", EstadoPub::idea, 1.5);
                 p.fechaSalida = QDateTime(QDate(2026, 3, 13), QTime(8, 0));
                 b.servidor.cambio(evento(T::alta, "publicaciones", p.id, p));
                 cambioDeTarjeta(b, "t13", [](Publicacion& q) { q.titulo = "Después de la nueva"; });
             }));
        // t5 has no networks, to-dos or comments, so this comment is what makes its row of
        // indicators appear and its tile grow. t25, used further down, is in the same situation.
        fila("comentario nuevo en una tarjeta sin ellos", Cambio([](Banco& b) {
                 comentario(b, T::alta,
                            Comentario{.id = "nuevo",
                                       .publicacionID = "t5",
                                       .autorID = "beto",
                                       .texto = "Hola",
                                       .tipo = Comentario::Tipo::cambio,
                                       .resuelto = false,
                                       .creado = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)});
             }));
        fila("comentario borrado",
             Cambio([](Banco& b) { comentario(b, T::baja, comentarioDe(*b.store, "m1")); }), false);
        // m6 is an open request on t18, which also has m246 open, so one remains after this.
        fila("cambio pedido resuelto", Cambio([](Banco& b) {
                 Comentario c = comentarioDe(*b.store, "m6");
                 c.resuelto = true;
                 comentario(b, T::cambio, c);
             }),
             false);
        // One's own edits go through the same updates.
        fila("edición propia", Cambio([](Banco& b) {
                 Publicacion p = de(*b.store, "t21");
                 p.titulo = "Escrito aquí";
                 b.store->editar(p);
             }));
        fila("movida a otra columna, delante de otra",
             Cambio([](Banco& b) { b.store->mover("t22", EstadoPub::aprobado, QStringLiteral("t27")); }));
        fila("programada otro día", Cambio([](Banco& b) { b.store->programar("t23", QDate(2026, 3, 30)); }));
        fila("creada", Cambio([](Banco& b) {
                 Publicacion p = tarjeta("creada", "p1", EstadoPub::idea);
                 p.fechaSalida = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
                 b.store->crear(p);
             }));
        fila("borrada aquí", Cambio([](Banco& b) { b.store->borrar("t24"); }));
        fila("comentada aquí", Cambio([](Banco& b) {
                 b.store->comentar("Aquí", Comentario::Tipo::comentario, QStringLiteral("t25"));
             }));
        fila("comentario borrado aquí",
             Cambio([](Banco& b) { b.store->borrarComentario(comentarioDe(*b.store, "m2")); }), false);
    }
    void comoRecienHechas() {
        QFETCH(Cambio, cambio);
        QFETCH(bool, seVe);
        // The bench is declared before the views, so they are destroyed first and never outlive
        // the store they refer to.
        Banco b;
        b.entrar(datos());
        b.store->setMes(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        b.store->setProyectoID(QStringLiteral("p1"));
        Vistas vistas(*b.store);
        // Waits, with events running, until tiles are there. Taken too early, the earlier text
        // would be nearly empty and the last check would pass whatever the change did.
        QTRY_VERIFY(!hijo<Mes>(&vistas.calendario, "mes")->celdas().first()->tarjetas().isEmpty());
        const QStringList antes = vistas.muestran();

        cambio(b);
        // Built after the change, so these views read the changed store from scratch and serve as
        // the reference. The comparison below reads both sides again on each try, which gives
        // pending updates time to arrive.
        Vistas nuevas(*b.store);
        QTRY_COMPARE(vistas.muestran(), nuevas.muestran());
        // Equality alone would also hold if the change had never reached the store, as both sets
        // would show the old state. This check rules that out for the rows whose change is visible
        // in the text.
        if (seVe)
            QVERIFY(vistas.muestran() != antes);
    }
};

// Creates the QApplication that widgets need. The generated file is included after it because the
// class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(PruebaVistasAlDia)
#include "PruebaVistasAlDia.moc"
