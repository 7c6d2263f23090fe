/*
 * Checks the platform view helpers in one Qt Test run: symbol icons, palette-aware colours,
 * relative and short dates, link opening and the Spanish locale. Setup sends settings to a
 * temporary directory and installs the icon theme, which the symbol tests then draw from. Those
 * tests render icons to images and judge them by pixel counts, with the helpers at the top
 * reducing a picture to a mask, comparing two masks or counting painted pixels. The palette, the
 * link opener and the language are shared by the whole process, so the tests that change the first
 * two put them back, and the language test stands last because it leaves Spanish set.
 */
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Contraste.h"
#include "Plataforma/vistas/Enlaces.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Idioma.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The symbol names the screens use, as the system symbol set spells them.
QStringList nombresDeLaInterfaz() {
    // Kept by hand: a symbol a screen starts using is not tried by simbolosDeLaInterfaz until it
    // is added here, unless Simbolos::deProyecto() also lists it.
    return {
        "lightbulb",
        "camera",
        "wand.and.stars",
        "eye",
        "checkmark.seal",
        "clock",
        "paperplane",
        "square.stack",
        "play.rectangle",
        "photo",
        "circle.dashed",
        "film",
        "calendar",
        "rectangle.split.3x1",
        "sparkles",
        "book.closed",
        "chart.bar.doc.horizontal",
        "chart.line.uptrend.xyaxis",
        "plus",
        "minus.circle",
        "sidebar.left",
        "sidebar.right",
        "chevron.left",
        "chevron.right",
        "chevron.up.chevron.down",
        "exclamationmark.bubble",
        "exclamationmark.triangle",
        "bubble.left",
        "checklist",
        "paperclip",
        "link",
        "doc",
        "text.alignleft",
        "ellipsis.circle",
        "checkmark",
        "checkmark.seal.fill",
        "checkmark.circle.fill",
        "checkmark.square.fill",
        "square",
        "xmark.circle",
        "xmark.circle.fill",
        "arrow.turn.down.right",
        "arrow.up.right.square",
        "arrow.up.circle.fill",
        "arrow.right.circle.fill",
        "arrow.down.circle",
        "arrow.down.circle.fill",
        "arrow.clockwise",
        "envelope",
        "person.crop.circle",
        "person.2",
        "rectangle.portrait.and.arrow.right",
        "apple.logo",
    };
}

// The symbol's silhouette (what is left of it once painted in one colour), cut to its own bounds and brought
// to one size, so that two shapes alike but for their size or place compare as alike.
QImage silueta(const QString& nombre) {
    // The shape is read from alpha alone, so the icon's own colours play no part in the
    // comparison.
    const QImage i = Simbolos::icono(nombre).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    QRect caja;
    // Grows the box by each pixel more than half opaque. If none is, the box stays null, and
    // copy() of a null rectangle takes the whole image, so the mask comes out all black.
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            if (qAlpha(i.pixel(x, y)) > 127)
                caja |= QRect(x, y, 1, 1);
    // The aspect ratio is dropped on purpose: a wide bar and a solid square both fill 24 × 24 and
    // count as alike. Smooth scaling leaves partly transparent edges, hence the second threshold
    // below.
    const QImage recorte = i.copy(caja).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage m(recorte.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x)
            m.setPixel(x, y, qAlpha(recorte.pixel(x, y)) > 127 ? 0xffffffff : 0xff000000);
    return m;
}

// How many pixels of two silhouettes differ.
int diferencia(const QImage& a, const QImage& b) {
    // Both images must have the same size, since the loops follow the first one's. Masks from
    // silueta are 24 × 24, so the result runs from 0 to 576.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += qGray(a.pixel(x, y)) != qGray(b.pixel(x, y));
    return n;
}

// How many pixels an icon paints at all.
int tinta(const QImage& imagen) {
    int n = 0;
    // The threshold here is about a quarter opaque, lower than silueta's half, so thin antialiased
    // strokes still count as paint.
    const QImage i = imagen.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            n += qAlpha(i.pixel(x, y)) > 64;
    return n;
}

} // namespace

class PruebaPlataformaVistas : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes;

private slots:
    void initTestCase() {
        // Must run before the first QSettings object is made, as the path applies to objects
        // created afterwards. idiomaEspanol writes a language preference, which should land in the
        // temporary directory and not in the user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
        Simbolos::instalarTema();
    }

    void simbolosConocidosSeResuelvenEnElTema() {
        // The theme name is the telling check: an unknown symbol also gives a non-null pixmap,
        // through the fallback.
        for (const QString& n : Simbolos::conocidos()) {
            QVERIFY2(!Simbolos::nombreEnTema(n).isEmpty(), qPrintable(n));
            QVERIFY2(!Simbolos::icono(n).pixmap(22, 22).isNull(), qPrintable(n));
        }
    }

    // Every symbol the interface names, and the ones a project may carry, must show its own picture.
    void simbolosDeLaInterfaz_data() {
        // One row per symbol, tagged with its name, so a failing symbol is reported by name and
        // the rest still run.
        QTest::addColumn<QString>("nombre");
        for (const QString& n : nombresDeLaInterfaz() + Simbolos::deProyecto())
            QTest::newRow(qPrintable(n)) << n;
    }
    void simbolosDeLaInterfaz() {
        QFETCH(QString, nombre);
        QVERIFY(!Simbolos::nombreEnTema(nombre).isEmpty());
        const QImage imagen = Simbolos::icono(nombre).pixmap(32, 32).toImage();
        QVERIFY(!imagen.isNull());
        // A symbol that resolves but draws the fallback picture would pass the checks above. Both
        // are rendered at the same size, so the comparison rests on the picture.
        QVERIFY(imagen != Simbolos::icono(QStringLiteral("no.existe.jamas")).pixmap(32, 32).toImage());
        QVERIFY2(tinta(imagen) > 20, "the icon draws next to nothing");
    }

    // The sidebar draws a project's symbol as a silhouette in the project's colour: the silhouettes must
    // differ.
    void simbolosDeProyectoSeDistinguen() {
        // Holds the silhouettes already accepted, with their names for the failure message. Each
        // new one is compared with those before it, so a pair is compared once. The limit is an
        // integer division, 576 / 10 = 57, so at least 58 pixels must differ.
        QList<QPair<QString, QImage>> vistas;
        for (const QString& n : Simbolos::deProyecto()) {
            const QImage s = silueta(n);
            for (const auto& [otro, imagen] : vistas)
                // A tenth of the 24 × 24 silhouette: two plain discs differ by their rim's antialiasing only.
                QVERIFY2(diferencia(s, imagen) > 24 * 24 / 10, qPrintable(n + " looks like " + otro));
            vistas.append({n, s});
        }
    }

    // A sheet of every symbol with its name, for people to check that each picture shows its idea.
    void hojaDeSimbolos() {
        // The variable names the output directory. Unset or empty, the test is skipped and an
        // ordinary run writes no picture.
        const QString dir = qEnvironmentVariable("PELMARO_CAPTURAS");
        if (dir.isEmpty())
            QSKIP("PELMARO_CAPTURAS not set");
        QStringList nombres = nombresDeLaInterfaz() + Simbolos::deProyecto();
        for (const QString& n : Simbolos::conocidos())
            if (!nombres.contains(n))
                nombres << n;
        const int columnas = 5, ancho = 260, alto = 44;
        // The row count is rounded up so that a last, partly filled row fits: 51 names in 5
        // columns give 55 / 5 = 11 rows, 484 pixels high.
        QImage hoja(columnas * ancho, int((nombres.size() + columnas - 1) / columnas) * alto,
                    QImage::Format_ARGB32);
        hoja.fill(Qt::white);
        QPainter p(&hoja);
        QFont f = p.font();
        f.setPixelSize(12);
        p.setFont(f);
        for (int i = 0; i < nombres.size(); ++i) {
            // Cells fill left to right, then down: index 7 is column 2 of row 1, at x = 520, y =
            // 44.
            const QRect celda((i % columnas) * ancho, (i / columnas) * alto, ancho, alto);
            Simbolos::icono(nombres[i]).paint(&p, QRect(celda.left() + 6, celda.top() + 6, 32, 32));
            if (Simbolos::deProyecto().contains(nombres[i])) {
                // Beside it, as the sidebar shows it: in the project's colour.
                QPixmap tenido = Simbolos::icono(nombres[i]).pixmap(32, 32);
                QPainter t(&tenido);
                // SourceIn keeps the pixmap's alpha and replaces its colour, so filling the whole
                // rectangle tints just the painted shape.
                t.setCompositionMode(QPainter::CompositionMode_SourceIn);
                t.fillRect(tenido.rect(), QColor(0xd7, 0x3a, 0x49));
                t.end();
                p.drawPixmap(celda.right() - 38, celda.top() + 6, tenido);
            }
            // The text starts after the 6-pixel margin, the 32-pixel icon and an 8-pixel gap. The
            // second line shows the theme name's last part, after any slash.
            p.drawText(celda.adjusted(46, 0, -4, 0), Qt::AlignVCenter | Qt::TextWordWrap,
                       nombres[i] + QLatin1Char('\n') + Simbolos::nombreEnTema(nombres[i]).section('/', -1));
        }
        // Painting must end before the image is saved. The directory is created first because
        // save() does not create it.
        p.end();
        QDir().mkpath(dir);
        QVERIFY(hoja.save(QDir(dir).filePath(QStringLiteral("simbolos.png"))));
    }

    void simboloDesconocidoTieneRespaldo() {
        // An empty theme name is how an unknown symbol is told apart, while its icon still draws
        // something, even for an empty name.
        QVERIFY(Simbolos::nombreEnTema(QStringLiteral("no.existe.jamas")).isEmpty());
        QVERIFY(!Simbolos::icono(QStringLiteral("no.existe.jamas")).pixmap(22, 22).isNull());
        QVERIFY(!Simbolos::icono(QString()).pixmap(22, 22).isNull());
    }

    // The system turning dark while a widget shows: what it made from the named colours is made again, later
    // calls with the same key replace earlier ones, and the icon theme turns too.
    void seguirLaPaleta() {
        // The run has to start from a light palette: the checks below expect the light table first
        // and the "breeze" theme once this palette is back.
        const QPalette antes = QApplication::palette();
        Simbolos::instalarTema();
        QLabel l;
        Apariencia::colorearTexto(&l, Apariencia::Color::secundario);
        int veces = 0;
        // Each registration runs its function at once: 1 from the first, then 10 from the second,
        // 11 in all.
        Apariencia::seguirPaleta(&l, QStringLiteral("prueba"), [&] { ++veces; });
        Apariencia::seguirPaleta(&l, QStringLiteral("prueba"), [&] { veces += 10; });
        QCOMPARE(veces, 11);
        // The light table's secondary fades on the light window: it turns as opaque as it needs to read.
        const QColor claro = l.palette().color(QPalette::WindowText);
        QCOMPARE(claro, Apariencia::color(Apariencia::Color::secundario));
        QVERIFY(claro.alpha() > Apariencia::color(Apariencia::Color::secundario, false).alpha());
        QVERIFY(Contraste::razon(claro, antes.color(QPalette::Window)) >= Contraste::kTexto);
        QPalette oscura = antes;
        // Just the window and base colours darken, so the change to dark has to be recognised from
        // them.
        oscura.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        oscura.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        QApplication::setPalette(oscura);
        QCoreApplication::processEvents();
        // The dark table's, as opaque as it needs to read there.
        const QColor oscuro = l.palette().color(QPalette::WindowText);
        // Only the RGB part must match the table, since the alpha may be raised for contrast. It
        // may also already suffice, hence >= where the light case asks for more.
        QCOMPARE(oscuro.rgb(), Apariencia::color(Apariencia::Color::secundario, true).rgb());
        QVERIFY(oscuro.alpha() >= Apariencia::color(Apariencia::Color::secundario, true).alpha());
        QVERIFY(Contraste::razon(oscuro, oscura.color(QPalette::Window)) >= Contraste::kTexto);
        // One palette change adds 10 to the earlier 11. Had the first function stayed registered
        // under the same key, this would be 22.
        QCOMPARE(veces, 21);
        QCOMPARE(QIcon::themeName(), QStringLiteral("breeze-dark"));
        // Restores the palette for the tests that follow and checks the way back: the label must
        // regain exactly its first colour.
        QApplication::setPalette(antes);
        QCoreApplication::processEvents();
        QCOMPARE(l.palette().color(QPalette::WindowText), claro);
        QCOMPARE(QIcon::themeName(), QStringLiteral("breeze"));
    }

    void coloresDistintosEnAmbasPaletas() {
        using C = Apariencia::Color;
        const QList<C> nombrados = {C::rojo,   C::naranja, C::amarillo, C::verde,  C::menta, C::cian, C::azul,
                                    C::indigo, C::morado,  C::rosa,     C::marron, C::gris,  C::teal};
        for (bool oscuro : {false, true}) {
            // Equal colours collapse in the set, so any two that match in one palette bring its
            // size below the 13 names.
            QSet<QRgb> vistos;
            for (C c : nombrados)
                vistos.insert(Apariencia::color(c, oscuro).rgba());
            QCOMPARE(vistos.size(), nombrados.size());
        }
        QVERIFY(Apariencia::color(C::primario, false).lightness() < 50);
        QVERIFY(Apariencia::color(C::primario, true).lightness() > 200);
    }

    void relativa_data() {
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<QString>("texto");
        // Offsets sit just past a boundary, such as -61 seconds or two hours plus 5, so that
        // rounding down gives the expected count. Larger units count elapsed time: 40 days before
        // 10 March is 29 January, yet it reads as last month, and 800 days make 2 whole years.
        QTest::newRow("instante") << qint64(-20) << "ahora";
        QTest::newRow("un minuto") << qint64(-61) << "hace 1 minuto";
        QTest::newRow("minutos") << qint64(-5 * 60) << "hace 5 minutos";
        QTest::newRow("horas") << qint64(-3 * 3600) << "hace 3 horas";
        QTest::newRow("en dos horas") << qint64(2 * 3600 + 5) << "dentro de 2 horas";
        QTest::newRow("ayer") << qint64(-26 * 3600) << "ayer";
        QTest::newRow("anteayer") << qint64(-2 * 86400 - 10) << "anteayer";
        QTest::newRow("mañana") << qint64(86400 + 10) << "mañana";
        QTest::newRow("días") << qint64(-4 * 86400) << "hace 4 días";
        QTest::newRow("semana pasada") << qint64(-8 * 86400) << "la semana pasada";
        QTest::newRow("semanas") << qint64(-15 * 86400) << "hace 2 semanas";
        QTest::newRow("mes pasado") << qint64(-40 * 86400) << "el mes pasado";
        QTest::newRow("meses") << qint64(-100 * 86400) << "hace 3 meses";
        QTest::newRow("años") << qint64(-800 * 86400) << "hace 2 años";
    }
    void relativa() {
        QFETCH(qint64, segundos);
        QFETCH(QString, texto);
        // A fixed present, passed in, keeps the expected texts independent of the day the test
        // runs.
        const QDateTime ahora(QDate(2026, 3, 10), QTime(12, 0));
        QCOMPARE(FechasLegibles::relativa(ahora.addSecs(segundos), ahora), texto);
    }

    void plantillas() {
        // Hours carry no leading zero but minutes do, as 9:05 shows. These Spanish texts are
        // expected before idiomaEspanol sets the locale, and the week starts on Sunday.
        QCOMPARE(FechasLegibles::diaMesHora(QDateTime(QDate(2026, 3, 3), QTime(18, 0))), "3 mar, 18:00");
        QCOMPARE(FechasLegibles::diaMesHora(QDateTime(QDate(2026, 12, 24), QTime(9, 5))), "24 dic, 9:05");
        QCOMPARE(FechasLegibles::mesAnio(QDate(2025, 9, 1)), "septiembre de 2025");
        QCOMPARE(FechasLegibles::diasSemanaCortos().first(), "dom");
        QCOMPARE(FechasLegibles::diasSemanaCortos().size(), 7);
    }

    void enlaces_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("abre");
        // Web and mail links open, whatever the scheme's case and with outer spaces ignored. Other
        // schemes, a missing scheme, or a web address with no host are refused.
        QTest::newRow("https") << "https://ejemplo.mx/a?b=1" << true;
        QTest::newRow("http con espacios") << "  http://ejemplo.mx  " << true;
        QTest::newRow("esquema en mayúsculas") << "HTTPS://ejemplo.mx" << true;
        QTest::newRow("correo") << "mailto:ana@ejemplo.mx" << true;
        QTest::newRow("archivo local") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("esquema propio") << "varoviriraroz://auth" << false;
        QTest::newRow("sin esquema") << "ejemplo.mx/a" << false;
        QTest::newRow("http sin host") << "http:///x" << false;
        QTest::newRow("vacío") << "" << false;
    }
    void enlaces() {
        QFETCH(QString, texto);
        QFETCH(bool, abre);
        QList<QUrl> abiertos;
        // Replaces the real opener, so no browser starts, and records what arrives. A refused link
        // must not reach it at all, and an accepted one must reach it once.
        Enlaces::fijarAbridor([&](const QUrl& u) {
            abiertos << u;
            return true;
        });
        QCOMPARE(Enlaces::abrir(texto), abre);
        QCOMPARE(abiertos.size(), abre ? 1 : 0);
        // The opener holds a reference to the local list, so it must be removed before the list
        // goes out of scope.
        Enlaces::fijarAbridor({});
    }

    void idiomaEspanol() {
        // Starts from another language so the check below proves that the stored value is
        // overwritten.
        QSettings().setValue(QStringLiteral("AppleLanguages"), QStringList{"en"});
        QVERIFY(Idioma::fijarEspanol(*qApp));
        QCOMPARE(QSettings().value(QStringLiteral("AppleLanguages")).toStringList(), QStringList{"es_MX"});
        QCOMPARE(QLocale().name(), "es_MX");
        // Built after the language is set, because the standard button takes its translated text
        // when created.
        QDialogButtonBox caja(QDialogButtonBox::Cancel);
        QCOMPARE(caja.button(QDialogButtonBox::Cancel)->text(), "Cancelar");
    }
};

// Starts a full QApplication, which the pixmaps, the label and the button box need.
QTEST_MAIN(PruebaPlataformaVistas)
#include "PruebaPlataformaVistas.moc"
