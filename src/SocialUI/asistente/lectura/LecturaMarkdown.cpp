/*
 * Turns a text into block records, and a block's text into styled stretches with their link
 * targets. bloques() sorts each non-blank line by its marker and leaves the rest unread; enLinea()
 * takes one such text and runs a Lector over it. The Lector cuts the line into a flat list of
 * pieces, resolves links as closing brackets arrive, pairs the emphasis inside each link first and
 * the rest at the end, then flattens the list into Tramo records. A Fallo on the way, or a broken
 * surrogate pair, makes enLinea() return the text unstyled. The nesting limit is state shared
 * between calls.
 */
#include "LecturaMarkdown.h"

#include <QStringView>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace LecturaMarkdown {

namespace {

constexpr int kLimitePorDefecto = 64;
// Counts open styles and open links together. Later readings share it, so a changed value stays in
// force until it is set again.
int limite_ = kLimitePorDefecto;

// A link is listed with the styles so that it sits on the same stack as emphasis in aplanar(),
// which can then check that the two do not cross.
enum class Estilo { cursiva, negrita, tachado, enlace };

// One piece of the line while it is read: text, a run of emphasis characters, a code span, a bracket that
// may open a link, or the two ends of a link.
struct Pieza {
    enum class Clase { texto, delimitador, codigo, corchete, inicioEnlace, finEnlace };
    Clase clase = Clase::texto;
    QString texto;
    // Set only for delimiter runs: the character the run repeats.
    QChar car;
    // Characters of the run that no pair has used yet; what is left at the end is printed as
    // literal text.
    int cuenta = 0;
    // The length as typed, which the rule of three still needs after pairing has lowered cuenta.
    int original = 0;
    bool abre = false;
    bool cierra = false;
    // On a bracket, whether it may still open a link; on a run, whether it may still pair. An
    // inactive piece keeps its place and still prints its text.
    bool activo = true;
    // Index into the reader's enlaces_, set on inicioEnlace pieces only.
    int enlace = -1;
    // Styles that end before the run's remaining characters, and styles that start after them (in the
    // order they were matched: the last one is the outermost).
    std::vector<Estilo> antes;
    std::vector<Estilo> despues;

    static Pieza de(Clase clase, QString texto = {}, int enlace = -1) {
        Pieza p;
        p.clase = clase;
        p.texto = std::move(texto);
        p.enlace = enlace;
        return p;
    }
};

// Thrown only by aplanar() and caught in enLinea(), so it does not leave this file.
struct Fallo {};

// Decides which characters a backslash can escape, so it must stay ASCII only; esPuntuacion()
// widens it for the emphasis rules.
bool esPuntuacionAscii(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Unlike esBlanco(), this counts line breaks and form feeds, because it judges what stands beside
// an emphasis run and not what may be trimmed.
bool esEspacioUnicode(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r' ||
           QChar::category(c) == QChar::Separator_Space;
}

bool esPuntuacion(char32_t c) {
    return esPuntuacionAscii(c) || QChar::isPunct(c) || QChar::isSymbol(c);
}

// The code point that ends just before `i`, or none at the start.
std::optional<char32_t> anterior(const QString& s, qsizetype i) {
    if (i <= 0)
        return std::nullopt;
    const QChar c = s.at(i - 1);
    // Joins a surrogate pair, so that an emoji beside a run is judged by its own category and not
    // as half a character.
    if (c.isLowSurrogate() && i >= 2 && s.at(i - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(i - 2), c);
    return c.unicode();
}

// The code point that starts at `i`, or none at the end.
std::optional<char32_t> siguiente(const QString& s, qsizetype i) {
    if (i >= s.size())
        return std::nullopt;
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

// A high unit must be followed at once by a low one. Pairs are stepped over whole, so a low unit
// met by the loop itself is a stray.
bool tieneSustitutoSuelto(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// Drops a backslash only before ASCII punctuation: "a\)b" becomes "a)b", while "a\b" keeps it. The
// escaped character is added without being examined again, so two backslashes give one.
QString sinEscapes(QStringView s) {
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size() && esPuntuacionAscii(s[i + 1].unicode()))
            ++i;
        r += s[i];
    }
    return r;
}

// ASCII only: a no-break space (U+00A0) does not end a link destination.
bool esControlOEspacio(QChar c) {
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

// Reads one line. The pieces are never cleared, so each line needs its own Lector, and the string
// is held by reference, so it must outlive the reader.
class Lector {
public:
    explicit Lector(const QString& s) : s_(s) {}

    // Plain characters gather in texto, which is flushed before each marker so that pieces stay in
    // source order. Every marker is ASCII, so adding one UTF-16 unit at a time cannot split a pair
    // with markup. An exclamation mark has no case of its own: "![a](b)" reads as "!" followed by
    // a link.
    Linea leer() {
        qsizetype i = 0;
        QString texto;
        auto soltarTexto = [&] {
            if (!texto.isEmpty()) {
                agregarTexto(texto);
                texto.clear();
            }
        };
        while (i < s_.size()) {
            const QChar c = s_.at(i);
            switch (c.unicode()) {
            case u'\\':
                // An escaped marker goes straight into the text and never becomes a piece, so it
                // can neither pair nor open a link.
                if (i + 1 < s_.size() && esPuntuacionAscii(s_.at(i + 1).unicode())) {
                    texto += s_.at(i + 1);
                    i += 2;
                } else {
                    texto += c;
                    ++i;
                }
                continue;
            case u'`':
                soltarTexto();
                i = codigo(i);
                continue;
            case u'*':
            case u'_':
            case u'~':
                soltarTexto();
                i = delimitador(i);
                continue;
            case u'[':
                soltarTexto();
                // The index is taken before the push, so it is that of the bracket piece itself.
                // Unless a link is made, the piece prints as "[".
                corchetes_.push_back(piezas_.size());
                piezas_.push_back(Pieza::de(Pieza::Clase::corchete, QStringLiteral("[")));
                ++i;
                continue;
            case u']':
                soltarTexto();
                i = cerrarCorchete(i);
                continue;
            case u'<':
                soltarTexto();
                i = autoenlace(i);
                continue;
            default:
                texto += c;
                ++i;
            }
        }
        soltarTexto();
        // Runs inside finished links are inactive by now, so this pass pairs only what stands
        // outside them.
        procesarEnfasis(0);
        return aplanar();
    }

private:
    // Extends the last piece when it is text, so a refused marker such as a lone "]" joins the
    // words before it.
    void agregarTexto(const QString& t) {
        if (!piezas_.empty() && piezas_.back().clase == Pieza::Clase::texto)
            piezas_.back().texto += t;
        else
            piezas_.push_back(Pieza::de(Pieza::Clase::texto, t));
    }

    // Handles the backtick run at i and returns where reading goes on. Backslashes have no effect
    // inside: the content is copied raw.
    qsizetype codigo(qsizetype i) {
        qsizetype n = 0;
        while (i + n < s_.size() && s_.at(i + n) == u'`')
            ++n;
        // The span ends at the next run of exactly as many backticks.
        qsizetype j = i + n;
        while (j < s_.size()) {
            if (s_.at(j) != u'`') {
                ++j;
                continue;
            }
            qsizetype m = 0;
            while (j + m < s_.size() && s_.at(j + m) == u'`')
                ++m;
            // Longer or shorter runs belong to the content: in "``a`b``" the single backtick is
            // skipped and the span holds "a`b".
            if (m == n) {
                QString dentro = s_.mid(i + n, j - i - n);
                const bool soloEspacios =
                    std::all_of(dentro.begin(), dentro.end(), [](QChar c) { return c == u' '; });
                // One space is taken from each end, which lets content begin or end with a
                // backtick. Content made of spaces alone is kept whole.
                if (dentro.size() >= 2 && dentro.front() == u' ' && dentro.back() == u' ' && !soloEspacios)
                    dentro = dentro.mid(1, dentro.size() - 2);
                piezas_.push_back(Pieza::de(Pieza::Clase::codigo, dentro));
                return j + m;
            }
            j += m;
        }
        // With no closing run, only the backticks become text; what follows them is still read for
        // markup.
        agregarTexto(s_.mid(i, n));
        return i + n;
    }

    qsizetype delimitador(qsizetype i) {
        const QChar c = s_.at(i);
        qsizetype n = 0;
        while (i + n < s_.size() && s_.at(i + n) == c)
            ++n;
        // Strikethrough takes exactly two tildes; "~a~" and "~~~" stay text.
        if (c == u'~' && n != 2) {
            agregarTexto(s_.mid(i, n));
            return i + n;
        }
        const auto antes = anterior(s_, i);
        const auto despues = siguiente(s_, i + n);
        // The start and the end of the line count as spaces, so a run there can still open or
        // close.
        const bool espacioAntes = !antes || esEspacioUnicode(*antes);
        const bool espacioDespues = !despues || esEspacioUnicode(*despues);
        const bool puntoAntes = antes && esPuntuacion(*antes);
        const bool puntoDespues = despues && esPuntuacion(*despues);
        // A run opens towards text on its right and closes towards text on its left. Punctuation
        // on the inner side needs a space or punctuation on the outer side: in "a*(b)" the run
        // cannot open, while in "*(b)" the line start lets it.
        const bool izquierda = !espacioDespues && (!puntoDespues || espacioAntes || puntoAntes);
        const bool derecha = !espacioAntes && (!puntoAntes || espacioDespues || puntoDespues);
        Pieza p = Pieza::de(Pieza::Clase::delimitador);
        p.car = c;
        p.cuenta = p.original = static_cast<int>(n);
        // Underscores are stricter inside words. In "a_b_c" each run touches letters on both
        // sides, so it neither opens nor closes, whereas "a*b*c" gives an italic "b".
        if (c == u'_') {
            p.abre = izquierda && (!derecha || puntoAntes);
            p.cierra = derecha && (!izquierda || puntoDespues);
        } else {
            p.abre = izquierda;
            p.cierra = derecha;
        }
        piezas_.push_back(p);
        return i + n;
    }

    // Tries to make a link of the latest open bracket. The bracket is popped whether or not this
    // works, so each one gets a single "]".
    qsizetype cerrarCorchete(qsizetype i) {
        if (corchetes_.empty()) {
            agregarTexto(QStringLiteral("]"));
            return i + 1;
        }
        const size_t abre = corchetes_.back();
        corchetes_.pop_back();
        // The bracket encloses a link that is already made: in "[a [b](u) c](v)" only "b" becomes
        // a link and the outer brackets are printed.
        if (!piezas_[abre].activo) {
            agregarTexto(QStringLiteral("]"));
            return i + 1;
        }
        QString destino;
        const qsizetype fin = destinoEnLinea(i + 1, destino);
        if (fin < 0) {
            agregarTexto(QStringLiteral("]"));
            return i + 1;
        }
        // Emphasis inside the link is settled now, and the leftover runs are then switched off.
        // Otherwise a later pass could pair a run inside the link with one outside, and the style
        // would cross the link's edge.
        procesarEnfasis(abre + 1);
        for (size_t k = abre + 1; k < piezas_.size(); ++k)
            if (piezas_[k].clase == Pieza::Clase::delimitador)
                piezas_[k].activo = false;
        // This reference must not be used after the push_back below, which may move the vector's
        // storage. Indexes such as those in corchetes_ stay valid because pieces are only
        // appended.
        Pieza& inicio = piezas_[abre];
        inicio.clase = Pieza::Clase::inicioEnlace;
        inicio.texto.clear();
        inicio.enlace = static_cast<int>(enlaces_.size());
        enlaces_ << destino;
        piezas_.push_back(Pieza::de(Pieza::Clase::finEnlace));
        // No link inside a link: the brackets still open before this one stay literal.
        for (size_t k : corchetes_)
            piezas_[k].activo = false;
        return fin;
    }

    // Reads "(destination "title")" at `i`; returns the index after ")" or -1.
    qsizetype destinoEnLinea(qsizetype i, QString& destino) const {
        if (i >= s_.size() || s_.at(i) != u'(')
            return -1;
        ++i;
        auto saltarBlancos = [&] {
            qsizetype n = 0;
            while (i < s_.size() && (s_.at(i) == u' ' || s_.at(i) == u'\t')) {
                ++i;
                ++n;
            }
            return n;
        };
        saltarBlancos();
        if (i >= s_.size())
            return -1;
        // The angle form may hold spaces, as in "(<a b>)", but no unescaped "<" and no line break.
        if (s_.at(i) == u'<') {
            const qsizetype inicio = ++i;
            i = cierreDe(i, u'>', u'<');
            if (i < 0)
                return -1;
            destino = sinEscapes(QStringView(s_).mid(inicio, i - inicio));
            ++i;
        } else {
            const qsizetype inicio = i;
            int parentesis = 0;
            // The bare form ends at a space, a control character or the first ")" without a
            // partner. In "(a(b)c)" the inner pair belongs to the destination, which is "a(b)c".
            while (i < s_.size() && !esControlOEspacio(s_.at(i))) {
                const QChar c = s_.at(i);
                if (c == u'\\' && i + 1 < s_.size() && esPuntuacionAscii(s_.at(i + 1).unicode())) {
                    i += 2;
                    continue;
                }
                if (c == u'(') {
                    // Parentheses may nest 32 deep; one more and the text is not a link.
                    if (++parentesis > 32)
                        return -1;
                } else if (c == u')') {
                    if (parentesis == 0)
                        break;
                    --parentesis;
                }
                ++i;
            }
            if (parentesis != 0)
                return -1;
            destino = sinEscapes(QStringView(s_).mid(inicio, i - inicio));
        }
        const qsizetype blancos = saltarBlancos();
        if (i < s_.size() && (s_.at(i) == u'"' || s_.at(i) == u'\'' || s_.at(i) == u'(')) {
            // A title must be set off by a blank: "(<a>"t")" is refused. The title is only checked
            // for its form and then dropped.
            if (blancos == 0 && !destino.isEmpty())
                return -1;
            const QChar apertura = s_.at(i);
            // A title in parentheses may not open another; quotes may hold anything but their own.
            i = cierreDe(i + 1, apertura == u'(' ? QChar(u')') : apertura,
                         apertura == u'(' ? apertura : QChar(u'\n'));
            if (i < 0)
                return -1;
            ++i;
            saltarBlancos();
        }
        if (i >= s_.size() || s_.at(i) != u')')
            return -1;
        return i + 1;
    }

    // The index of the next `cierre` from `i`, skipping escaped characters; -1 when `prohibido` or the end of
    // the line comes first.
    qsizetype cierreDe(qsizetype i, QChar cierre, QChar prohibido) const {
        while (i < s_.size() && s_.at(i) != cierre) {
            if (s_.at(i) == prohibido || s_.at(i) == u'\n')
                return -1;
            // Steps over the backslash here and the character after it below, so an escaped
            // closing mark does not end the search.
            if (s_.at(i) == u'\\' && i + 1 < s_.size())
                ++i;
            ++i;
        }
        return i < s_.size() ? i : -1;
    }

    // Reads "<...>" as a link whose visible text is its own content. Anything that is neither a
    // URI nor an e-mail address prints the "<" alone, and reading resumes just after it.
    qsizetype autoenlace(qsizetype i) {
        const qsizetype cierre = s_.indexOf(u'>', i + 1);
        if (cierre < 0) {
            agregarTexto(QStringLiteral("<"));
            return i + 1;
        }
        const QString dentro = s_.mid(i + 1, cierre - i - 1);
        QString destino;
        if (esUri(dentro))
            destino = dentro;
        else if (esCorreo(dentro))
            destino = QStringLiteral("mailto:") + dentro;
        else {
            agregarTexto(QStringLiteral("<"));
            return i + 1;
        }
        piezas_.push_back(Pieza::de(Pieza::Clase::inicioEnlace, {}, static_cast<int>(enlaces_.size())));
        enlaces_ << destino;
        piezas_.push_back(Pieza::de(Pieza::Clase::texto, dentro));
        piezas_.push_back(Pieza::de(Pieza::Clase::finEnlace));
        return cierre + 1;
    }

    // The scheme needs 2 to 32 characters and must begin with a letter, so "a:b" is refused and
    // "ab:c" accepted. The rest may even be empty, but may hold no space, control character or
    // angle bracket.
    static bool esUri(const QString& t) {
        const qsizetype dos = t.indexOf(u':');
        if (dos < 2 || dos > 32)
            return false;
        for (qsizetype k = 0; k < dos; ++k) {
            const char16_t c = t.at(k).unicode();
            const bool letra = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            const bool otro = (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
            if (!(letra || (k > 0 && otro)))
                return false;
        }
        for (qsizetype k = dos + 1; k < t.size(); ++k)
            if (esControlOEspacio(t.at(k)) || t.at(k) == u'<' || t.at(k) == u'>')
                return false;
        return true;
    }

    // Checks the form only: allowed characters before the "@", then labels split at full stops.
    // One label is enough, so "a@b" passes.
    static bool esCorreo(const QString& t) {
        const qsizetype arroba = t.indexOf(u'@');
        if (arroba < 1 || arroba == t.size() - 1)
            return false;
        static const QString localPermitidos = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
        auto alnum = [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        };
        for (qsizetype k = 0; k < arroba; ++k)
            if (!alnum(t.at(k)) && !localPermitidos.contains(t.at(k)))
                return false;
        const QStringList etiquetas = t.mid(arroba + 1).split(u'.');
        for (const QString& e : etiquetas) {
            // Empty labels are refused too, which rules out a domain that starts or ends with a
            // full stop or has two in a row.
            if (e.isEmpty() || e.size() > 63 || e.front() == u'-' || e.back() == u'-')
                return false;
            for (QChar c : e)
                if (!alnum(c) && c != u'-')
                    return false;
        }
        return true;
    }

    // Pairs emphasis runs from `desde` on, as CommonMark does: each closer with the nearest opener of its
    // kind that the rule of three allows.
    void procesarEnfasis(size_t desde) {
        // For each kind of closer, the index below which a search has already failed. Openers only
        // get used up, so looking there again would find nothing, and skipping it keeps long lines
        // from costing quadratic time.
        std::map<std::tuple<char16_t, bool, int>, size_t> fondo;
        for (size_t c = desde; c < piezas_.size(); ++c) {
            Pieza& cierre = piezas_[c];
            if (cierre.clase != Pieza::Clase::delimitador || !cierre.activo || !cierre.cierra)
                continue;
            while (cierre.cuenta > 0) {
                const auto clave = std::make_tuple(cierre.car.unicode(), cierre.abre, cierre.original % 3);
                // The key holds what the rule of three depends on for the closer: its character,
                // whether it can also open, and its length modulo 3.
                const size_t piso = std::max(desde, fondo.count(clave) ? fondo[clave] : desde);
                std::optional<size_t> encontrado;
                for (size_t j = c; j-- > piso;) {
                    const Pieza& a = piezas_[j];
                    if (a.clase != Pieza::Clase::delimitador || !a.activo || !a.abre || a.car != cierre.car ||
                        a.cuenta == 0)
                        continue;
                    // The rule of three applies when either run could both open and close. In
                    // "*a**b*" the middle run (2) may not close the first (1), since they add up
                    // to 3; the last run (1) closes the first instead, leaving "a**b" in italics.
                    if (cierre.car != u'~' && (a.cierra || cierre.abre) &&
                        (a.original + cierre.original) % 3 == 0 &&
                        !(a.original % 3 == 0 && cierre.original % 3 == 0))
                        continue;
                    encontrado = j;
                    break;
                }
                // A run that can also open stays active, since a later closer may still pair with
                // it.
                if (!encontrado) {
                    fondo[clave] = c;
                    if (!cierre.abre)
                        cierre.activo = false;
                    break;
                }
                Pieza& apertura = piezas_[*encontrado];
                // Takes two characters when both runs have them, otherwise one. "***a***" pairs
                // twice: first 2 and 2 for bold, then 1 and 1 for italics, so bold is the inner
                // style.
                const int uso = cierre.car == u'~' ? 2 : (apertura.cuenta >= 2 && cierre.cuenta >= 2 ? 2 : 1);
                const Estilo e =
                    cierre.car == u'~' ? Estilo::tachado : (uso == 2 ? Estilo::negrita : Estilo::cursiva);
                apertura.despues.push_back(e);
                cierre.antes.push_back(e);
                apertura.cuenta -= uso;
                cierre.cuenta -= uso;
                // Runs between the two ends may no longer pair, or styles would overlap. In "*a
                // _b* c_" the first underscore is switched off, so both underscores print as
                // typed.
                for (size_t k = *encontrado + 1; k < c; ++k)
                    if (piezas_[k].clase == Pieza::Clase::delimitador)
                        piezas_[k].activo = false;
                if (apertura.cuenta == 0)
                    apertura.activo = false;
            }
        }
    }

    // Walks the pieces once, with a stack of open styles, and gives each stretch of text the
    // styles open at that point. The stack must be empty at the end.
    Linea aplanar() {
        Linea r;
        r.enlaces = enlaces_;
        std::vector<Estilo> pila;
        std::vector<int> enlacesAbiertos;
        auto emitir = [&](const QString& t, bool codigo) {
            // Runs that were used up have no characters left and stop here. So does a link without
            // text, whose target still stays in enlaces.
            if (t.isEmpty())
                return;
            Tramo tramo{.texto = t, .codigo = codigo};
            for (Estilo e : pila) {
                tramo.negrita |= e == Estilo::negrita;
                tramo.cursiva |= e == Estilo::cursiva;
                tramo.tachado |= e == Estilo::tachado;
            }
            tramo.enlace = enlacesAbiertos.empty() ? -1 : enlacesAbiertos.back();
            if (!r.tramos.isEmpty()) {
                Tramo& ultimo = r.tramos.last();
                // With the text made equal, the comparison covers styles and link index alone.
                // Stretches that match are joined, but two neighbouring links stay apart because
                // their indexes differ.
                Tramo igual = tramo;
                igual.texto = ultimo.texto;
                if (igual == ultimo) {
                    ultimo.texto += t;
                    return;
                }
            }
            r.tramos.push_back(tramo);
        };
        auto abrir = [&](Estilo e) {
            pila.push_back(e);
            // With the limit at 1, "***a***" opens italics, then bold, and fails here at depth 2.
            if (static_cast<int>(pila.size()) > limite_)
                throw Fallo{};
        };
        auto cerrar = [&](Estilo e) {
            // Closing out of order means the pieces do not nest; failing is better than giving
            // text the wrong style.
            if (pila.empty() || pila.back() != e)
                throw Fallo{};
            pila.pop_back();
        };
        for (const Pieza& p : piezas_) {
            switch (p.clase) {
            case Pieza::Clase::texto:
            case Pieza::Clase::corchete:
                emitir(p.texto, false);
                break;
            case Pieza::Clase::codigo:
                emitir(p.texto, true);
                break;
            case Pieza::Clase::delimitador:
                // The order matters: close what ended here, print the unused characters, then open
                // what starts. In "**a*" one asterisk is left over and prints plain before the
                // italic "a".
                for (Estilo e : p.antes)
                    cerrar(e);
                emitir(QString(p.cuenta, p.car), false);
                for (auto it = p.despues.rbegin(); it != p.despues.rend(); ++it)
                    abrir(*it);
                break;
            // Open links need a stack as well, because an autolink may stand inside a bracketed
            // link; the innermost target applies to the text.
            case Pieza::Clase::inicioEnlace:
                abrir(Estilo::enlace);
                enlacesAbiertos.push_back(p.enlace);
                break;
            case Pieza::Clase::finEnlace:
                cerrar(Estilo::enlace);
                enlacesAbiertos.pop_back();
                break;
            }
        }
        if (!pila.empty())
            throw Fallo{};
        return r;
    }

    const QString& s_;
    std::vector<Pieza> piezas_;
    // Indexes in piezas_ of brackets still waiting for their "]", innermost last.
    std::vector<size_t> corchetes_;
    QStringList enlaces_;
};

QStringView recortar(QStringView t) {
    while (!t.isEmpty() && esBlanco(t.front()))
        t = t.mid(1);
    while (!t.isEmpty() && esBlanco(t.back()))
        t.chop(1);
    return t;
}

// The length of "digits. " at the start of `t` (digits of any script), or 0.
qsizetype marcaNumerada(QStringView t) {
    qsizetype i = 0;
    while (i < t.size()) {
        char32_t c = t[i].unicode();
        qsizetype ancho = 1;
        // Digits outside the basic plane take two units, so the marker's length is counted in
        // units and not in digits.
        if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(t[i], t[i + 1]);
            ancho = 2;
        }
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            break;
        i += ancho;
    }
    // "12. a" stops with i at 2 and returns 4. The blank must be there: "1.5" gives 0 and stays a
    // paragraph.
    if (i == 0 || i + 1 >= t.size() || t[i] != u'.' || t[i + 1] != u' ')
        return 0;
    return i + 2;
}

} // namespace

bool esBlanco(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

int limiteAnidamiento() {
    return limite_;
}

void fijarLimiteAnidamiento(int limite) {
    limite_ = limite < 1 ? kLimitePorDefecto : limite;
}

QString Linea::textoPlano() const {
    QString r;
    for (const Tramo& t : tramos)
        r += t.texto;
    return r;
}

QList<Bloque> bloques(const QString& texto) {
    QList<Bloque> r;
    for (QStringView linea : QStringView(texto).tokenize(u'\n')) {
        // Trimming both ends first means that a marker with nothing after it loses its blank and
        // no longer matches: "##" and "-" alone become paragraphs.
        const QStringView t = recortar(linea);
        if (t.isEmpty())
            continue;
        auto bloque = [&](TipoBloque tipo, qsizetype marca) {
            Bloque b;
            b.tipo = tipo;
            // Copied because t is only a view into the argument, while the blocks outlive the
            // call.
            b.texto = t.mid(marca).toString();
            r.push_back(b);
        };
        if (t.startsWith(u"### ")) {
            bloque(TipoBloque::encabezado, 4);
        } else if (t.startsWith(u"## ")) {
            bloque(TipoBloque::titulo, 3);
        } else if (t.startsWith(u"> ")) {
            bloque(TipoBloque::cita, 2);
        } else if (t.startsWith(u"- [ ] ") || t.startsWith(u"- [x] ")) {
            // Must be tested before the plain "- " item, which would match as well. Only a
            // lower-case x counts: "- [X] a" becomes a bullet with the text "[X] a".
            bloque(TipoBloque::casilla, 6);
            r.last().marcada = t.startsWith(u"- [x]");
        } else if (t.startsWith(u"- ") || t.startsWith(u"* ")) {
            bloque(TipoBloque::vineta, 2);
        } else if (const qsizetype n = marcaNumerada(t)) {
            bloque(TipoBloque::numerado, n);
            // Kept as typed, blank included, so the list's own numbers survive even when they skip
            // or repeat.
            r.last().marca = t.left(n).toString();
        } else {
            bloque(TipoBloque::parrafo, 0);
        }
    }
    return r;
}

Linea enLinea(const QString& texto) {
    if (!tieneSustitutoSuelto(texto)) {
        try {
            return Lector(texto).leer();
        } catch (const Fallo&) {
        }
    }
    // Starts from a fresh record, so nothing of a half-done reading remains: no link targets, and
    // markers shown as typed.
    Linea r;
    r.fallo = true;
    if (!texto.isEmpty())
        r.tramos.push_back({.texto = texto});
    return r;
}

} // namespace LecturaMarkdown
