/*
 * Checks a Markdown reader that works in two separate steps: bloques() cuts a text into typed
 * blocks, line by line, and enLinea() splits one line into styled runs plus a list of link
 * destinations. The describir() overloads flatten either result into a short string, so a table
 * row can state its expected outcome as text and a mismatch prints readably. Two further cases
 * leave the tables: one covers the fallback to unstyled text, the other feeds random and very
 * repetitive input and checks only general properties of the result.
 */
#include "SocialUI/asistente/lectura/LecturaMarkdown.h"

#include <QRandomGenerator>
#include <QTest>

using namespace LecturaMarkdown;

// Has to stand outside any namespace and name the type in full, because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(LecturaMarkdown::Bloque)

namespace {

// A line's runs in a compact form: styled runs as "[flags:text]", flags b (bold), i (italic), s (struck),
// c (code) and aN (link N); plain runs as their text.
QString describir(const Linea& l) {
    // Flags are added in a fixed order, whatever the nesting in the source, so bold inside a link
    // and a link inside bold both read "ba0".
    QString r;
    for (const Tramo& t : l.tramos) {
        QString f;
        if (t.negrita)
            f += u'b';
        if (t.cursiva)
            f += u'i';
        if (t.tachado)
            f += u's';
        if (t.codigo)
            f += u'c';
        // enlace is an index into Linea::enlaces and is negative when there is no link. Zero is
        // the first link, so the test must be >= 0.
        if (t.enlace >= 0)
            f += QStringLiteral("a%1").arg(t.enlace);
        // Both values go into one arg() call, which replaces them in a single pass; chained calls
        // would also replace a "%2" that came from the flags or text put in first.
        r += f.isEmpty() ? t.texto : QStringLiteral("[%1:%2]").arg(f, t.texto);
    }
    return r;
}

QString describir(const QList<Bloque>& bs) {
    // Indexed by the value of TipoBloque, so the names must follow the order of that enum. A type
    // added there needs its name here at the same place, or later names shift and the last index
    // runs past the array.
    static const char* nombres[] = {"h3", "h2", "cita", "casilla", "vineta", "num", "p"};
    QStringList r;
    for (const Bloque& b : bs) {
        QString d = QString::fromLatin1(nombres[static_cast<int>(b.tipo)]);
        if (b.tipo == TipoBloque::casilla)
            d += b.marcada ? QStringLiteral("[x]") : QStringLiteral("[ ]");
        // marca is shown with its dot and blank as typed, so "12. a" reads "num(12. )|a".
        if (b.tipo == TipoBloque::numerado)
            d += QStringLiteral("(%1)").arg(b.marca);
        r << d + u'|' + b.texto;
    }
    return r.join(u'¶');
}

} // namespace

// The block rules line by line, and the inline reading, on tables of cases.
class PruebaLecturaMarkdown : public QObject {
    Q_OBJECT

private slots:
    // Each line that isn't blank gives one block. A marker counts only at the start of the trimmed
    // line and with a blank after it; otherwise the line is a paragraph and keeps the marker as
    // text.
    void bloques_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("vacío") << ""
                               << "";
        QTest::newRow("solo líneas en blanco") << "\n \n\t\n"
                                               << "";
        QTest::newRow("líneas vacías no cuentan") << "a\n\n\n\nb"
                                                  << "p|a¶p|b";
        QTest::newRow("título sangrado") << "   ## Tono"
                                         << "h2|Tono";
        QTest::newRow("subtítulo") << "### Pilares"
                                   << "h3|Pilares";
        // Only one blank belongs to the marker; the second stays in the heading's text.
        QTest::newRow("subtítulo con dos blancos") << "###  x"
                                                   << "h3| x";
        QTest::newRow("un solo numeral") << "# x"
                                         << "p|# x";
        QTest::newRow("cuatro numerales") << "#### x"
                                          << "p|#### x";
        QTest::newRow("numeral sin blanco") << "##x"
                                            << "p|##x";
        QTest::newRow("cita") << "> dicho"
                              << "cita|dicho";
        QTest::newRow("cita sin blanco") << ">dicho"
                                         << "p|>dicho";
        // This line also fits the rule for bullets, so the checkbox has to be tried first.
        QTest::newRow("casilla marcada") << "- [x] hecho"
                                         << "casilla[x]|hecho";
        QTest::newRow("casilla vacía") << "- [ ] falta"
                                       << "casilla[ ]|falta";
        // Only a lower-case x marks a checkbox. With "X" the line falls through to the bullet
        // rule, which keeps "[X]" as text.
        QTest::newRow("casilla con X mayúscula") << "- [X] y"
                                                 << "vineta|[X] y";
        QTest::newRow("viñeta guion") << "- a"
                                      << "vineta|a";
        QTest::newRow("viñeta asterisco") << "* a"
                                          << "vineta|a";
        QTest::newRow("guion sin blanco") << "-a"
                                          << "p|-a";
        QTest::newRow("negrita no es viñeta") << "**a**"
                                              << "p|**a**";
        QTest::newRow("numerada") << "12. a"
                                  << "num(12. )|a";
        QTest::newRow("numerada sin blanco") << "12.a"
                                             << "p|12.a";
        QTest::newRow("numerada con paréntesis") << "12) a"
                                                 << "p|12) a";
        // Decimal digits of other scripts number a list too, and the marker keeps them as typed
        // instead of converting them.
        QTest::newRow("dígitos arábigos") << "١٢. x"
                                          << "num(١٢. )|x";
        // This digit takes two UTF-16 units, so a reader that tested one QChar at a time would
        // miss it.
        QTest::newRow("dígitos fuera del plano básico") << "\U0001D7CF. x"
                                                        << "num(\U0001D7CF. )|x";
        // Trimming covers the no-break and ideographic spaces at both ends. The zero-width space
        // in the next row isn't white space, so there the dash isn't at the start and the line is
        // a paragraph.
        QTest::newRow("NBSP e ideográfico recortados") << "\u00a0\u3000- a\u00a0"
                                                       << "vineta|a";
        QTest::newRow("espacio de ancho cero es texto") << "\u200b- a"
                                                        << "p|\u200b- a";
        QTest::newRow("marca dentro de la línea") << "a - b"
                                                  << "p|a - b";
        // Lines are split at "\n" alone and "\r" isn't trimmed. The text gives "a\r", "\r", "b\r"
        // and an empty end: the second is a paragraph holding just "\r", and only the last is
        // dropped.
        QTest::newRow("CRLF") << "a\r\n\r\nb\r\n"
                              << "p|a\r¶p|\r¶p|b\r";
        QTest::newRow("tabulador al frente") << "\t1. x"
                                             << "num(1. )|x";
    }
    // The slot has the same name as the function under test and hides it, so the call needs its
    // namespace. The same holds for enLinea() below.
    void bloques() {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(describir(LecturaMarkdown::bloques(texto)), esperado);
    }

    // The third column lists the destinations in the order of their link numbers, so "a0" in the
    // expected text points to its first entry.
    void enLinea_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QStringList>("enlaces");
        const QStringList ninguno;
        QTest::newRow("cursiva") << "*a*"
                                 << "[i:a]" << ninguno;
        QTest::newRow("negrita") << "**a**"
                                 << "[b:a]" << ninguno;
        QTest::newRow("ambas") << "***a***"
                               << "[bi:a]" << ninguno;
        QTest::newRow("guion bajo") << "_a_ y __b__"
                                    << "[i:a] y [b:b]" << ninguno;
        // An underscore inside a word neither opens nor closes a style, which keeps names such as
        // foo_bar_ whole. An asterisk in the same place does open one, as the next row shows.
        QTest::newRow("guion bajo dentro de palabra") << "foo_bar_"
                                                      << "foo_bar_" << ninguno;
        QTest::newRow("asterisco dentro de palabra") << "foo*bar*"
                                                     << "foo[i:bar]" << ninguno;
        QTest::newRow("no flanqueado") << "a * b *"
                                       << "a * b *" << ninguno;
        // The single closing asterisk pairs with the inner one of the two that open, and the one
        // left over stays as text on the outside. The next row is its mirror image.
        QTest::newRow("sobra al abrir") << "**a*"
                                        << "*[i:a]" << ninguno;
        QTest::newRow("sobra al cerrar") << "*a**"
                                         << "[i:a]*" << ninguno;
        // Runs don't nest: a new run starts wherever the set of styles changes, and each run
        // carries all the styles in force there.
        QTest::newRow("anidadas") << "*a **b** c*"
                                  << "[i:a ][bi:b][i: c]" << ninguno;
        // The middle "**" could both open and close, so it can't pair with a single asterisk when
        // their lengths add up to a multiple of three: 1 + 2 = 3. The outer two, 1 + 1 = 2, pair
        // over it, and it stays as text.
        QTest::newRow("regla de tres") << "*foo**bar*"
                                       << "[i:foo**bar]" << ninguno;
        QTest::newRow("sin cerrar") << "**a"
                                    << "**a" << ninguno;
        QTest::newRow("tachado") << "~~a~~"
                                 << "[s:a]" << ninguno;
        QTest::newRow("una tilde no tacha") << "~a~"
                                            << "~a~" << ninguno;
        QTest::newRow("código") << "`a*b*`"
                                << "[c:a*b*]" << ninguno;
        // A longer fence lets the code hold a single backtick, and one blank at each end is
        // removed along with the fence.
        QTest::newRow("código con acento grave") << "`` a`b ``"
                                                 << "[c:a`b]" << ninguno;
        QTest::newRow("código sin cerrar") << "`a"
                                           << "`a" << ninguno;
        QTest::newRow("escapes") << "\\*a\\* \\[b\\]"
                                 << "*a* [b]" << ninguno;
        // A backslash before a letter is no escape and stays; in the row above it goes, because
        // punctuation follows.
        QTest::newRow("barra sin escape") << "a\\b"
                                          << "a\\b" << ninguno;
        QTest::newRow("enlace") << "ve [aquí](https://x.mx/a)."
                                << "ve [a0:aquí]." << QStringList{"https://x.mx/a"};
        // The title is read but not kept: only "u" reaches the list.
        QTest::newRow("enlace con título y estilo") << "[**t**](u \"título\")"
                                                    << "[ba0:t]" << QStringList{"u"};
        QTest::newRow("destino entre ángulos") << "[a](<b c>)"
                                               << "[a0:a]" << QStringList{"b c"};
        QTest::newRow("destino con paréntesis") << "[a](b(c))"
                                                << "[a0:a]" << QStringList{"b(c)"};
        // An empty destination still makes a link, with an empty entry in the list, so callers
        // must expect one.
        QTest::newRow("destino vacío") << "[a]()"
                                       << "[a0:a]" << QStringList{""};
        QTest::newRow("espacio antes del destino") << "[a] (b)"
                                                   << "[a] (b)" << ninguno;
        // The inner link wins, and the outer brackets and "(e)" stay as text.
        QTest::newRow("sin enlaces anidados") << "[a [b](c) d](e)"
                                              << "[a [a0:b] d](e)" << QStringList{"c"};
        QTest::newRow("corchete suelto") << "a] [b"
                                         << "a] [b" << ninguno;
        // The link binds first, so the asterisk inside it can't pair with the one before the
        // bracket, and both are text.
        QTest::newRow("enfasis no cruza el enlace") << "*[a*](b)"
                                                    << "*[a0:a*]" << QStringList{"b"};
        QTest::newRow("autoenlace") << "<https://x.mx/a?b=1>"
                                    << "[a0:https://x.mx/a?b=1]" << QStringList{"https://x.mx/a?b=1"};
        // The "mailto:" goes only into the destination; the visible text stays as typed.
        QTest::newRow("autoenlace de correo") << "<ana@x.mx>"
                                              << "[a0:ana@x.mx]" << QStringList{"mailto:ana@x.mx"};
        QTest::newRow("espacios intactos") << "  dos  espacios  "
                                           << "  dos  espacios  " << ninguno;
        // Whatever looks like markup of another kind is text.
        QTest::newRow("HTML literal") << "<img src=x onerror=y>"
                                      << "<img src=x onerror=y>" << ninguno;
        QTest::newRow("entidades literales") << "&amp; &lt;b&gt;"
                                             << "&amp; &lt;b&gt;" << ninguno;
        QTest::newRow("comillas en el destino") << "[x](\"onmouseover=a\")"
                                                << "[a0:x]" << QStringList{"\"onmouseover=a\""};
        // The destination is handed back as typed, whatever its scheme, so a caller can't assume
        // that an entry of enlaces is a web address.
        QTest::newRow("javascript en el destino") << "[x](javascript:alert(1))"
                                                  << "[a0:x]" << QStringList{"javascript:alert(1)"};
        // The lone surrogate makes the reading give up on the whole line, so even the well-formed
        // "**a**" stays unstyled. It is added as a QChar because a string literal can't name a
        // surrogate.
        QTest::newRow("sustituto suelto") << QStringLiteral("**a** ") + QChar(0xD800)
                                          << QStringLiteral("**a** ") + QChar(0xD800) << ninguno;
    }
    void enLinea() {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QFETCH(QStringList, enlaces);
        const Linea l = LecturaMarkdown::enLinea(texto);
        QCOMPARE(describir(l), esperado);
        QCOMPARE(l.enlaces, enlaces);
    }

    void falloDejaElTextoSinEstilo() {
        // A lone surrogate, and styles nested deeper than the limit, give the text as typed.
        const Linea suelto = LecturaMarkdown::enLinea(QStringLiteral("*a*") + QChar(0xDC00));
        QVERIFY(suelto.fallo);
        QCOMPARE(suelto.tramos.size(), 1);
        // One run with every style at its default, holding the whole input, surrogate included.
        QCOMPARE(suelto.tramos[0], (Tramo{.texto = QStringLiteral("*a*") + QChar(0xDC00)}));

        fijarLimiteAnidamiento(1);
        // Under a limit of 1, "***a***" fails because it puts bold and italic one inside the
        // other. The second line has a style and a link side by side, so it never goes deeper than
        // one level.
        const Linea honda = LecturaMarkdown::enLinea(QStringLiteral("***a*** y [*b*](c)"));
        const Linea llana = LecturaMarkdown::enLinea(QStringLiteral("**a** y [b](c)"));
        // The limit outlives the call, and zero restores the usual one. It is restored before the
        // checks because a failed QVERIFY returns at once and would leave the limit of 1 for the
        // cases that follow.
        fijarLimiteAnidamiento(0);
        QVERIFY(honda.fallo);
        QCOMPARE(describir(honda), QStringLiteral("***a*** y [*b*](c)"));
        // The fallback covers the whole line: the link is dropped from the list as well as from
        // the runs.
        QVERIFY(honda.enlaces.isEmpty());
        QVERIFY(!llana.fallo);
        QCOMPARE(describir(llana), QStringLiteral("[b:a] y [a0:b]"));
        QVERIFY(!LecturaMarkdown::enLinea(QStringLiteral("***a***")).fallo);
    }

    // Random lines built from the characters the reading reacts to, plus odd code units: it must end, and
    // what it gives must hold together.
    void entradasAlAzar() {
        static const QString alfabeto = QStringLiteral("*_~`[]()<>\\!\"'#-. :@/ax1\t\u00a0é");
        // A fixed seed gives the same lines on each run, so a failure can be repeated.
        QRandomGenerator azar(20260316);
        // The fuzz run asks for many more rounds than the ordinary one.
        const int vueltas = qEnvironmentVariableIntValue("PELMARO_FUZZ_VUELTAS");
        // An unset or non-numeric variable reads as 0, which selects the ordinary 20000 rounds.
        for (int n = 0; n < (vueltas > 0 ? vueltas : 20000); ++n) {
            QString s;
            const int largo = azar.bounded(1, 60);
            for (int i = 0; i < largo; ++i) {
                // Out of 100 draws, about 3 give a surrogate, which is seldom part of a valid
                // pair, 2 give an arbitrary code unit and the other 95 come from the alphabet.
                const int r = azar.bounded(100);
                if (r < 3)
                    s += QChar(static_cast<char16_t>(0xD800 + azar.bounded(0x800)));
                else if (r < 5)
                    s += QChar(static_cast<char16_t>(azar.bounded(0x20, 0xFFFF)));
                else
                    s += alfabeto.at(azar.bounded(alfabeto.size()));
            }
            const Linea l = LecturaMarkdown::enLinea(s);
            // No run may be empty, and a link number must lie within the list; the negative number
            // of a run without a link passes.
            for (const Tramo& t : l.tramos) {
                QVERIFY2(!t.texto.isEmpty(), qPrintable(s));
                QVERIFY2(t.enlace < l.enlaces.size(), qPrintable(s));
            }
            // Reading only removes markup, so the visible text can't outgrow the input. The added
            // "mailto:" doesn't count, since it goes into the destinations.
            QVERIFY2(l.textoPlano().size() <= s.size(), qPrintable(s));
            if (l.fallo)
                QCOMPARE(l.textoPlano(), s);
            // The line is doubled so that the splitting into lines is exercised too. A marker with
            // nothing after it may give an empty block, but a paragraph always has text.
            for (const Bloque& b : LecturaMarkdown::bloques(s + u'\n' + s))
                QVERIFY(!b.texto.isEmpty() || b.tipo != TipoBloque::parrafo);
        }
        // Long runs that make careless readers quadratic or deep.
        for (const QString& patron : {QStringLiteral("*a"), QStringLiteral("["), QStringLiteral("[a]("),
                                      QStringLiteral("`"), QStringLiteral("_a_ "), QStringLiteral("**")}) {
            // For "*a" this makes 10000 characters. Nothing is timed: quadratic work would show as
            // a very long run, and unbounded recursion as a crash.
            const QString s = patron.repeated(5000);
            const Linea l = LecturaMarkdown::enLinea(s);
            QVERIFY(l.textoPlano().size() <= s.size());
        }
    }
};

// Starts only a QCoreApplication, so the reader has to work without widgets or fonts.
QTEST_GUILESS_MAIN(PruebaLecturaMarkdown)
#include "PruebaLecturaMarkdown.moc"
