/*
 * Parses Markdown into blocks and runs, writes them into a fresh text document and paints bullets,
 * numbers, boxes and quote bars by hand in each block's left margin. The parsed blocks stay beside
 * the document and painting walks both in step, so the two must be replaced together. Heights
 * answer the surrounding layout: a short text is measured at once, while one above `kLargo`
 * characters gives an estimate, queues a full layout and then announces the exact height. Links
 * travel as indices into a list of targets, both in the view and in the labels made for a single
 * line.
 */
#include "Markdown.h"

#include "Etiquetas.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Enlaces.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace LecturaMarkdown;

namespace {

constexpr int kEntreBloques = 6;
constexpr int kExtraTitulo = 6;
constexpr int kBarraCita = 3, kJuntoCita = 10;
constexpr int kCasilla = 14, kJuntoCasilla = 8;
constexpr int kJuntoVineta = 8, kJuntoNumero = 6;
// Characters from which a text is laid out only as far as it is painted.
constexpr int kLargo = 20000;
const QString kVineta = QStringLiteral("•");

QFont fuenteDe(TipoBloque tipo) {
    switch (tipo) {
    case TipoBloque::encabezado:
        return Apariencia::fuente(Apariencia::Texto::encabezado, QFont::DemiBold);
    case TipoBloque::titulo:
        return Apariencia::fuente(Apariencia::Texto::titulo3, QFont::Bold);
    default:
        return Apariencia::fuente(Apariencia::Texto::cuerpo);
    }
}

// The runs' formats, made once per block kind and inline style: the document hashes a format shared by
// many runs once, and setting a whole font on a format costs far more than copying one.
class Formatos {
public:
    // The reference points into the hash, so use it before the next call: an insertion may move
    // the stored formats.
    const QTextCharFormat& de(TipoBloque tipo, const Tramo& t) {
        const bool cursiva = tipo == TipoBloque::cita || t.cursiva;
        // One bit per inline style below the block kind. A bold code run in a kind of value 2
        // gives 32 + 8 + 1 = 41. Quotes force the italic bit, so plain and italic runs in a quote
        // share one format. A new style needs its own bit here, or runs that differ in it would
        // get the same format.
        const int clave = static_cast<int>(tipo) << 4 | int(t.negrita) << 3 | int(cursiva) << 2 |
                          int(t.tachado) << 1 | int(t.codigo);
        auto it = hechos_.find(clave);
        if (it == hechos_.end()) {
            QTextCharFormat f;
            f.setFont(fuenteDe(tipo));
            if (t.negrita)
                f.setFontWeight(QFont::Bold);
            f.setFontItalic(cursiva);
            f.setFontStrikeOut(t.tachado);
            if (t.codigo) {
                // Only the family changes, so code keeps the size and weight of the block it
                // stands in.
                f.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
                f.setBackground(Apariencia::color(Apariencia::Color::primario, 0.06));
            }
            it = hechos_.insert(clave, f);
        }
        return *it;
    }

private:
    QHash<int, QTextCharFormat> hechos_;
};

// Takes the format by value, because the caller's one is shared by every run of that style and
// must not become a link. The anchor holds the index as decimal text, not the target itself.
QTextCharFormat conEnlace(QTextCharFormat f, int indice) {
    f.setAnchor(true);
    f.setAnchorHref(QString::number(indice));
    f.setForeground(Apariencia::color(Apariencia::Color::acento));
    f.setFontUnderline(true);
    return f;
}

// The block's room on the left for its marker (bar, box, bullet or number).
int sangria(const Bloque& b, const QFontMetrics& fm, const QFontMetrics& cifras) {
    switch (b.tipo) {
    case TipoBloque::cita:
        return kBarraCita + kJuntoCita;
    case TipoBloque::casilla:
        return kCasilla + kJuntoCasilla;
    case TipoBloque::vineta:
        return fm.horizontalAdvance(kVineta) + kJuntoVineta;
    case TipoBloque::numerado:
        return cifras.horizontalAdvance(b.marca) + kJuntoNumero;
    default:
        return 0;
    }
}

} // namespace

Markdown::Markdown(const QString& texto, QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("markdown"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With its own link handling off, the browser does not navigate to the index as if it were a
    // page; the click arrives through anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    setUndoRedoEnabled(false);
    // Set before construir, which takes the document's default font and the marker widths from it.
    setFont(Apariencia::fuente(Apariencia::Texto::cuerpo));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a surrounding layout would not ask heightForWidth, and wrapped text would
    // not get the height its width needs.
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        bool ok = false;
        const int i = url.toString().toInt(&ok);
        if (ok)
            abrirEnlace(i);
    });
    texto_ = texto;
    construir();
}

void Markdown::setTexto(const QString& texto) {
    if (texto == texto_)
        return;
    texto_ = texto;
    construir();
}

bool Markdown::abrirEnlace(int indice) const {
    if (indice < 0 || indice >= enlaces_.size())
        return false;
    return Enlaces::abrir(enlaces_.at(indice));
}

// Reads `texto_`, so set that first. Blocks, links, document and cached heights all change in this
// one call, which keeps anchors and markers in line with the text on screen.
void Markdown::construir() {
    bloques_ = LecturaMarkdown::bloques(texto_);
    enlaces_.clear();
    // Filled while detached from the view, so that it is laid out once, at the view's width.
    auto* doc = new QTextDocument(this);
    doc->setDocumentMargin(0);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font());
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const QFontMetrics fm(font());
    const QFontMetrics cifras(Apariencia::cifrasIguales(font()));
    Formatos formatos;
    // Every bullet is as wide as the next, and numbers repeat: each marker is measured once.
    QHash<QString, int> sangrias;
    const auto sangriaDe = [&](const Bloque& b) {
        if (b.tipo != TipoBloque::vineta && b.tipo != TipoBloque::numerado)
            return sangria(b, fm, cifras);
        const QString clave = b.tipo == TipoBloque::vineta ? QString() : b.marca;
        auto it = sangrias.find(clave);
        if (it == sangrias.end())
            it = sangrias.insert(clave, sangria(b, fm, cifras));
        return *it;
    };
    bool primero = true;
    for (const Bloque& b : bloques_) {
        QTextBlockFormat fb;
        const bool conTitulo = b.tipo == TipoBloque::encabezado || b.tipo == TipoBloque::titulo;
        // Space above by position: a first paragraph gets 0 and a first heading 6, a later
        // paragraph 6 and a later heading 6 + 6 = 12. `estimado` adds up the same values, so
        // change both together.
        fb.setTopMargin(primero ? (conTitulo ? kExtraTitulo : 0)
                                : kEntreBloques + (conTitulo ? kExtraTitulo : 0));
        fb.setLeftMargin(sangriaDe(b));
        // A new document already holds one empty block. Inserting another for the first item would
        // leave a blank line on top and shift the markers that paintEvent matches by order.
        if (primero)
            cursor.setBlockFormat(fb);
        else
            cursor.insertBlock(fb);
        primero = false;
        const Linea linea = LecturaMarkdown::enLinea(b.texto);
        // Each parsed line numbers its links from 0, while anchors count over the whole text. With
        // two links already collected, a run with link 0 gets anchor 2. The start is therefore
        // read before this line's targets are appended.
        const int primerEnlace = static_cast<int>(enlaces_.size());
        for (const Tramo& t : linea.tramos) {
            const QTextCharFormat& f = formatos.de(b.tipo, t);
            cursor.insertText(t.texto, t.enlace >= 0 ? conEnlace(f, primerEnlace + t.enlace) : f);
        }
        enlaces_ << linea.enlaces;
    }
    cursor.endEditBlock();
    QTextDocument* viejo = document();
    // Ownership is read before the swap, while the old document surely exists. Documents made here
    // are children of the view and would otherwise pile up with each new text until the view
    // itself goes.
    const bool propio = viejo && viejo->parent() == this;
    // Cached heights belong to the previous text. Clearing the awaited width also turns a
    // completar call that is still queued into a no-op, unless a new request comes first.
    exactos_.clear();
    pendiente_.reset();
    setDocument(doc);
    if (propio)
        viejo->deleteLater();
    // No real height is -1, so the next comparison reports a change even if the new text is as
    // tall as the old.
    altoCalculado_ = -1;
    updateGeometry();
    viewport()->update();
}

bool Markdown::largo() const {
    return document()->characterCount() > kLargo;
}

// Works from character counts alone and never touches the document's layout, so it stays cheap for
// a long text.
int Markdown::estimado(int ancho) const {
    // Each block's characters at the average width of its font, in whole lines, and its space above.
    const QFontMetrics fm(font());
    QHash<TipoBloque, QFontMetrics> metricas;
    qreal alto = 0;
    bool primero = true;
    for (const Bloque& b : bloques_) {
        auto m = metricas.find(b.tipo);
        if (m == metricas.end())
            m = metricas.insert(b.tipo, QFontMetrics(fuenteDe(b.tipo)));
        const bool conTitulo = b.tipo == TipoBloque::encabezado || b.tipo == TipoBloque::titulo;
        alto += (primero ? 0 : kEntreBloques) + (conTitulo ? kExtraTitulo : 0);
        primero = false;
        // The marker's room roughly: measuring every bullet and number costs more than the rest.
        const int marca = b.tipo == TipoBloque::numerado || b.tipo == TipoBloque::vineta
                              ? fm.averageCharWidth() * static_cast<int>(b.marca.size() + 1) + kJuntoVineta
                              : sangria(b, fm, fm);
        // At least 1 px, so that a width smaller than the marker's room cannot divide by zero.
        const int disponible = qMax(1, ancho - marca);
        const qsizetype lineas =
            qMax<qsizetype>(1, (b.texto.size() * m->averageCharWidth() + disponible - 1) / disponible);
        alto += lineas * m->lineSpacing();
    }
    return qCeil(alto);
}

std::optional<int> Markdown::exacto(int ancho) const {
    for (const auto& [a, h] : exactos_)
        if (a == ancho)
            return h;
    return std::nullopt;
}

// Keeps at most one awaited width and one call queued for it. If 300 and then 320 are asked for in
// the same turn, only 320 is laid out. It is const because heightForWidth is, and the call is
// queued so that no full layout runs inside a height question.
void Markdown::pedirCompleto(int ancho) const {
    const bool pedido = pendiente_.has_value();
    pendiente_ = ancho;
    if (!pedido)
        QMetaObject::invokeMethod(
            const_cast<Markdown*>(this), [this] { const_cast<Markdown*>(this)->completar(); },
            Qt::QueuedConnection);
}

void Markdown::completar() {
    if (!pendiente_ || !largo())
        return;
    // Emptied before the work starts: the heightForWidth call below may ask for another width, and
    // it queues a new call only if nothing is awaited.
    const int ancho = *std::exchange(pendiente_, std::nullopt);
    QTextDocument* doc = document();
    if (doc->textWidth() != ancho)
        doc->setTextWidth(ancho);
    // Asking for the size forces the whole text to be laid out at the width set above.
    const int alto = qCeil(doc->size().height());
    // The array stays within its inline capacity of 8 by dropping the oldest width.
    if (exactos_.size() == exactos_.capacity())
        exactos_.remove(0);
    exactos_.append({ancho, alto});
    // Painting follows the view's own width.
    if (doc->textWidth() != viewport()->width())
        doc->setTextWidth(viewport()->width());
    ajustarDesplazamiento();
    // The width just measured may be one the layout was only trying. If the view's own width has
    // no exact height yet, this returns an estimate and requests the exact one for a later turn.
    const int propio = heightForWidth(viewport()->width());
    if (propio != altoCalculado_) {
        altoCalculado_ = propio;
        updateGeometry();
    }
    viewport()->update();
}

// Sends the text view a resize in which nothing changed, so it refreshes its scroll range without
// a new layout. The base handler is called directly, as the override would start the height check
// again.
void Markdown::ajustarDesplazamiento() {
    QResizeEvent mismo(size(), size());
    QTextBrowser::resizeEvent(&mismo);
}

int Markdown::heightForWidth(int ancho) const {
    // An empty document still has the height of one line, so no blocks must be answered apart.
    if (bloques_.isEmpty())
        return 0;
    if (largo()) {
        if (const auto h = exacto(ancho))
            return *h;
        pedirCompleto(ancho);
        return estimado(ancho);
    }
    // The layout asks for widths it is trying out; the document follows the last one asked.
    QTextDocument* doc = document();
    if (doc->textWidth() != ancho)
        doc->setTextWidth(ancho);
    return qCeil(doc->size().height());
}

QSize Markdown::sizeHint() const {
    // A view that has no width yet is measured as if it were 400 px wide.
    const int ancho = width() > 0 ? width() : 400;
    return {ancho, heightForWidth(ancho)};
}

QSize Markdown::minimumSizeHint() const {
    // The width may shrink to nothing, but the height may not go below the content, since there
    // are no scroll bars to reach what is cut off.
    return {0, bloques_.isEmpty() ? 0 : heightForWidth(width() > 0 ? width() : 400)};
}

void Markdown::resizeEvent(QResizeEvent* e) {
    if (largo()) {
        // Not the text view's own handling, which lays the whole text out: the new width is taken lazily,
        // and what is painted is laid out as it is painted.
        QAbstractScrollArea::resizeEvent(e);
        const int ancho = viewport()->width();
        if (document()->textWidth() != ancho)
            document()->setTextWidth(ancho);
        const int alto = heightForWidth(ancho);
        // While only an estimate exists the scroll range is left alone; completar sets it once the
        // text is laid out.
        if (exacto(ancho))
            ajustarDesplazamiento();
        // Announced only on a real change. The announcement can make the parent resize this view,
        // so doing it each time could go round without end.
        if (alto != altoCalculado_) {
            altoCalculado_ = alto;
            updateGeometry();
        }
        return;
    }
    // The layout around asks the height for the new width before it resizes: the document is then already
    // laid out at that width, and a new width would make the text view lay the whole text out again. Told
    // that only the height changed, it just sets its scroll range.
    if (e->size().width() != e->oldSize().width() && document()->textWidth() == viewport()->width()) {
        // A change from 300x80 to 420x64 is passed on as one from 420x80 to 420x64.
        QResizeEvent soloAlto(e->size(), QSize(e->size().width(), e->oldSize().height()));
        QTextBrowser::resizeEvent(&soloAlto);
    } else {
        QTextBrowser::resizeEvent(e);
    }
    const int alto = heightForWidth(viewport()->width());
    if (alto != altoCalculado_) {
        altoCalculado_ = alto;
        updateGeometry();
    }
}

void Markdown::wheelEvent(QWheelEvent* e) {
    // Never scrolls itself: the screen around it does.
    e->ignore();
}

// The base class paints the text first, then the markers go into the left margins that construir
// reserved.
void Markdown::paintEvent(QPaintEvent* e) {
    QTextBrowser::paintEvent(e);
    if (bloques_.isEmpty())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // Block positions are in document coordinates, so the painter is shifted by the scroll offset.
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QFontMetrics fm(font());
    QTextBlock bloque = document()->begin();
    for (const Bloque& b : bloques_) {
        if (!bloque.isValid())
            break;
        const QRectF caja = document()->documentLayout()->blockBoundingRect(bloque);
        // Blocks below the painted part are not laid out yet (a long text) and need no marker.
        if (caja.top() > e->rect().bottom() + 40 + verticalScrollBar()->value())
            break;
        const QTextLayout* capa = bloque.layout();
        if (capa && capa->lineCount() > 0 && caja.intersects(QRectF(e->rect()).adjusted(0, -40, 0, 40))) {
            const QTextLine primera = capa->lineAt(0);
            // The layout's position is already past the block's margins.
            const qreal arriba = capa->position().y();
            // Baseline of the first line, so that the marker of a wrapped item stands beside its
            // start and not its middle.
            const qreal base = arriba + primera.y() + primera.ascent();
            switch (b.tipo) {
            case TipoBloque::cita: {
                QPainterPath barra;
                // The bar takes the height of all the block's lines, so it runs along a wrapped
                // quote to its end.
                barra.addRoundedRect(QRectF(0, arriba, kBarraCita, capa->boundingRect().height()), 1, 1);
                p.fillPath(barra, Apariencia::color(Apariencia::Color::acento));
                break;
            }
            case TipoBloque::casilla: {
                const QColor color =
                    Apariencia::color(b.marcada ? Apariencia::Color::acento : Apariencia::Color::secundario);
                const QPixmap icono = simboloTenido(b.marcada ? QStringLiteral("checkmark.square.fill")
                                                              : QStringLiteral("square"),
                                                    kCasilla, color, devicePixelRatioF());
                // The box ends 2 px below the baseline: with the baseline at 16 it spans from 4 to
                // 18.
                p.drawPixmap(QPointF(0, base - kCasilla + 2), icono);
                break;
            }
            case TipoBloque::vineta:
            case TipoBloque::numerado:
                // Numbers in a column: every digit as wide as the next.
                p.setFont(b.tipo == TipoBloque::numerado ? Apariencia::cifrasIguales(font()) : font());
                p.setPen(Apariencia::color(Apariencia::Color::secundario));
                p.drawText(QPointF(0, base), b.tipo == TipoBloque::vineta ? kVineta : b.marca);
                break;
            default:
                break;
            }
        }
        // Advances for blocks that were not drawn too, otherwise later markers would land on the
        // wrong text.
        bloque = bloque.next();
    }
}

// Escapes each run before wrapping it, so the only tags are the ones added here. Code is innermost
// and the link outermost. The link number is filled in before the text is joined on, so a percent
// sequence in the text is not taken for a placeholder.
QString Markdown::html(const Linea& linea) {
    QString r = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const Tramo& t : linea.tramos) {
        QString parte = t.texto.toHtmlEscaped();
        if (t.codigo)
            parte = QStringLiteral("<code>") + parte + QStringLiteral("</code>");
        if (t.tachado)
            parte = QStringLiteral("<s>") + parte + QStringLiteral("</s>");
        if (t.cursiva)
            parte = QStringLiteral("<i>") + parte + QStringLiteral("</i>");
        if (t.negrita)
            parte = QStringLiteral("<b>") + parte + QStringLiteral("</b>");
        if (t.enlace >= 0)
            parte = QStringLiteral("<a href=\"%1\">").arg(t.enlace) + parte + QStringLiteral("</a>");
        r += parte;
    }
    return r + QStringLiteral("</span>");
}

// Without a parent, the caller owns the label until a layout or widget adopts it.
QLabel* Markdown::enLinea(const QString& texto, QWidget* parent) {
    const Linea linea = LecturaMarkdown::enLinea(texto);
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    // When parsing reports `fallo`, the source is shown as typed, in plain format so that nothing
    // in it is read as tags.
    if (linea.fallo) {
        l->setTextFormat(Qt::PlainText);
        l->setText(texto);
        return l;
    }
    l->setTextFormat(Qt::RichText);
    l->setText(html(linea));
    l->setOpenExternalLinks(false);
    // The click handler holds its own copy of the targets, because the parsed line is gone when
    // this function returns.
    const QStringList enlaces = linea.enlaces;
    QObject::connect(l, &QLabel::linkActivated, l, [enlaces](const QString& href) {
        bool ok = false;
        const int i = href.toInt(&ok);
        if (ok && i >= 0 && i < enlaces.size())
            Enlaces::abrir(enlaces.at(i));
    });
    return l;
}
