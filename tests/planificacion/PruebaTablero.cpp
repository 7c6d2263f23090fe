/*
 * Exercises the board against a live store. The board tests fill a fresh Escenario, build a
 * Tablero over its store, then read the outcome back through the columns and the tiles they hold.
 * Changes arrive by two roads: edits made on the store, and drag, drop and click events delivered
 * to the widgets. After a change that has to reach the tiles, a test calls asentar() before it
 * looks at them. The Escenario is declared before the board, so it is destroyed after it and the
 * store outlives the widgets that use it.
 */
#include "Escenario.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/planificacion/Bandeja.h"
#include "SocialUI/planificacion/Columna.h"
#include "SocialUI/planificacion/EtiquetaEstado.h"
#include "SocialUI/planificacion/Tablero.h"
#include "SocialUI/planificacion/TarjetaPub.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

// The board: columns in state order, board order, "+" per column, and moves by drop on tiles and columns.
class PruebaTablero : public QObject {
    Q_OBJECT

    static QStringList titulos(Columna* c) {
        // Keeps the order of tarjetas(), so one comparison checks both which cards have a tile and
        // how they are sorted.
        QStringList r;
        for (TarjetaPub* t : c->tarjetas())
            r << t->pub().titulo;
        return r;
    }

private slots:
    void initTestCase() { Simbolos::instalarTema(); }

    void etiquetaEstado() {
        EtiquetaEstado e(EstadoPub::revision);
        QCOMPARE(e.texto(), "Revisión");
        QCOMPARE(e.colorPunto(), Apariencia::color(Apariencia::Color::amarillo));
    }

    // The fills lie under the whole shape: the empty inside of a column or of the tray has the colour of
    // its padding band, and the board's gaps between columns show the board's own fill.
    void rellenoCubreLaForma_data() {
        QTest::addColumn<QString>("forma");
        QTest::newRow("tablero") << "tablero";
        QTest::newRow("columna") << "columna";
        QTest::newRow("bandeja") << "bandeja";
    }
    void rellenoCubreLaForma() {
        QFETCH(QString, forma);
        Escenario e;
        e.vaciar();
        Tablero t(*e.store);
        t.resize(1200, 500);
        Bandeja b(*e.store);
        b.resize(230, 500);
        t.show();
        b.show();
        asentar();
        // Allows one step per channel, because a blended colour is rounded to whole values: 248
        // matches 249, but 247 does not.
        auto mismo = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 &&
                   qAbs(a.blue() - b.blue()) <= 1;
        };
        // The casts give the branches one common type; the conditional operator would not find
        // QWidget* by itself from unrelated widget classes.
        QWidget* w = forma == "tablero"   ? static_cast<QWidget*>(&t)
                     : forma == "columna" ? static_cast<QWidget*>(t.columna(EstadoPub::idea))
                                          : static_cast<QWidget*>(&b);
        const QImage img = w->grab().toImage();
        const QColor fondo = w->palette().color(QPalette::Window);
        if (forma == "tablero") {
            const QColor p = Apariencia::color(Apariencia::Color::primario);
            // The expected fill is the primary colour at 2.5 % over the window colour. A channel
            // with 255 below and 0 on top gives 255 * 0.975 = 248.6.
            const qreal a = 0.025;
            const QColor esperado = QColor::fromRgbF(fondo.redF() * (1 - a) + p.redF() * a,
                                                     fondo.greenF() * (1 - a) + p.greenF() * a,
                                                     fondo.blueF() * (1 - a) + p.blueF() * a);
            // The point x = 282, y = 300 has to fall in a gap between columns, so a change to the
            // board's margins or column width must be carried over to this sum.
            const QColor hueco = img.pixelColor(16 + 260 + 6, 300);
            QVERIFY2(mismo(hueco, esperado), qPrintable(hueco.name() + " " + esperado.name()));
            return;
        }
        // One sample lies 4 pixels from the left edge at half height, the other in the middle, 60
        // pixels above the bottom. In an image of 230 by 500 they are (4, 250) and (115, 440).
        const QColor banda = img.pixelColor(4, img.height() / 2);
        const QColor dentro = img.pixelColor(img.width() / 2, img.height() - 60);
        // Checked first because a widget that paints no fill at all would show the window colour
        // at both points and pass the next comparison.
        QVERIFY2(!mismo(banda, fondo), qPrintable(banda.name()));
        QVERIFY2(mismo(dentro, banda), qPrintable(dentro.name() + " " + banda.name()));
    }

    void columnasEnOrdenYVacias() {
        Escenario e;
        e.vaciar();
        Tablero t(*e.store);
        QStringList nombres;
        for (EstadoPub s : todos<EstadoPub>()) {
            Columna* c = t.columna(s);
            QVERIFY(c);
            QCOMPARE(c->cuenta(), 0);
            // The button is found by its object name, "nuevaEn_" plus the state's value, such as
            // "nuevaEn_aprobado". A renamed button makes findChild return null here.
            QCOMPARE(c->findChild<QToolButton*>("nuevaEn_" + valor(s))->toolTip(),
                     "Nueva publicación en " + nombre(s));
        }
        // With no project chosen the columns must still exist and count zero.
        e.store->setProyectoID(std::nullopt);
        asentar();
        QCOMPARE(t.columna(EstadoPub::idea)->cuenta(), 0);
    }

    void ordenDeColumnaYPlusDeAprobado() {
        Escenario e;
        e.vaciar();
        // Added in exactly the reverse of the expected order, so a column that kept insertion
        // order would fail. The card without an order goes last.
        e.agregar({.titulo = "sin orden", .estado = EstadoPub::aprobado, .orden = std::nullopt});
        e.agregar({.titulo = "dos", .estado = EstadoPub::aprobado, .orden = 2});
        e.agregar({.titulo = "uno", .estado = EstadoPub::aprobado, .orden = 1});
        e.agregar({.titulo = "otra columna", .estado = EstadoPub::idea, .orden = 1});
        Tablero t(*e.store);
        asentar();
        QCOMPARE(titulos(t.columna(EstadoPub::aprobado)), (QStringList{"uno", "dos", "sin orden"}));
        QCOMPARE(t.columna(EstadoPub::aprobado)->cuenta(), 3);
        t.columna(EstadoPub::aprobado)->findChild<QToolButton*>("nuevaEn_aprobado")->click();
        // Read straight after the click, without asentar(), so the draft must be in the store by
        // the time click() returns.
        QVERIFY(e.store->nueva());
        QCOMPARE(e.store->nueva()->estado, EstadoPub::aprobado);
        QCOMPARE(e.store->nueva()->fechaSalida, std::nullopt);
    }

    // Each drop starts from what the one before left, so the steps cannot be reordered: the idea
    // column goes a b c, then c a b, then c a once b leaves, and finally a c.
    void soltarSobreTarjetasYColumnas() {
        Escenario e;
        e.vaciar();
        const auto a = e.agregar({.titulo = "a", .estado = EstadoPub::idea, .orden = 1});
        const auto b = e.agregar({.titulo = "b", .estado = EstadoPub::idea, .orden = 2});
        const auto c = e.agregar({.titulo = "c", .estado = EstadoPub::idea, .orden = 3});
        const auto x = e.agregar({.titulo = "x", .estado = EstadoPub::grabado, .orden = 1});
        Tablero t(*e.store);
        t.resize(1400, 700);
        t.show();
        asentar();
        // Looks the tile up again for each drop, so no tile pointer is kept across a move that may
        // replace it.
        auto tile = [&](Columna* col, const QString& titulo) -> TarjetaPub* {
            for (TarjetaPub* tp : col->tarjetas())
                if (tp->pub().titulo == titulo)
                    return tp;
            return nullptr;
        };
        Columna* ideas = t.columna(EstadoPub::idea);
        Columna* grabado = t.columna(EstadoPub::grabado);

        // On its own tile: refused, nothing moves.
        QVERIFY(!soltar(tile(ideas, "c"), c.id));
        asentar();
        QCOMPARE(titulos(ideas), (QStringList{"a", "b", "c"}));
        // Within the column, before another tile.
        QVERIFY(soltar(tile(ideas, "a"), c.id));
        asentar();
        QCOMPARE(titulos(ideas), (QStringList{"c", "a", "b"}));
        // Into another column, before its tile.
        QVERIFY(soltar(tile(grabado, "x"), b.id));
        asentar();
        QCOMPARE(titulos(grabado), (QStringList{"b", "x"}));
        QCOMPARE(e.tarjeta(b.id).estado, EstadoPub::grabado);
        // On the column itself: to its end, also from the same column.
        QVERIFY(soltar(ideas, c.id));
        asentar();
        QCOMPARE(titulos(ideas), (QStringList{"a", "c"}));
        // Text that names no card is accepted and changes nothing; a drop without text is refused.
        QVERIFY(soltar(ideas, QStringLiteral("no-existe")));
        QVERIFY(!soltar(ideas, QString(), false));
        asentar();
        QCOMPARE(titulos(ideas), (QStringList{"a", "c"}));
        QCOMPARE(ideas->cuenta(), 2);
        // In Qt a drop is not followed by a leave event, so clearing the highlight only on leave
        // would keep the column lit after a drop.
        QVERIFY(!ideas->encima());
        Q_UNUSED(a);
        Q_UNUSED(x);
    }

    void resaltaMientrasSeArrastraEncima() {
        Escenario e;
        e.vaciar();
        Tablero t(*e.store);
        Columna* col = t.columna(EstadoPub::revision);
        QMimeData datos;
        datos.setText("id");
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack and the highlight can be read on the next line.
        QDragEnterEvent entrar(QPoint(5, 5), Qt::MoveAction, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(col, &entrar);
        QVERIFY(col->encima());
        QDragLeaveEvent salir;
        QCoreApplication::sendEvent(col, &salir);
        QVERIFY(!col->encima());
    }

    void columnaLargaHaceTarjetasAlDesplazarse() {
        Escenario e;
        e.vaciar();
        for (int i = 0; i < 100; ++i)
            e.agregar({.titulo = QString::number(i), .estado = EstadoPub::editando, .orden = double(i)});
        Tablero t(*e.store);
        t.resize(1400, 700);
        t.show();
        asentar();
        Columna* c = t.columna(EstadoPub::editando);
        // The count covers the column's cards, not its tiles: it is 100 while fewer tiles have
        // been made.
        QCOMPARE(c->cuenta(), 100);
        const int hechas = int(c->tarjetas().size());
        QVERIFY(hechas < 100);
        QCOMPARE(c->tarjetas().first()->pub().titulo, "0");
        // A card edited before its tile exists shows its new value once scrolled to.
        Publicacion ultima = e.tarjeta(QStringLiteral("c100"));
        ultima.titulo = QStringLiteral("99 editada");
        e.store->editar(ultima);
        asentar();
        auto* barra = c->findChild<QScrollArea*>("desplazable")->verticalScrollBar();
        // New tiles lengthen the scroll range, so the maximum is read again in each round. The
        // limit of 10 rounds turns a column that stops making tiles into a failed comparison
        // rather than an endless loop.
        for (int i = 0; i < 10 && c->tarjetas().size() < 100; ++i) {
            barra->setValue(barra->maximum());
            asentar();
        }
        QCOMPARE(c->tarjetas().size(), 100);
        QCOMPARE(c->tarjetas().last()->pub().titulo, "99 editada");
    }

    void tarjetaEditadaSeActualizaEnSuSitio() {
        Escenario e;
        e.vaciar();
        auto p = e.agregar({.titulo = "antes", .estado = EstadoPub::idea, .orden = 1});
        Tablero t(*e.store);
        asentar();
        TarjetaPub* antes = t.columna(EstadoPub::idea)->tarjetas().value(0);
        p.titulo = "después";
        e.store->editar(p);
        asentar();
        // The same tile, not a rebuilt one: the inspector edits keystroke by keystroke.
        QCOMPARE(t.columna(EstadoPub::idea)->tarjetas().value(0), antes);
        // Must come after the identity check: had the tile been replaced, this pointer could be
        // dangling.
        QCOMPARE(antes->pub().titulo, "después");
        capturar(&t, "tablero-prueba");
    }

    // A keystroke in the inspector repaints the tile of its card and no other.
    void tecleoRepintaSoloSuTarjeta() {
        Escenario e;
        e.vaciar();
        auto p = e.agregar({.titulo = "uno", .estado = EstadoPub::idea, .orden = 1});
        e.agregar({.titulo = "dos", .estado = EstadoPub::idea, .orden = 2});
        e.agregar({.titulo = "tres", .estado = EstadoPub::revision, .orden = 1});
        Tablero t(*e.store);
        t.resize(1400, 600);
        t.show();
        asentar();
        // Counts paint events per widget and returns false, so the tiles still receive them and
        // paint as usual.
        struct Pintadas : QObject {
            QHash<QObject*, int> veces;
            bool eventFilter(QObject* o, QEvent* ev) override {
                if (ev->type() == QEvent::Paint)
                    ++veces[o];
                return false;
            }
        } pintadas;
        QList<TarjetaPub*> tiles;
        for (EstadoPub s : todos<EstadoPub>())
            tiles << t.columna(s)->tarjetas();
        QCOMPARE(tiles.size(), 3);
        // Installed only after the board has settled, so the first painting of the tiles is not
        // counted.
        for (TarjetaPub* tile : tiles)
            tile->installEventFilter(&pintadas);
        p.titulo = "uno!";
        e.store->editar(p);
        asentar();
        // Holds in both directions: the edited card's tile was painted at least once, and a tile
        // missing from the hash counts as 0.
        for (TarjetaPub* tile : tiles)
            QCOMPARE(pintadas.veces.value(tile) > 0, tile->pub().id == p.id);
        // The same pointers as before the edit. A rebuilt tile would carry no filter and its
        // painting would go unseen. The first two entries are the idea column's because its state
        // comes before revision.
        QCOMPARE(t.columna(EstadoPub::idea)->tarjetas(), tiles.mid(0, 2));
    }
};

QTEST_MAIN(PruebaTablero)
#include "PruebaTablero.moc"
