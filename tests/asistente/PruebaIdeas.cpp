/*
 * Drives the ideas conversation widget, its message rows and its idea cards, and checks both what
 * they show and what reaches the store. Most cases build an Escenario, put the widget on its store
 * and act through keys and clicks; a canned answer comes when the case moves the scenario's clock,
 * so no real second is spent waiting. The failure case uses a Banco instead, whose server keeps
 * the request pending until the test makes it fail. Child widgets are looked up by object name, so
 * renaming one in the interface breaks the lookups here.
 */
#include "Banco.h"
#include "Escenario.h"
#include "Hijo.h"
#include "SocialData/ErrorSocial.h"
#include "SocialUI/asistente/FilaMensaje.h"
#include "SocialUI/asistente/Ideas.h"
#include "SocialUI/asistente/Markdown.h"
#include "SocialUI/asistente/TarjetaIdea.h"
#include "SocialUI/piezas/Avatar.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace std::chrono_literals;

// The ideas conversation on a demo store (canned answers after a virtual second).
class PruebaIdeas : public QObject {
    Q_OBJECT

    static IdeaPropuesta idea(const QString& titulo, const QString& formato = QStringLiteral("reel"),
                              const QString& pilar = QStringLiteral("Detrás de cámaras")) {
        // Only title, format and pillar vary between cases. tarjetaIdea measures the label that
        // shows porque, so changing that text can change the layout it checks.
        return IdeaPropuesta{.titulo = titulo,
                             .formato = formato,
                             .pilar = pilar,
                             .pedido = QStringLiteral("Grabar el taller"),
                             .primeras_lineas = {QStringLiteral("¿Sabías que…?")},
                             .porque = QStringLiteral("Los reels del taller tienen más guardados")};
    }

private slots:
    // Qt Test runs this once before the first case, so the symbol theme is in place before any
    // widget is built.
    void initTestCase() { Simbolos::instalarTema(); }

    // Walks one conversation through its states in order: empty, blank text, prompt, question
    // sent, answer pending, answered, emptied. Each step relies on what the previous one left in
    // the field and the store, so the blocks can't be reordered.
    void vaciaSugerenciasYEnvio() {
        Escenario e;
        e.vaciar(QStringLiteral("Taller"));
        Ideas v(*e.store);
        v.resize(1000, 700);
        v.show();
        asentar();
        QVERIFY(hijo<QWidget>(&v, "inicioIdeas")->isVisible());
        QVERIFY(v.findChild<QLabel*>("explicaIdeas")->text().contains(QStringLiteral("la guía de Taller y")));
        QVERIFY(!v.botonMenu()->isVisibleTo(nullptr) || v.botonMenu()->isHidden());
        QVERIFY(!hijo<QToolButton>(&v, "enviarIdeas")->isEnabled());
        capturar(&v, "ideas-vacia");

        // A blank text sends nothing and stays.
        v.setTexto(QStringLiteral("  \n\t "));
        // The button and the Return key are checked apart, because the key goes to the text field:
        // a disabled button alone doesn't show that the key refuses too.
        QVERIFY(!hijo<QToolButton>(&v, "enviarIdeas")->isEnabled());
        QTest::keyClick(hijo<QPlainTextEdit>(&v, "campoIdeas"), Qt::Key_Return);
        QCOMPARE(v.texto(), QStringLiteral("  \n\t "));
        QVERIFY(e.store->mensajesDelProyecto().isEmpty());

        // A prompt replaces the text and does not send.
        v.findChild<QPushButton*>("sugerencia1")->click();
        // The number in the object name is the zero-based index into sugerencias(), so sugerencia1
        // is the second prompt.
        QCOMPARE(v.texto(), Ideas::sugerencias()[1]);
        QVERIFY(e.store->mensajesDelProyecto().isEmpty());

        // Blanks and newlines around the text are dropped on sending: the stored message is "tres
        // ideas", with its inner space kept.
        v.setTexto(QStringLiteral("\n  tres ideas  \n"));
        QVERIFY(hijo<QToolButton>(&v, "enviarIdeas")->isEnabled());
        QTest::keyClick(hijo<QPlainTextEdit>(&v, "campoIdeas"), Qt::Key_Return);
        asentar();
        QCOMPARE(v.texto(), QString());
        // The question is in the store before the clock moves; the answer will be the second
        // message.
        QCOMPARE(e.store->mensajesDelProyecto().size(), 1);
        QCOMPARE(e.store->mensajesDelProyecto()[0].texto, QStringLiteral("tres ideas"));
        QVERIFY(!hijo<QWidget>(&v, "inicioIdeas")->isVisible());
        QVERIFY(hijo<QWidget>(&v, "pensando")->isVisible());
        QVERIFY(!v.botonMenu()->isHidden());
        // While the model answers, Return keeps the text and asks nothing more.
        v.setTexto(QStringLiteral("otra"));
        // This time the text isn't blank, so it is the pending answer that keeps the button
        // disabled.
        QVERIFY(!hijo<QToolButton>(&v, "enviarIdeas")->isEnabled());
        QTest::keyClick(hijo<QPlainTextEdit>(&v, "campoIdeas"), Qt::Key_Return);
        QCOMPARE(v.texto(), QStringLiteral("otra"));
        QCOMPARE(e.store->mensajesDelProyecto().size(), 1);
        capturar(&v, "ideas-pensando");

        e.reloj.avanzar(1s);
        asentar();
        QVERIFY(!hijo<QWidget>(&v, "pensando")->isVisible());
        const QList<MensajeIdea> m = e.store->mensajesDelProyecto();
        QCOMPARE(m.size(), 2);
        // m[0] is the question and m[1] the answer. fila() gives null for a message whose row
        // hasn't been built, hence the check before the row is used.
        FilaMensaje* respuesta = v.fila(m[1].id);
        QVERIFY(respuesta);
        QCOMPARE(hijo<QLabel>(respuesta, "autorMensaje")->text(), QStringLiteral("Claude"));
        // The count is compared with the stored message and not with a fixed number, so the canned
        // answers can change without touching this case.
        QCOMPARE(respuesta->ideas().size(), m[1].ideas.size());
        capturar(&v, "ideas-respuesta");

        // "Empezar de nuevo" empties the conversation at once.
        v.botonMenu()->menu()->findChild<QAction*>("empezarDeNuevo")->trigger();
        asentar();
        QVERIFY(e.store->mensajesDelProyecto().isEmpty());
        QVERIFY(hijo<QWidget>(&v, "inicioIdeas")->isVisible());
        QVERIFY(v.botonMenu()->isHidden());
    }

    void textoDemasiadoLargo() {
        Escenario e;
        e.vaciar();
        Ideas v(*e.store);
        // Over the function's limit in UTF-8 bytes, though not in characters.
        const QString largo = QStringLiteral("ñ").repeated(Ideas::kMaximoBytes / 2 + 1);
        // "ñ" takes two bytes in UTF-8, so half the limit plus one letter is just over it: for a
        // limit of 10 that is 6 letters and 12 bytes. Counted in characters the text would be
        // about half the limit and would pass.
        v.setTexto(largo);
        v.enviar();
        QCOMPARE(e.store->error(), QStringLiteral("El mensaje es demasiado largo para Claude."));
        // A refused text stays in the field, so the user can shorten it instead of typing it
        // again.
        QCOMPARE(v.texto(), largo);
        QVERIFY(e.store->mensajesDelProyecto().isEmpty());
    }

    // With no project open, sending clears the field but adds no question and leaves nothing
    // pending, unlike the overlong text, which stays.
    void sinProyecto() {
        Escenario e;
        e.store->setProyectoID(std::nullopt);
        Ideas v(*e.store);
        asentar();
        QVERIFY(v.findChild<QLabel*>("explicaIdeas")
                    ->text()
                    .contains(QStringLiteral("la guía de este proyecto")));
        v.setTexto(QStringLiteral("hola"));
        v.enviar();
        QCOMPARE(v.texto(), QString());
        // The scenario isn't emptied here, so the guide may still hold messages of other projects;
        // it is enough that none is listed for the current one.
        QVERIFY(e.store->guia().mensajes.isEmpty() || e.store->mensajesDelProyecto().isEmpty());
        QVERIFY(e.store->pensando().isEmpty());
    }

    // Builds rows straight from messages, without the conversation around them. An author id the
    // store doesn't know gives "Alguien" and a "?" avatar, while no author at all means the answer
    // is Claude's.
    void filas() {
        Escenario e;
        e.vaciar();
        const MensajeIdea deNadie{.id = "m1",
                                  .proyectoID = *e.store->proyectoID(),
                                  .autorID = QStringLiteral("desconocido"),
                                  .texto = QStringLiteral("<b>hola</b>"),
                                  .ideas = {},
                                  .creado = e.reloj.ahora()};
        FilaMensaje f(*e.store, deNadie);
        QCOMPARE(hijo<QLabel>(&f, "autorMensaje")->text(), QStringLiteral("Alguien"));
        QCOMPARE(f.findChild<Avatar*>()->iniciales(), QStringLiteral("?"));
        auto* texto = f.findChild<QLabel*>("textoMensaje");
        // The format has to be set to plain text: a QLabel left on its default guesses, and would
        // show "<b>hola</b>" as a bold word instead of what the user typed.
        QCOMPARE(texto->textFormat(), Qt::PlainText);
        QCOMPARE(texto->text(), QStringLiteral("<b>hola</b>"));

        const MensajeIdea soloIdeas{.id = "m2",
                                    .proyectoID = *e.store->proyectoID(),
                                    .autorID = std::nullopt,
                                    .texto = QString(),
                                    .ideas = {idea("Uno"), idea("Dos")},
                                    .creado = e.reloj.ahora()};
        FilaMensaje c(*e.store, soloIdeas);
        QCOMPARE(hijo<QLabel>(&c, "autorMensaje")->text(), QStringLiteral("Claude"));
        // An answer with ideas but no text makes no Markdown widget at all, so no empty block
        // stands above the cards.
        QVERIFY(!c.findChild<Markdown*>(QStringLiteral("markdown")));
        QCOMPARE(c.ideas().size(), 2);
    }

    // A known format gives its own symbol and its name in the footer. An empty or unknown one
    // falls back to "square" and is left out of the footer, and the dot appears only between two
    // present parts. Formats are matched by case, so "Reel" counts as unknown.
    void tarjetaIdea_data() {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QString>("pilar");
        QTest::addColumn<QString>("simbolo");
        QTest::addColumn<QString>("pie");
        QTest::newRow("reel") << "reel"
                              << "Taller"
                              << "play.rectangle"
                              << "Reel · Taller";
        QTest::newRow("sin formato") << ""
                                     << "Taller"
                                     << "square"
                                     << "Taller";
        QTest::newRow("formato desconocido") << "Reel"
                                             << "Taller"
                                             << "square"
                                             << "Taller";
        QTest::newRow("sin nada") << "xyz"
                                  << ""
                                  << "square"
                                  << "";
    }
    void tarjetaIdea() {
        QFETCH(QString, formato);
        QFETCH(QString, pilar);
        QFETCH(QString, simbolo);
        QFETCH(QString, pie);
        Escenario e;
        e.vaciar();
        TarjetaIdea t(*e.store, idea("Algo", formato, pilar));
        // The label's object name carries the symbol's name, so finding it proves which icon was
        // chosen.
        QVERIFY(t.findChild<QLabel*>("simbolo_" + simbolo));
        QCOMPARE(t.findChild<QLabel*>("pieIdea")->text(), pie);
        // The chart icon sits on the first line of its reason, which stands level with the button's text.
        t.resize(420, 400);
        t.show();
        asentar();
        auto* icono = t.findChild<QLabel*>("simbolo_chart.line.uptrend.xyaxis");
        auto* porque = t.findChild<QLabel*>("porqueIdea");
        QVERIFY(icono && porque);
        // Both points are mapped to the card's coordinates, since positions inside different
        // labels can't be compared directly. The reason may wrap, so the icon is held against the
        // middle of its first line, not of the whole label. One pixel of slack absorbs integer
        // rounding.
        const int centroIcono = icono->mapTo(&t, icono->rect().center()).y();
        const int primeraLinea = porque->mapTo(&t, QPoint(0, porque->fontMetrics().height() / 2)).y();
        QVERIFY2(qAbs(centroIcono - primeraLinea) <= 1,
                 qPrintable(QStringLiteral("%1 / %2").arg(centroIcono).arg(primeraLinea)));
        QPushButton* crear = hijo<QPushButton>(&t, "crearTarjeta");
        const QFontMetrics fb(crear->font());
        // Baseline of a text centred vertically in the button. With height 30, ascent 12 and
        // descent 4, the 16 pixel line starts at 7 and its baseline is at 19, which is (30 + 12 -
        // 4) / 2.
        const int baseBoton =
            crear->mapTo(&t, QPoint(0, (crear->height() + fb.ascent() - fb.descent()) / 2)).y();
        const int basePorque = porque->mapTo(&t, QPoint(0, porque->fontMetrics().ascent())).y();
        QVERIFY2(qAbs(baseBoton - basePorque) <= 1,
                 qPrintable(QStringLiteral("%1 / %2").arg(baseBoton).arg(basePorque)));
    }

    // Titles match exactly in case and blanks, but by canonical equivalence in Unicode: "à"
    // written as a letter plus a combining accent equals the single character.
    void yaEnTablero_data() {
        QTest::addColumn<QString>("tarjeta");
        QTest::addColumn<QString>("idea");
        QTest::addColumn<bool>("ya");
        QTest::newRow("igual") << "Taller de cerámica"
                               << "Taller de cerámica" << true;
        QTest::newRow("otra caja") << "taller de cerámica"
                                   << "Taller de cerámica" << false;
        QTest::newRow("blanco de más") << "Taller de cerámica "
                                       << "Taller de cerámica" << false;
        QTest::newRow("acento combinado")
            << QStringLiteral("Taller de ceràmica").normalized(QString::NormalizationForm_D)
            << "Taller de ceràmica" << true;
    }
    void yaEnTablero() {
        QFETCH(QString, tarjeta);
        QFETCH(QString, idea);
        QFETCH(bool, ya);
        Escenario e;
        e.vaciar();
        // The fetched variable idea hides the helper of the same name, hence the qualified call.
        TarjetaIdea t(*e.store, PruebaIdeas::idea(idea));
        QCOMPARE(hijo<QPushButton>(&t, "crearTarjeta")->text(), QStringLiteral("Crear tarjeta"));
        const Publicacion p = e.agregar({.titulo = tarjeta});
        // The card is refreshed by hand after each change to the board, both here and after the
        // deletion below.
        t.actualizar();
        QCOMPARE(hijo<QPushButton>(&t, "crearTarjeta")->text(),
                 ya ? QStringLiteral("Ya está en el tablero") : QStringLiteral("Crear tarjeta"));
        QCOMPARE(hijo<QPushButton>(&t, "crearTarjeta")->isEnabled(), !ya);
        e.store->borrar(p.id);
        t.actualizar();
        QVERIFY(hijo<QPushButton>(&t, "crearTarjeta")->isEnabled());
        hijo<QPushButton>(&t, "crearTarjeta")->click();
        // The click leaves a draft in nueva() that carries the idea's title.
        QVERIFY(e.store->nueva());
        QCOMPARE(e.store->nueva()->titulo, idea);
    }

    // A failed request gives the sent text back to an empty field; what was typed meanwhile stays.
    void falloDevuelveElTexto_data() {
        // Blanks alone count as an empty field, so the returned text replaces them, while "otra
        // cosa" survives. With another project open nothing is given back, since the text belonged
        // to the first one.
        QTest::addColumn<QString>("escritoMientras");
        QTest::addColumn<bool>("otroProyecto");
        QTest::addColumn<QString>("queda");
        QTest::newRow("field left empty") << QString() << false << "tres ideas para marzo";
        QTest::newRow("only blanks typed") << "  " << false << "tres ideas para marzo";
        QTest::newRow("something new typed") << "otra cosa" << false << "otra cosa";
        QTest::newRow("another project open") << QString() << true << QString();
    }
    void falloDevuelveElTexto() {
        QFETCH(QString, escritoMientras);
        QFETCH(bool, otroProyecto);
        QFETCH(QString, queda);
        Banco b;
        DatosSocial d = datosBase();
        // The second project exists so that the last row can switch to it while the request is
        // pending.
        d.proyectos.append(Proyecto{.id = "p2", .nombre = "Dos", .simbolo = "star", .orden = 2});
        b.entrar(d);
        b.store->setProyectoID(QStringLiteral("p1"));
        Ideas v(*b.store);
        v.resize(900, 600);
        v.show();
        auto* campo = v.findChild<QPlainTextEdit*>(QStringLiteral("campoIdeas"));
        campo->setFocus();
        // The leading blank is typed on purpose: it is missing both from the server's argument and
        // from the text given back.
        QTest::keyClicks(campo, QStringLiteral(" tres ideas para marzo"));
        QTest::keyClick(campo, Qt::Key_Return);
        QCOMPARE(campo->toPlainText(), QString());
        QCOMPARE(b.servidor.argumento<QString>("pedirIdeas"), QStringLiteral("tres ideas para marzo"));
        // The switch must fall between sending and failing; any earlier and the question would
        // belong to p2.
        if (otroProyecto)
            b.store->setProyectoID(QStringLiteral("p2"));
        QTest::keyClicks(campo, escritoMientras);

        // No event loop runs between the failure and the checks, so the store and the field must
        // have reacted by the time fallar() returns.
        QVERIFY(b.servidor.fallar("pedirIdeas", ErrorSocial(QStringLiteral("Clave inválida"))));
        QCOMPARE(b.store->error(), QStringLiteral("Clave inválida"));
        QCOMPARE(campo->toPlainText(), queda);
        // The failed question also leaves the conversation, so sending it again doesn't show it
        // twice.
        QVERIFY(b.store->mensajesDelProyecto().isEmpty());
    }

    // Rows are built from the newest message backwards, and older ones only when the user scrolls
    // up to them. Forty rounds of question and answer give the 80 messages; the clock moves inside
    // the loop so that each question is answered before the next.
    void filasPerezosasDesdeLaMasNueva() {
        Escenario e;
        e.vaciar();
        // Many exchanges through the demo's canned answers.
        for (int i = 0; i < 40; ++i) {
            e.store->pedirIdeas(QStringLiteral("pregunta %1").arg(i));
            e.reloj.avanzar(1s);
        }
        const QList<MensajeIdea> todos = e.store->mensajesDelProyecto();
        QCOMPARE(todos.size(), 80);
        Ideas v(*e.store);
        v.resize(900, 600);
        v.show();
        asentar();
        QVERIFY(v.filasHechas() < 80);
        QVERIFY(v.fila(todos.last().id));
        QVERIFY(!v.fila(todos.first().id));
        auto* barra = hijo<QScrollArea>(&v, "desplazableIdeas")->verticalScrollBar();
        // Reaching the bottom may take some turns of the event loop, so the value is retried
        // instead of read once.
        QTRY_COMPARE(barra->value(), barra->maximum());
        // One jump to the top may build only part of the older rows, so the jump is repeated. The
        // limit of ten makes a view that stops loading fail the case instead of hanging it.
        for (int i = 0; i < 10 && !v.fila(todos.first().id); ++i) {
            barra->setValue(0);
            asentar();
        }
        QVERIFY(v.fila(todos.first().id));
        // Exactly one row for each message: none was built twice on the way up.
        QCOMPARE(v.filasHechas(), 80);
    }
};

// Widgets need a full QApplication, which this macro creates. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PruebaIdeas)
#include "PruebaIdeas.moc"
