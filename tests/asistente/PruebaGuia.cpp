/*
 * Drives the guide's widgets the way a person would and compares what they show with what the
 * store holds. Most guide tests empty an Escenario, put in sections through its store, build a
 * Guia on it and act through buttons, keys or the pointer; asentar() comes between an action and
 * the checks on it. The editor works on its own copy, so the store is where a test sees whether
 * something was saved or dropped. The Markdown tests need no store: they check reading, escaping,
 * links and how the view's height follows its width.
 */
#include "Escenario.h"
#include "Hijo.h"
#include "Plataforma/vistas/Enlaces.h"
#include "SocialUI/asistente/EditorSeccion.h"
#include "SocialUI/asistente/Guia.h"
#include "SocialUI/asistente/LecturaSeccion.h"
#include "SocialUI/asistente/Markdown.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

// The content guide on a demo store, and the Markdown view it shows sections with.
class PruebaGuia : public QObject {
    Q_OBJECT

    static SeccionGuia seccion(Escenario& e, const QString& id, const QString& titulo, double orden,
                               const QString& contenido = QStringLiteral("Texto")) {
        // Dereferences the project id, so the scenario must have a project selected. The section
        // goes in through the store's normal save, and the copy returned lets a test compare
        // against it later.
        SeccionGuia s{.id = id,
                      .proyectoID = *e.store->proyectoID(),
                      .titulo = titulo,
                      .contenido = contenido,
                      .orden = orden};
        e.store->guardarSeccion(s);
        return s;
    }

    static std::optional<SeccionGuia> enStore(const Store& s, const QString& id) {
        // Returns a copy, so the value stays as it was even if the store changes afterwards. An
        // unknown id gives nullopt, which is how the tests see a deletion.
        for (const SeccionGuia& x : s.guia().secciones)
            if (x.id == id)
                return x;
        return std::nullopt;
    }

private slots:
    // Runs once, before the first test.
    void initTestCase() { Simbolos::instalarTema(); }
    // Runs after every test, failed ones included. The link test installs an opener that captures
    // a local list by reference, and it must not outlive that test.
    void cleanup() { Enlaces::fijarAbridor({}); }

    void vaciaYNuevaSeccion() {
        Escenario e;
        e.vaciar();
        Guia g(*e.store);
        g.resize(1100, 700);
        g.show();
        asentar();
        QVERIFY(g.findChild<QWidget*>("guiaVacia")->isVisible());
        // The side buttons are named with the prefix lateral_ and there is one for a section, so
        // an empty guide must have none.
        QVERIFY(g.findChildren<QPushButton*>(QRegularExpression("^lateral_")).isEmpty());
        capturar(&g, "guia-vacia");

        // The new section is stored by the press itself, before anything is typed. The editor then
        // opens on a record that already exists, which is why it has an id to compare with
        // editando().
        g.findChild<QPushButton*>("nuevaSeccion")->click();
        asentar();
        const QList<SeccionGuia> secciones = e.store->seccionesDelProyecto();
        QCOMPARE(secciones.size(), 1);
        QCOMPARE(secciones[0].titulo, QStringLiteral("Nueva sección"));
        // Order starts at 1 in an empty guide and the next section takes 2, as the second press
        // below shows.
        QCOMPARE(secciones[0].orden, 1.0);
        QVERIFY(g.editor());
        QCOMPARE(g.editando(), secciones[0].id);
        QVERIFY(!g.findChild<QWidget*>("guiaVacia")->isVisible());
        QCOMPARE(g.botonLateral(secciones[0].id)->text(), QStringLiteral("Nueva sección"));
        capturar(&g, "guia-editor");
        // Cancelled before typing, the stored section stays.
        g.editor()->findChild<QPushButton*>("cancelarSeccion")->click();
        asentar();
        QVERIFY(!g.editor());
        QVERIFY(g.lectura(secciones[0].id));
        g.findChild<QPushButton*>("nuevaSeccion")->click();
        asentar();
        // value(1) gives a default section if the second is missing, so the comparison fails
        // cleanly instead of reading past the end of the list.
        QCOMPARE(e.store->seccionesDelProyecto().value(1).orden, 2.0);
    }

    void editarCancelarGuardar() {
        Escenario e;
        e.vaciar();
        const auto a = seccion(e, "a", "Tono", 1);
        const auto b = seccion(e, "b", "Pilares", 2);
        Guia g(*e.store);
        g.resize(1100, 700);
        g.show();
        asentar();
        // A double click opens the editor; typing and opening another section drops what was typed.
        QTest::mouseDClick(g.lectura("a")->findChild<QLabel*>("tituloSeccion"), Qt::LeftButton);
        asentar();
        QCOMPARE(g.editando(), QStringLiteral("a"));
        // Typed text lives in the editor alone. Opening b replaces that editor without saving, so
        // the store still has Tono for a.
        hijo<QLineEdit>(g.editor(), "tituloEditor")->setText(QStringLiteral("cambiado"));
        hijo<QPushButton>(g.lectura("b"), "editarSeccion")->click();
        asentar();
        QCOMPARE(g.editando(), QStringLiteral("b"));
        QCOMPARE(enStore(*e.store, "a")->titulo, QStringLiteral("Tono"));
        // Escape cancels.
        hijo<QPlainTextEdit>(g.editor(), "contenidoEditor")->setPlainText(QStringLiteral("nuevo"));
        hijo<QPlainTextEdit>(g.editor(), "contenidoEditor")->setFocus();
        QTest::keyClick(hijo<QPlainTextEdit>(g.editor(), "contenidoEditor"), Qt::Key_Escape);
        asentar();
        QVERIFY(!g.editando());
        // Compares the whole section, not just its text, so a cancel that touched any compared
        // field would be noticed.
        QCOMPARE(*enStore(*e.store, "b"), b);
        // Ctrl+S saves the whole copy, an empty title too, and closes.
        g.editar(QStringLiteral("a"));
        asentar();
        // An empty title is accepted and stored as it is, with no default put in its place. The
        // side button then has an empty text too.
        hijo<QLineEdit>(g.editor(), "tituloEditor")->clear();
        hijo<QPlainTextEdit>(g.editor(), "contenidoEditor")
            ->setPlainText(QStringLiteral("## Voz\n- cercana"));
        hijo<QPlainTextEdit>(g.editor(), "contenidoEditor")->setFocus();
        QTest::keyClick(hijo<QPlainTextEdit>(g.editor(), "contenidoEditor"), Qt::Key_S, Qt::ControlModifier);
        asentar();
        QVERIFY(!g.editando());
        QCOMPARE(enStore(*e.store, "a")->titulo, QString());
        QCOMPARE(enStore(*e.store, "a")->contenido, QStringLiteral("## Voz\n- cercana"));
        QCOMPARE(g.botonLateral("a")->text(), QString());
        // Two lines give two blocks, the heading and the bullet, which shows that the reading view
        // was rebuilt from the saved text.
        QCOMPARE(hijo<Markdown>(g.lectura("a"), "markdown")->bloques().size(), 2);
        // "Borrar sección" deletes without asking.
        g.editar(QStringLiteral("b"));
        asentar();
        g.editor()->findChild<QPushButton*>("borrarSeccion")->click();
        asentar();
        QVERIFY(!enStore(*e.store, "b"));
        QVERIFY(!g.lectura("b"));
        // Only the saving of a matters here; its returned copy is never compared.
        Q_UNUSED(a);
    }

    // However the editor opens, the keyboard is in it: what is typed lands in its text, and Escape or Ctrl+S
    // act at once. Keys go wherever the focus is, as a person's would.
    void abrirEditorLlevaElTeclado_data() {
        QTest::addColumn<QString>("como");
        QTest::addColumn<bool>("guardar");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("contenido");
        // The expected texts also fix where the cursor starts. In an existing section it is at the
        // end of the content, so Texto becomes Texto y mas. In a new one the title is selected, so
        // typing replaces Nueva sección with what was typed, leading space included. With Escape
        // both stay as they were.
        QTest::newRow("Editar, then Escape") << "editar" << false << "Tono"
                                             << "Texto";
        QTest::newRow("Editar, then Ctrl+S") << "editar" << true << "Tono"
                                             << "Texto y mas";
        QTest::newRow("double click, then Ctrl+S") << "doble" << true << "Tono"
                                                   << "Texto y mas";
        QTest::newRow("Nueva sección names it") << "nueva" << true << " y mas"
                                                << "";
        QTest::newRow("Nueva sección, then Escape") << "nueva" << false << "Nueva sección"
                                                    << "";
    }
    void abrirEditorLlevaElTeclado() {
        QFETCH(QString, como);
        QFETCH(bool, guardar);
        QFETCH(QString, titulo);
        QFETCH(QString, contenido);
        Escenario e;
        e.vaciar();
        seccion(e, "a", "Tono", 1);
        Guia g(*e.store);
        g.resize(1100, 700);
        g.show();
        // Without an active window there is no focus widget, and the keys sent further down would
        // have nowhere to go.
        QVERIFY(QTest::qWaitForWindowActive(&g));
        asentar();
        // The section is found by its object name, and real mouse clicks are used instead of
        // click() because a click can move the focus, which is what this test is about.
        auto* lectura = g.findChild<QWidget*>(QStringLiteral("lectura_a"));
        if (como == QLatin1String("editar"))
            QTest::mouseClick(lectura->findChild<QPushButton*>(QStringLiteral("editarSeccion")),
                              Qt::LeftButton);
        else if (como == QLatin1String("doble"))
            QTest::mouseDClick(lectura->findChild<QLabel*>(QStringLiteral("tituloSeccion")), Qt::LeftButton);
        else
            QTest::mouseClick(g.findChild<QPushButton*>(QStringLiteral("nuevaSeccion")), Qt::LeftButton);
        asentar();
        QVERIFY(g.editando());
        // A new section gets its id from the store, so the test has to ask the guide which one is
        // open.
        const QString id = *g.editando();
        auto* editor = g.findChild<QWidget*>(QStringLiteral("editor_") + id);
        // Any field inside the editor will do here. Which one it is comes out of the texts
        // compared at the end.
        QVERIFY(editor && editor->isAncestorOf(QApplication::focusWidget()));

        // With a null widget QTest sends the keys to whatever has the focus. Naming the field
        // would make the test pass even if the focus had stayed on the button.
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral(" y mas"));
        if (guardar)
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_S, Qt::ControlModifier);
        else
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        asentar();
        QVERIFY(!g.editando());
        QCOMPARE(enStore(*e.store, id)->titulo, titulo);
        QCOMPARE(enStore(*e.store, id)->contenido, contenido);
        // Closed, it leaves the keyboard on the guide, not on one of its buttons.
        QVERIFY(!qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    }

    void editorSeQuedaSiSuSeccionDesaparece() {
        Escenario e;
        e.vaciar();
        seccion(e, "a", "Tono", 1);
        Guia g(*e.store);
        g.show();
        asentar();
        g.editar(QStringLiteral("a"));
        asentar();
        hijo<QPlainTextEdit>(g.editor(), "contenidoEditor")->setPlainText(QStringLiteral("a medio escribir"));
        // Kept to compare addresses afterwards: a rebuilt editor with the same text would have
        // lost the cursor and the undo history, so it must be the very same object.
        EditorSeccion* editor = g.editor();
        // Someone else deletes it: what is typed stays until the editor is closed.
        e.store->borrarSeccion(QStringLiteral("a"));
        asentar();
        QCOMPARE(g.editor(), editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(hijo<QPlainTextEdit>(editor, "contenidoEditor")->toPlainText(),
                 QStringLiteral("a medio escribir"));
        // Saving from the surviving editor stores the section again under its old id, so the
        // deletion is undone by whoever was still writing.
        editor->findChild<QPushButton*>("guardarSeccion")->click();
        asentar();
        QCOMPARE(enStore(*e.store, "a")->contenido, QStringLiteral("a medio escribir"));
    }

    void lineaActualizada_data() {
        QTest::addColumn<bool>("conFecha");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("esperado");
        // Without a date there is no line at all. With one, the person is added only when the
        // store knows them; an unknown id is left out instead of being shown raw.
        QTest::newRow("sin fecha") << false << QString() << QString();
        QTest::newRow("persona conocida") << true << "yo"
                                          << "Actualizada ayer por ";
        QTest::newRow("persona desconocida") << true << "nadie"
                                             << "Actualizada ayer";
        QTest::newRow("sin persona") << true << QString() << "Actualizada ayer";
    }
    void lineaActualizada() {
        QFETCH(bool, conFecha);
        QFETCH(QString, editor);
        QFETCH(QString, esperado);
        Escenario e;
        e.vaciar();
        SeccionGuia s = seccion(e, "a", "Tono", 1);
        // The date is taken from the scenario's clock, one day back, so the wording stays "ayer"
        // whatever day the test runs. These changes are made to the local copy and not saved: both
        // the text and the widget work from the section handed to them.
        if (conFecha)
            s.actualizada = e.reloj.ahora().addDays(-1);
        if (editor == QStringLiteral("yo"))
            s.editadaPor = e.store->yo();
        else if (!editor.isEmpty())
            s.editadaPor = editor;
        // The name comes from the demo store, so the row holds just the beginning of the sentence
        // and the rest is joined here.
        if (editor == QStringLiteral("yo"))
            esperado += e.store->yoMismo()->nombre;
        QCOMPARE(LecturaSeccion::lineaActualizada(*e.store, s), esperado);
        LecturaSeccion l(*e.store, s, [] {});
        l.show();
        QCOMPARE(hijo<QLabel>(&l, "actualizada")->isVisible(), conFecha);
        // "Editar" shows only while the pointer is over the section.
        auto* efecto =
            qobject_cast<QGraphicsOpacityEffect*>(hijo<QPushButton>(&l, "editarSeccion")->graphicsEffect());
        QCOMPARE(efecto->opacity(), 0.0);
        // Enter and leave events are sent by hand, so the result doesn't depend on where the real
        // pointer is.
        QEnterEvent entrar(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&l, &entrar);
        QCOMPARE(efecto->opacity(), 1.0);
        QEvent salir(QEvent::Leave);
        QCoreApplication::sendEvent(&l, &salir);
        QCOMPARE(efecto->opacity(), 0.0);
    }

    void ladoLlevaALaSeccion() {
        Escenario e;
        e.vaciar();
        // Twelve sections of eight lines are far taller than the 500 pixel window, so there is
        // something to scroll.
        for (int i = 0; i < 12; ++i)
            seccion(e, QString::number(i), QStringLiteral("Sección %1").arg(i), i,
                    QStringLiteral("Una línea\n").repeated(8));
        Guia g(*e.store);
        g.resize(1000, 500);
        g.show();
        asentar();
        g.botonLateral("9")->click();
        asentar();
        auto* barra = hijo<QScrollArea>(&g, "desplazableGuia")->verticalScrollBar();
        // The position is measured in the scrolled content, not in the window, so it doesn't
        // change with the current scroll.
        const int y =
            g.lectura("9")->mapTo(hijo<QScrollArea>(&g, "desplazableGuia")->widget(), QPoint(0, 0)).y();
        // The section goes to the top if it can. Near the end the bar runs out first: with a
        // section at 1800 and a maximum of 1500, the bar stops at 1500.
        QCOMPARE(barra->value(), qMin(y, barra->maximum()));
        // Guards the comparison above, which would also hold with nothing to scroll, as both sides
        // would be 0.
        QVERIFY(barra->value() > 0);
        capturar(&g, "guia-secciones");
    }

    void markdownMuestraCadaBloque() {
        // Ten lines, each meant to become a block of its own even with no blank line between them.
        // The last has a single hash, which is not read as a heading and stays a paragraph with
        // its hash.
        const QString texto = QStringLiteral(
            "## Título\n### Subtítulo\nPárrafo con **negrita**, *cursiva*, ~~tachado~~ y `código`.\n"
            "> una cita **fuerte**\n- [x] hecho\n- [ ] pendiente\n- viñeta\n12. numerada\n"
            "[sitio](https://pelmaro.mx) y <img src=x onerror=alert(1)> &amp;\n# no es título");
        Markdown m(texto);
        m.resize(760, 10);
        m.show();
        asentar();
        QCOMPARE(m.bloques().size(), 10);
        const QString plano = m.document()->toPlainText();
        // Markup of other kinds shows literally: no image, no decoded entity.
        QVERIFY(plano.contains(QStringLiteral("<img src=x onerror=alert(1)> &amp;")));
        QVERIFY(plano.contains(QStringLiteral("# no es título")));
        // The markers of styles that were recognised are consumed. This looks at the plain text,
        // where leftover asterisks would show.
        QVERIFY(!plano.contains(QStringLiteral("**")));
        QVERIFY(m.toHtml().contains(QStringLiteral("&lt;img")));
        QCOMPARE(m.enlaces(), QStringList{QStringLiteral("https://pelmaro.mx")});
        // Ten blocks need more than ten lines of the base font, so the height has to take in more
        // than the bare text.
        QVERIFY(m.heightForWidth(760) > 10 * m.fontMetrics().height());
        // Blank lines add nothing.
        QCOMPARE(Markdown(QStringLiteral("a\n\n\n\nb")).heightForWidth(400),
                 Markdown(QStringLiteral("a\nb")).heightForWidth(400));
        // A text of spaces, tabs and line breaks has no blocks and takes no height.
        QCOMPARE(Markdown(QStringLiteral(" \n\t\n")).heightForWidth(400), 0);
        m.resize(760, m.heightForWidth(760));
        capturar(&m, "markdown");
    }

    // Numbered items of a list put their text at one place whatever their digits: every digit as wide.
    void markdownNumerosDeIgualAncho() {
        // In many fonts a 1 is narrower than an 8, so 11 and 18 would push their texts to
        // different places if each margin came from its own number.
        Markdown m(QStringLiteral("10. diez\n11. once\n18. dieciocho"));
        m.resize(400, 200);
        m.show();
        asentar();
        QList<qreal> margenes;
        // Walks the document's own blocks, one for each item. The count is checked first, so that
        // the indexed reads below are within the list.
        for (QTextBlock b = m.document()->begin(); b.isValid(); b = b.next())
            margenes << b.blockFormat().leftMargin();
        QCOMPARE(margenes.size(), 3);
        QCOMPARE(margenes[1], margenes[0]);
        QCOMPARE(margenes[2], margenes[0]);
    }

    // The text is laid out at every new width: inside a layout (which asks the height first, so that the view
    // then only follows the new height) as tall as a view made at that width, with nothing left to scroll;
    // and alone, resized with no height asked.
    void markdownSigueElAncho() {
        QStringList lineas;
        // Long bullets, so that the number of wrapped lines, and with it the height, depends on
        // the width.
        for (int i = 0; i < 40; ++i)
            lineas << QStringLiteral("- Una viñeta número %1 con **texto** que se alarga hasta partirse en "
                                     "renglones cuando la columna es angosta")
                          .arg(i);
        const QString texto = lineas.join(u'\n');
        QWidget marco;
        auto* capa = new QVBoxLayout(&marco);
        auto* m = new Markdown(texto);
        capa->addWidget(m);
        // The stretch takes the spare height. Without it the layout could make the view taller
        // than its text, and the height check would fail.
        capa->addStretch(1);
        marco.resize(700, 4000);
        marco.show();
        // Narrower than the start, wider, narrower again, the same width twice and then widest: a
        // height kept from an earlier width would be caught in either direction, and the repeat
        // must change nothing.
        for (int ancho : {300, 700, 450, 450, 900}) {
            marco.resize(ancho, 4000);
            asentar();
            // The layout's margins make the view narrower than the window, so its real width is
            // read back instead of using ancho.
            const int w = m->viewport()->width();
            QCOMPARE(m->document()->textWidth(), qreal(w));
            // A view made from scratch has no earlier layout to carry over, which makes it the
            // reference for the right height.
            QCOMPARE(m->height(), Markdown(texto).heightForWidth(w));
            QCOMPARE(m->verticalScrollBar()->maximum(), 0);
        }
        // Resized with no height asked before: laid out at the new width all the same.
        Markdown solo(texto);
        solo.resize(300, 200);
        solo.show();
        asentar();
        solo.resize(500, 200);
        asentar();
        QCOMPARE(solo.document()->textWidth(), qreal(solo.viewport()->width()));
    }

    // A long text paints its first screen before the whole of it is laid out, exactly as it paints once laid
    // out; then it takes the text's exact height, with nothing left to scroll.
    void markdownLargoPintaAntesDeMedirse() {
        QStringList lineas;
        // Five lines a turn, 1500 in all, with mixed kinds of block, so that a slip in any of
        // their estimated places would move the picture.
        for (int i = 0; i < 300; ++i)
            lineas << QStringLiteral("## Título %1 con `código`").arg(i)
                   << QStringLiteral("- Viñeta %1 con **negrita** y un texto que se alarga hasta partirse en "
                                     "dos renglones en una columna angosta")
                          .arg(i)
                   << QStringLiteral("> Una cita *breve*") << QStringLiteral("12. Numerada")
                   << QStringLiteral("- [x] Hecha");
        QWidget marco;
        auto* capa = new QVBoxLayout(&marco);
        // The focus stays here, so that no text cursor blinks into the pictures.
        auto* campo = new QLineEdit;
        capa->addWidget(campo);
        auto* m = new Markdown(lineas.join(u'\n'));
        capa->addWidget(m);
        capa->addStretch(1);
        campo->setFocus();
        marco.resize(520, 800);
        marco.show();
        // Taken straight after show(), with no wait in between, so that it catches the view before
        // the full layout. Adding asentar() here would make the final comparison meaningless.
        const QImage primera = m->grab(QRect(0, 0, m->width(), 400)).toImage();
        // A document's height can have a fraction, and a widget's cannot. Rounding up, 1234.2 to
        // 1235, leaves no sliver to scroll. The macro calls this again on each try, because the
        // document's height may still be changing.
        const auto exacto = [m] { return qCeil(m->document()->size().height()); };
        QTRY_COMPARE_WITH_TIMEOUT(m->height(), exacto(), 30000);
        QCOMPARE(m->document()->textWidth(), qreal(m->viewport()->width()));
        QCOMPARE(m->verticalScrollBar()->maximum(), 0);
        // Pixel for pixel the same top 400 rows, so nothing on the first screen jumps when the
        // rest has been measured.
        QCOMPARE(m->grab(QRect(0, 0, m->width(), 400)).toImage(), primera);
    }

    void enlacesAbrenSoloWebYCorreo_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("abre");
        // All of these are read as links, including the refused ones, and the decision comes when
        // they are pressed. The mail row has just an address in angle brackets, with no scheme
        // typed, and the last row has its address inside quotes.
        QTest::newRow("https") << "[a](https://x.mx)" << true;
        QTest::newRow("mailto") << "<ana@x.mx>" << true;
        QTest::newRow("javascript") << "[a](javascript:alert(1))" << false;
        QTest::newRow("file") << "[a](file:///etc/passwd)" << false;
        QTest::newRow("comillas") << "[a](\"https://x.mx\")" << false;
    }
    void enlacesAbrenSoloWebYCorreo() {
        QFETCH(QString, texto);
        QFETCH(bool, abre);
        QList<QUrl> abiertos;
        Enlaces::fijarAbridor([&](const QUrl& u) {
            abiertos << u;
            return true;
        });
        Markdown m(texto);
        QCOMPARE(m.enlaces().size(), 1);
        // A link carries its position in enlaces() instead of its address, so "0" means the first
        // one. The real address is looked up when the link is activated.
        emit m.anchorClicked(QUrl(QStringLiteral("0")));
        QCOMPARE(abiertos.size(), abre ? 1 : 0);
        // The same through the single-line label.
        QScopedPointer<QLabel> l(Markdown::enLinea(texto));
        emit l->linkActivated(QStringLiteral("0"));
        // The list keeps growing across both ways in, so an allowed link has been opened twice by
        // now and a refused one still not at all.
        QCOMPARE(abiertos.size(), abre ? 2 : 0);
    }

    void etiquetaEnLineaEscapa() {
        QScopedPointer<QLabel> l(Markdown::enLinea(QStringLiteral("**a** <b>x</b> \"y\" &amp;")));
        QCOMPARE(l->textFormat(), Qt::RichText);
        // The asterisks become real bold tags, while tags that were typed are escaped and show as
        // text. A typed &amp; turns into &amp;amp; so that the reader sees exactly what was
        // written.
        QVERIFY(l->text().contains(QStringLiteral("<b>a</b> &lt;b&gt;x&lt;/b&gt; &quot;y&quot; &amp;amp;")));
        // A text the reading gives up on is shown as typed.
        QScopedPointer<QLabel> p(Markdown::enLinea(QStringLiteral("**a** ") + QChar(0xD800)));
        QCOMPARE(p->textFormat(), Qt::PlainText);
    }
};

// Widgets, focus and painting need a full QApplication, so this uses the main that creates one.
QTEST_MAIN(PruebaGuia)
#include "PruebaGuia.moc"
