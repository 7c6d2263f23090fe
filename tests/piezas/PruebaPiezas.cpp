/*
 * Checks small interface pieces by calling their static helpers, reading the state and sizes of
 * their widgets, and driving them with simulated clicks and keys. A test with a matching _data
 * function runs once per row and fetches the row's columns by name. Tests that need publications
 * build their own Escenario, empty it and add cards; tiles and menus work on its store, so a click
 * or a menu action changes the store and the test reads the result back from there. The Escenario
 * is declared before the widgets that use it, so it is destroyed after them.
 */
#include "Escenario.h"
#include "Hijo.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/Avatar.h"
#include "SocialUI/piezas/Colores.h"
#include "SocialUI/piezas/EtiquetaSeleccionable.h"
#include "SocialUI/piezas/MenuPub.h"
#include "SocialUI/piezas/Partir.h"
#include "SocialUI/planificacion/TarjetaPub.h"
#include "SocialUI/ventana/Opciones.h"

#include <QClipboard>
#include <QMimeData>
#include <QSet>
#include <functional>

// Test columns travel as QVariant, so the types used in addColumn and QFETCH must be known to the
// meta-type system.
Q_DECLARE_METATYPE(Opciones)
Q_DECLARE_METATYPE(std::optional<Gente>)

// The shared pieces: command-line options, colours, state label, avatar, card tile, card menu, the selectable
// label and the long words it breaks.
class PruebaPiezas : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test, so the widgets in every test are built with
    // the theme already installed.
    void initTestCase() { Simbolos::instalarTema(); }

    // The rows hold only the options; opciones() puts the program path in front. Together they fix
    // the reading rules: the first of two repeated options wins, the order of flags does not
    // matter, and names must match in exact case.
    void opciones_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Opciones>("esperado");
        QTest::newRow("sin argumentos") << QStringList{} << Opciones{};
        QTest::newRow("demo y tablero")
            << QStringList{"--demo", "--tablero"} << Opciones{.demo = true, .tablero = true};
        QTest::newRow("primera pantalla gana")
            << QStringList{"--pantalla=ideas", "--pantalla=guia"} << Opciones{.pantalla = Pantalla::ideas};
        // Values are case-sensitive too: "Guia" does not match guia, and a value that matches no
        // screen gives publicaciones, as the empty one below does.
        QTest::newRow("pantalla en mayúsculas")
            << QStringList{"--pantalla=Guia"} << Opciones{.pantalla = Pantalla::publicaciones};
        QTest::newRow("pantalla vacía")
            << QStringList{"--pantalla="} << Opciones{.pantalla = Pantalla::publicaciones};
        // The value has to be joined with "=". It is not taken from the next argument, so both
        // arguments are ignored here.
        QTest::newRow("pantalla sin igual") << QStringList{"--pantalla", "auditorias"} << Opciones{};
        QTest::newRow("selección vacía") << QStringList{"--sel="} << Opciones{.seleccion = QString()};
        QTest::newRow("primera selección gana")
            << QStringList{"--sel=a-b", "--sel=c"} << Opciones{.seleccion = QStringLiteral("a-b")};
        QTest::newRow("equipo y perfil")
            << QStringList{"--perfil", "--equipo"} << Opciones{.equipo = true, .perfil = true};
        QTest::newRow("otras mayúsculas se ignoran") << QStringList{"--DEMO", "--Tablero"} << Opciones{};
    }
    void opciones() {
        QFETCH(QStringList, args);
        QFETCH(Opciones, esperado);
        // The path must come first because leer skips the first element; without it the row's
        // first option would be lost.
        QCOMPARE(Opciones::leer(QStringList{"/ruta/pelmaro-social"} + args), esperado);
        // The program's own path never counts as an option.
        QCOMPARE(Opciones::leer({"--demo"}).demo, false);
    }

    void coloresDeEstadosYProyectos() {
        QCOMPARE(colorDe(EstadoPub::idea), Apariencia::Color::gris);
        QCOMPARE(colorDe(EstadoPub::publicado), Apariencia::Color::teal);
        QCOMPARE(colorDe(ColorProyecto::rojo), Apariencia::Color::rojo);
        QCOMPARE(colorDe(ColorProyecto::gris), Apariencia::Color::gris);
        // A set drops repeats, so its size counts different colours, not project colours. If two
        // of twelve project colours shared one, the size would be 11.
        QSet<int> vistos;
        for (ColorProyecto c : todos<ColorProyecto>())
            vistos.insert(int(colorDe(c)));
        QCOMPARE(vistos.size(), 12);
    }

    // Initials are the upper-cased first letters of at most two words, so "ana maría lópez" gives
    // "AM". A name of blanks has no words and gives no initials, which differs from having no
    // person at all, shown as "?". The tooltip keeps the name exactly as stored, blanks included.
    void avatar_data() {
        QTest::addColumn<std::optional<Gente>>("gente");
        QTest::addColumn<QString>("iniciales");
        QTest::addColumn<QString>("ayuda");
        QTest::newRow("sin persona") << std::optional<Gente>() << "?"
                                     << "Sin responsable";
        QTest::newRow("tres palabras")
            << std::optional<Gente>(Gente{.id = "a", .nombre = "ana maría lópez"}) << "AM"
            << "ana maría lópez";
        QTest::newRow("una palabra") << std::optional<Gente>(Gente{.id = "b", .nombre = "Beto"}) << "B"
                                     << "Beto";
        QTest::newRow("nombre en blanco") << std::optional<Gente>(Gente{.id = "c", .nombre = "  "}) << ""
                                          << "  ";
    }
    void avatar() {
        QFETCH(std::optional<Gente>, gente);
        QFETCH(QString, iniciales);
        QFETCH(QString, ayuda);
        Avatar a(gente, 18);
        QCOMPARE(a.iniciales(), iniciales);
        QCOMPARE(a.toolTip(), ayuda);
        // The background depends only on whether there is a person, not on the name: the
        // blank-name row still expects the accent colour.
        QCOMPARE(a.colorFondo(), gente ? Apariencia::color(Apariencia::Color::acento, 0.85)
                                       : Apariencia::color(Apariencia::Color::gris, 0.5));
        QCOMPARE(a.size(), QSize(18, 18));
    }

    void avatarTamanoDeIniciales() {
        Avatar chico(std::nullopt, 18);
        Avatar grande(std::nullopt, 40);
        // The initials take 0.42 of the side: 18 × 0.42 = 7.56, rounded to 8 pixels, and 40 × 0.42
        // = 16.8, rounded to 17. QFontInfo reports the font really in use, so a size that was
        // asked for but not honoured fails here.
        QCOMPARE(QFontInfo(chico.fuenteIniciales()).pixelSize(), qRound(7.56));
        QCOMPARE(QFontInfo(grande.fuenteIniciales()).pixelSize(), qRound(16.8));
    }

    // An empty QUrl means there is no photo to load. Text without a scheme and file: addresses
    // both end up so, which keeps a stored photo field from reading local files. The check needs
    // no widget and no network.
    void avatarSoloCargaDireccionesWeb() {
        auto conFoto = [](const QString& f) {
            return std::optional<Gente>(Gente{.id = "x", .nombre = "X", .foto = f});
        };
        QVERIFY(Avatar::urlFoto(conFoto("")).isEmpty());
        QVERIFY(Avatar::urlFoto(conFoto("no es url")).isEmpty());
        QVERIFY(Avatar::urlFoto(conFoto("file:///etc/passwd")).isEmpty());
        QCOMPARE(Avatar::urlFoto(conFoto("https://ej.mx/f.jpg")), QUrl("https://ej.mx/f.jpg"));
    }

    void tarjetaTextos() {
        Escenario e;
        e.vaciar();
        const Publicacion sin = e.agregar({.titulo = ""});
        const Publicacion blanco = e.agregar({.titulo = "   "});
        const Publicacion fechada =
            e.agregar({.titulo = "Regalo", .fechaSalida = QDateTime(QDate(2026, 3, 3), QTime(18, 0))});
        // Only a truly empty title gets the placeholder; the next line shows that a title of
        // blanks is kept as it is.
        QCOMPARE(TarjetaPub::tituloDe(sin), "Sin título");
        QCOMPARE(TarjetaPub::tituloDe(blanco), "   ");
        QCOMPARE(TarjetaPub::textoFecha(sin), QString());
        QCOMPARE(TarjetaPub::textoFecha(fechada), "3 mar, 18:00");
        // The first flag set to false asks for the full tile, whose meta row holds the avatar; the
        // compact form leaves it out. The avatar is there even when nobody is responsible.
        TarjetaPub t(*e.store, sin, false, false);
        QVERIFY(t.findChild<Avatar*>(QStringLiteral("avatar")));
        QCOMPARE(hijo<Avatar>(&t, "avatar")->toolTip(), "Sin responsable");
        QVERIFY(!t.vistaArrastre().isNull());
    }

    // The counts come from different places: attachments add links, files and the design link (2 +
    // 1 + 1 = 4), and the checklist gives 3 done out of 5. A change request is also a comment, so
    // four comments and one request give 5 comments and 1 change.
    void tarjetaIndicadores() {
        Escenario e;
        e.vaciar();
        Publicacion p{.titulo = "Con todo", .redes = {}};
        p.enlaces = {Enlace("a", "https://a"), Enlace("b", "https://b")};
        p.archivos = {Enlace("c", "https://c")};
        p.enlaceDiseno = "https://diseño";
        p.pendientes = {Pendiente("1", true), Pendiente("2", true), Pendiente("3", true),
                        Pendiente("4", false), Pendiente("5", false)};
        p = e.agregar(p);
        for (int i = 0; i < 4; ++i)
            e.store->comentar(QStringLiteral("hola"), Comentario::Tipo::comentario, p.id);
        e.store->comentar(QStringLiteral("cambia esto"), Comentario::Tipo::cambio, p.id);
        auto ind = TarjetaPub::indicadores(p, *e.store);
        QCOMPARE(ind, (TarjetaPub::Indicadores{
                          .cambios = 1, .comentarios = 5, .hechos = 3, .pendientes = 5, .adjuntos = 4}));
        // The last comment is the change request added just above. Once resolved it stops counting
        // as an open change.
        e.store->resolver(e.store->comentarios(p.id).last());
        QCOMPARE(TarjetaPub::indicadores(p, *e.store).cambios, 0);

        // The networks are emptied on purpose, since a single network is enough to show the row,
        // as the next card proves.
        const Publicacion vacia = e.agregar({.titulo = "Nada", .redes = {}});
        QVERIFY(!TarjetaPub::conIndicadores(vacia, TarjetaPub::indicadores(vacia, *e.store)));
        const Publicacion soloRedes = e.agregar({.titulo = "Redes", .redes = {Red::instagram}});
        QVERIFY(TarjetaPub::conIndicadores(soloRedes, TarjetaPub::indicadores(soloRedes, *e.store)));
        // The indicator row adds to the tile's height.
        TarjetaPub a(*e.store, vacia, false, false), b(*e.store, soloRedes, false, false);
        // Both tiles are measured at the same width and have one-word titles, so the difference in
        // height comes from the indicator row.
        QVERIFY(b.heightForWidth(240) > a.heightForWidth(240));
    }

    // The title's lines never run past the tile: a word wider than the line is cut with an ellipsis, and
    // whatever does not fit in two lines ends in one.
    void tarjetaLineasDelTitulo_data() {
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QStringList>("esperadas"); // "…" marks a line that must be cut
        QTest::newRow("cabe") << "El mejor regalo" << 300 << QStringList{"El mejor regalo"};
        QTest::newRow("dos líneas") << "El mejor regalo" << 70 << QStringList{"El mejor", "regalo"};
        // A first word too wide for its line is cut there and still takes the whole line, so "uno"
        // goes to the second one.
        QTest::newRow("primera palabra larga")
            << "Supercalifragilístico uno" << 50 << QStringList{"…", "uno"};
        // The second line receives all the remaining words and is then cut, so no third line
        // appears. Only the ellipsis is checked, because where the cut falls depends on the font.
        QTest::newRow("tres líneas") << "uno dos tres cuatro cinco seis" << 60 << QStringList{"uno dos", "…"};
    }
    void tarjetaLineasDelTitulo() {
        QFETCH(QString, titulo);
        QFETCH(int, ancho);
        QFETCH(QStringList, esperadas);
        // The widths in the rows are chosen for this font; with another one the words would fall
        // on different lines.
        const QFont f = Apariencia::fuente(Apariencia::Texto::caption, QFont::Medium);
        const QStringList lineas = TarjetaPub::lineasDelTitulo(titulo, f, ancho);
        // QCOMPARE leaves the test on failure, so the loop can index both lists with the same i.
        QCOMPARE(lineas.size(), esperadas.size());
        for (int i = 0; i < lineas.size(); ++i) {
            QVERIFY2(QFontMetrics(f).horizontalAdvance(lineas[i]) <= ancho, qPrintable(lineas[i]));
            if (esperadas[i] == "…")
                QVERIFY2(lineas[i].endsWith(QChar(0x2026)), qPrintable(lineas[i]));
            else
                QCOMPARE(lineas[i], esperadas[i]);
        }
    }

    // Each indicator's icon has the colour of its number: orange for open change requests.
    void tarjetaIconoDeCambiosNaranja() {
        Escenario e;
        e.vaciar();
        const Publicacion p = e.agregar({.titulo = "Con cambios", .redes = {}});
        e.store->comentar(QStringLiteral("cambia esto"), Comentario::Tipo::cambio, p.id);
        TarjetaPub t(*e.store, p, false, false);
        // The tile is never shown, so it gets its size by hand before grab() paints it; the
        // positions below are counted from the image's right and bottom edges.
        t.resize(240, t.heightForWidth(240));
        const QImage img = t.grab().toImage();
        // The indicator row's trailing 40 points hold only the label: every drawn pixel is orange.
        const QColor fondo = img.pixelColor(img.width() / 2, img.height() - 4);
        const int alto = QFontMetrics(Apariencia::fuente(Apariencia::Texto::caption2)).height();
        int dibujados = 0;
        // The band scanned is one text line high and ends 10 pixels above the bottom. Across, it
        // runs from 50 to 10 pixels before the right edge: columns 190 to 229 when the image is
        // 240 wide.
        for (int y = img.height() - 10 - alto; y < img.height() - 10; ++y)
            for (int x = img.width() - 50; x < img.width() - 10; ++x) {
                const QColor c = img.pixelColor(x, y);
                // A pixel is skipped as background only when it is both close to it in lightness
                // and nearly colourless. A pale but coloured pixel is still checked.
                if (qAbs(c.lightness() - fondo.lightness()) < 40 && c.hslSaturation() < 60)
                    continue;
                ++dibujados;
                // Hue 15 to 45 is the orange range. A pure grey has hue -1 in Qt, so a grey icon
                // would fail here too.
                QVERIFY2(c.hslHue() >= 15 && c.hslHue() <= 45 && c.hslSaturation() > 60,
                         qPrintable(QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(c.name())));
            }
        // Without a minimum of drawn pixels, an empty band would pass the loop above.
        QVERIFY(dibujados > 10);
    }

    void tarjetaSeleccionYArrastre() {
        Escenario e;
        e.vaciar();
        const Publicacion p = e.agregar({.titulo = "Uno"});
        const Publicacion q = e.agregar({.titulo = "Dos"});
        TarjetaPub a(*e.store, p, false, false), b(*e.store, q, true, false);
        a.resize(240, a.heightForWidth(240));
        b.resize(120, b.heightForWidth(120));
        QTest::mouseClick(&a, Qt::LeftButton);
        QCOMPARE(e.store->seleccion(), p.id);
        QVERIFY(a.seleccionada());
        QTest::mouseClick(&b, Qt::LeftButton);
        // Selection lives in the store and holds one id, so selecting the second card replaces the
        // first. Clicking the card already selected clears it, as the next click shows.
        QCOMPARE(e.store->seleccion(), q.id);
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(e.store->seleccion(), std::nullopt);

        // No QDrag takes the data here, so the test owns it and must free it. The drag carries
        // only the publication's id, as plain text.
        std::unique_ptr<QMimeData> datos(a.mimeArrastre());
        QCOMPARE(datos->formats(), QStringList{"text/plain"});
        QCOMPARE(datos->text(), p.id);
        // The compact tile has no meta row.
        QVERIFY(!b.findChild<Avatar*>(QStringLiteral("avatar")));
    }

    // The remembered sizes follow every change that moves the text: each step is checked against a plain
    // selectable label given the same changes, at widths already asked before the step.
    void etiquetaSeleccionableSigueSusCambios() {
        EtiquetaSeleccionable etiqueta;
        QLabel referencia;
        referencia.setTextFormat(Qt::PlainText);
        referencia.setWordWrap(true);
        // The flags are copied because a label with selectable text lays it out in another way
        // than a plain one, which could change the sizes. The text format and word wrap are set
        // only on the reference, so the selectable label must start with the same values by
        // itself.
        referencia.setTextInteractionFlags(etiqueta.textInteractionFlags());
        const QString largo = QStringLiteral("Un comentario bastante más largo que se parte en varias líneas "
                                             "cuando la columna es angosta");
        // Steps add up: each one acts on what the earlier ones left, so their order matters. The
        // markup is first set as plain text, and the last step changes only the format, so the
        // same string must be measured again as a heading.
        const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> pasos = {
            {"texto corto", [](QLabel& l) { l.setText(QStringLiteral("Hola")); }},
            {"texto largo", [&](QLabel& l) { l.setText(largo); }},
            {"renglones", [&](QLabel& l) { l.setText(largo + QStringLiteral("\n\nY otro párrafo")); }},
            {"fuente mayor",
             [](QLabel& l) {
                 QFont f = l.font();
                 f.setPointSize(f.pointSize() * 2);
                 l.setFont(f);
             }},
            {"tachado",
             [](QLabel& l) {
                 QFont f = l.font();
                 f.setStrikeOut(true);
                 l.setFont(f);
             }},
            {"margen", [](QLabel& l) { l.setMargin(7); }},
            {"márgenes del contenido", [](QLabel& l) { l.setContentsMargins(3, 9, 12, 4); }},
            {"sangría", [](QLabel& l) { l.setIndent(20); }},
            {"sin ajuste", [](QLabel& l) { l.setWordWrap(false); }},
            {"ajuste otra vez", [](QLabel& l) { l.setWordWrap(true); }},
            {"ancho máximo", [](QLabel& l) { l.setMaximumWidth(90); }},
            {"sin selección", [](QLabel& l) { l.setTextInteractionFlags(Qt::NoTextInteraction); }},
            {"texto con marcas", [](QLabel& l) { l.setText(QStringLiteral("<h1>Grande</h1>")); }},
            {"formato enriquecido", [](QLabel& l) { l.setTextFormat(Qt::RichText); }},
        };
        for (const auto& [nombre, paso] : pasos) {
            // Asked before the step, so that the step meets remembered values.
            for (int ancho : {60, 150, 400}) {
                // The results are thrown away; the calls only fill what the label remembers. The
                // reference is a plain QLabel and needs no such step.
                etiqueta.heightForWidth(ancho);
            }
            etiqueta.sizeHint();
            etiqueta.minimumSizeHint();
            paso(etiqueta);
            paso(referencia);
            for (int ancho : {60, 150, 400}) {
                // The same widths are asked again, so a height kept from before the step shows up
                // as a difference. The message names the width and the step, which a plain
                // comparison inside this loop would not.
                if (etiqueta.heightForWidth(ancho) != referencia.heightForWidth(ancho)) {
                    QFAIL(qPrintable(
                        QStringLiteral("alto a %1 tras «%2»").arg(ancho).arg(QString::fromUtf8(nombre))));
                }
            }
            QCOMPARE(etiqueta.sizeHint(), referencia.sizeHint());
            QCOMPARE(etiqueta.minimumSizeHint(), referencia.minimumSizeHint());
        }
    }

    // Only words longer than the limit break, anywhere inside, and only inside: the text reads back whole.
    void partible_data() {
        // The number is how many break marks are expected. A word that is split gets one between
        // each pair of neighbouring letters, so n letters give n - 1.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("cortes");
        const QString veinte = QStringLiteral("internacionalización"); // 20 letters: whole
        QTest::newRow("prose") << QStringLiteral(
                                      "Una historia personal por semana, con una pregunta al final.")
                               << 0;
        QTest::newRow("twenty letters") << veinte + QStringLiteral(" y más") << 0;
        // The longer word has 22 letters, hence 21 breaks.
        QTest::newRow("twenty-one") << veinte + QStringLiteral("es") << 21;
        // The # counts as part of the word: 31 characters, 30 breaks. The short words around it
        // get none.
        QTest::newRow("hashtag in a sentence")
            << QStringLiteral("Auditoría #CampañaNavideña2026DoñaEugenia y más") << 30;
        // Accents written as two characters stay on their letter.
        QTest::newRow("combining marks")
            << QStringLiteral("Campan\u0303aNavaden\u0303aDon\u0303aEugenia") << 25;
        // The address is not treated as one run. Its last segment has 27 characters and gets 26
        // breaks, while the shorter pieces before it stay whole.
        QTest::newRow("link, line break after")
            << QStringLiteral(
                   "Referencia: https://drive.google.com/drive/folders/1AbCdEfGhIjKlMnOpQrStUvWxYz\nVer")
            << 26;
        QTest::newRow("empty") << QString() << 0;
    }
    void partible() {
        QFETCH(QString, texto);
        QFETCH(int, cortes);
        const QString partido = Partir::partible(texto);
        // Whatever partible adds, entero must take out again, leaving the original text exactly.
        QCOMPARE(Partir::entero(partido), texto);
        // U+200B is the zero-width space: invisible, but a place where a line may break.
        const qsizetype n = partido.count(QChar(0x200B));
        if (cortes >= 0)
            QCOMPARE(n, cortes);
        else
            QVERIFY(n > 0);
        // Never next to a space or a line break, nor before a combining mark.
        for (qsizetype i = 0; i < partido.size(); ++i) {
            if (partido.at(i) != QChar(0x200B))
                continue;
            // This check goes first because the next ones read the characters on both sides; a
            // mark at either end would put them out of range.
            QVERIFY(i > 0 && i + 1 < partido.size());
            QVERIFY(!partido.at(i - 1).isSpace() && !partido.at(i + 1).isSpace());
            // A break before a combining mark would part an accent from its letter.
            QVERIFY(!partido.at(i + 1).isMark());
        }
    }

    // A selectable label with a long link wraps in a narrow column, and a copy of it holds the link as it was
    // written.
    void etiquetaPartidaSeCopiaEntera() {
        const QString enlace = QStringLiteral("https://drive.google.com/drive/folders/"
                                              "1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-pan-de-muerto-abuela");
        EtiquetaSeleccionable etiqueta;
        etiqueta.setText(Partir::partible(QStringLiteral("Referencia: ") + enlace));
        // Without breaks, the narrowest width would have to hold the link's longest piece; here it
        // must stay under a third of the whole link.
        QVERIFY(etiqueta.minimumSizeHint().width() < etiqueta.fontMetrics().horizontalAdvance(enlace) / 3);
        etiqueta.resize(160, etiqueta.heightForWidth(160));
        etiqueta.show();
        QVERIFY(QTest::qWaitForWindowExposed(&etiqueta));
        QVERIFY(etiqueta.heightForWidth(160) >= 4 * etiqueta.fontMetrics().lineSpacing());
        etiqueta.activateWindow();
        // The copy shortcut goes to the widget with focus in the active window, so the window has
        // to be active before the focus and the key press.
        QVERIFY(QTest::qWaitForWindowActive(&etiqueta));
        etiqueta.setFocus();
        // Positions count the invisible break marks as well, so the length comes from the label's
        // own text; the original's length would leave the end unselected.
        etiqueta.setSelection(0, int(etiqueta.text().size()));
        QTest::keySequence(&etiqueta, QKeySequence::Copy);
        // The clipboard may change a little after the key press, so the comparison is retried
        // until it holds or times out.
        QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("Referencia: ") + enlace);
    }

    void menuPub() {
        Escenario e;
        e.vaciar();
        const Publicacion fechada = e.agregar({.titulo = "F",
                                               .estado = EstadoPub::revision,
                                               .fechaSalida = QDateTime(QDate(2026, 3, 5), QTime(9, 0)),
                                               .orden = 1});
        // This card sets the highest order in the published column, which the move below has to go
        // past.
        e.agregar({.titulo = "P", .estado = EstadoPub::publicado, .orden = 7});
        MenuPub m(*e.store, fechada);
        // The card is already in revision, so that is the one move that is disabled.
        for (EstadoPub s : todos<EstadoPub>())
            QCOMPARE(m.accionMover(s)->isEnabled(), s != EstadoPub::revision);
        QCOMPARE(m.accionMover(EstadoPub::revision)->text(), "Revisión");
        QVERIFY(m.findChild<QAction*>(QStringLiteral("quitarFecha")));

        // Moving puts the card at the end of its new column: the highest order there is 7, so it
        // gets 7 + 1 = 8.
        m.accionMover(EstadoPub::publicado)->trigger();
        QCOMPARE(e.tarjeta(fechada.id).estado, EstadoPub::publicado);
        QCOMPARE(e.tarjeta(fechada.id).orden, 8.0);
        hijo<QAction>(&m, "quitarFecha")->trigger();
        QCOMPARE(e.tarjeta(fechada.id).fechaSalida, std::nullopt);

        // The first menu was built while the card had a date, so a new one is made from the card's
        // current state to see that the action is gone.
        MenuPub sinFecha(*e.store, e.tarjeta(fechada.id));
        QVERIFY(!sinFecha.findChild<QAction*>(QStringLiteral("quitarFecha")));
        // The card is selected first so that deleting it must also clear the selection; otherwise
        // the last check would prove nothing.
        e.store->setSeleccion(fechada.id);
        hijo<QAction>(&sinFecha, "borrarPub")->trigger();
        // Looking up a card that is gone gives one with an empty id.
        QVERIFY(e.tarjeta(fechada.id).id.isEmpty());
        QCOMPARE(e.store->seleccion(), std::nullopt);
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The class with
// Q_OBJECT is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(PruebaPiezas)
#include "PruebaPiezas.moc"
