/*
 * Shows one card as a tile and turns mouse input into selection, drags, a context menu and drops.
 * The avatar and the state label are child widgets of the full form; the rest is painted. The
 * height is worked out from the width before painting, so `heightForWidth`, `colocarHijos` and
 * `paintEvent` must agree on the same margins, gaps and title lines. New data comes in through
 * `setPub`, which updates the children and pins the height before it repaints. Selection and drops
 * go to the store, whose selection signal repaints the tile.
 */
#include "TarjetaPub.h"

#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Avatar.h"
#include "SocialUI/piezas/Colores.h"
#include "SocialUI/piezas/MenuPub.h"
#include "SocialUI/planificacion/EtiquetaEstado.h"
#include "SocialUI/store/Store.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
constexpr int kPadFull = 10;
constexpr int kAltoMeta = 18;
constexpr int kIcono = 13;

struct Margenes {
    int arriba, abajo, izq, der;
};
// The compact form keeps 8 px on the left because its state bar is painted over the first 3.
Margenes margenes(bool compacta) {
    return compacta ? Margenes{4, 4, 8, 4} : Margenes{kPadFull, kPadFull, kPadFull, kPadFull};
}

QFont fuenteIndicadores() {
    return Apariencia::fuente(Apariencia::Texto::caption2);
}
} // namespace

TarjetaPub::TarjetaPub(Store& store, Publicacion pub, bool compacta, bool mostrarEstado, QWidget* parent)
    : QWidget(parent), store_(store), pub_(std::move(pub)), compacta_(compacta),
      mostrarEstado_(mostrarEstado) {
    setObjectName(QStringLiteral("tarjeta_") + pub_.id);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A compact tile has no children, so both pointers stay null; a full one may still lack the
    // label. Code that uses them has to check.
    if (!compacta_) {
        avatar_ = new Avatar(store_.persona(pub_.responsableID), kAltoMeta, this);
        if (mostrarEstado_)
            etiqueta_ = new EtiquetaEstado(pub_.estado, this);
    }
    connect(&store_, &Store::seleccionCambiada, this, [this] { update(); });
}

void TarjetaPub::setPub(const Publicacion& pub) {
    // Comments live outside the card: its indicator row (and so its height) may change even when it did not.
    const bool igual = pub == pub_;
    if (!igual)
        pub_ = pub;
    // Runs for an equal card too, since the person is looked up in the store again and is not part
    // of the comparison.
    sincronizarHijos();
    ajustarAlto();
    if (igual)
        return;
    // A new title can leave the tile's height as it was, and then no resize event comes to place
    // the children.
    colocarHijos();
    update();
}

void TarjetaPub::sincronizarHijos() {
    if (avatar_)
        avatar_->setGente(store_.persona(pub_.responsableID));
    if (etiqueta_ && etiqueta_->estado() != pub_.estado) {
        delete etiqueta_;
        etiqueta_ = new EtiquetaEstado(pub_.estado, this);
        // A child created after its parent is on screen stays hidden until it is shown.
        etiqueta_->show();
        colocarHijos();
    }
}

void TarjetaPub::setAceptaSoltar(bool acepta) {
    setAcceptDrops(acepta);
}

// Lets QTextLayout find the first break, then gives the second line all the remaining text. A
// title that would need four lines gives its first line and an elided rest.
QStringList TarjetaPub::lineasDelTitulo(const QString& texto, const QFont& fuente, int ancho) {
    const QFontMetrics fm(fuente);
    QStringList r;
    QTextLayout capa(texto, fuente);
    capa.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine l = capa.createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(ancho);
        // The last line takes whatever is left; a word wider than the line is cut with an ellipsis too.
        const QString linea = i == 1 ? texto.mid(l.textStart()).simplified()
                                     : texto.mid(l.textStart(), l.textLength()).trimmed();
        r << fm.elidedText(linea, Qt::ElideRight, ancho);
    }
    capa.endLayout();
    // At least one line is returned, so the title row keeps its height.
    if (r.isEmpty())
        r << QString();
    return r;
}

QString TarjetaPub::tituloDe(const Publicacion& pub) {
    return pub.titulo.isEmpty() ? QStringLiteral("Sin título") : pub.titulo;
}

// Measured with the compact margins: 8 + 4 = 12 px go to them, and what remains must hold the
// text.
bool TarjetaPub::legible(int ancho) {
    const Margenes m = margenes(true);
    const QFontMetrics fm(Apariencia::fuente(Apariencia::Texto::caption, QFont::Medium));
    // Room for "M…": a title's first letter and "…" whatever the letter (two of most).
    return ancho - m.izq - m.der >= fm.horizontalAdvance(QStringLiteral("M…"));
}

QString TarjetaPub::textoFecha(const Publicacion& pub) {
    return pub.fechaSalida ? FechasLegibles::diaMesHora(*pub.fechaSalida) : QString();
}

TarjetaPub::Indicadores TarjetaPub::indicadores(const Publicacion& pub, const Store& store) {
    Indicadores i;
    i.cambios = store.cambiosAbiertos(pub.id);
    i.comentarios = int(store.comentarios(pub.id).size());
    i.pendientes = int(pub.pendientes.size());
    for (const Pendiente& p : pub.pendientes)
        i.hechos += p.hecho ? 1 : 0;
    // The design link counts as one more attachment: two links, one file and a design link give 4.
    i.adjuntos = int(pub.enlaces.size() + pub.archivos.size()) + (pub.enlaceDiseno.isEmpty() ? 0 : 1);
    return i;
}

// `hechos` is left out of the sum because it is a part of `pendientes`. Networks alone are enough
// to give the tile the row.
bool TarjetaPub::conIndicadores(const Publicacion& pub, const Indicadores& i) {
    return i.cambios + i.comentarios + i.pendientes + i.adjuntos > 0 || !pub.redes.isEmpty();
}

bool TarjetaPub::seleccionada() const {
    return store_.seleccion() == pub_.id;
}

QFont TarjetaPub::fuenteTitulo() const {
    return Apariencia::fuente(compacta_ ? Apariencia::Texto::caption : Apariencia::Texto::callout,
                              QFont::Medium);
}

// A full tile 240 px wide leaves 240 - 10 - 10 - 18 = 202 px beside the format icon; a compact one
// of 120 leaves 108. The floor of 10 keeps the layout width positive in very narrow tiles.
int TarjetaPub::anchoTextoTitulo(int ancho) const {
    const Margenes m = margenes(compacta_);
    return qMax(10, ancho - m.izq - m.der - (compacta_ ? 0 : kIcono + 5));
}

int TarjetaPub::altoTitulo(int anchoTexto) const {
    // Laying text out is the costly part of a refresh; most refreshes leave title and width alone.
    if (anchoTexto != cacheAncho_ || pub_.titulo != cacheTitulo_) {
        cacheAncho_ = anchoTexto;
        cacheTitulo_ = pub_.titulo;
        cacheAlto_ = int(lineasDelTitulo(tituloDe(pub_), fuenteTitulo(), anchoTexto).size()) *
                     QFontMetrics(fuenteTitulo()).lineSpacing();
    }
    return cacheAlto_;
}

// Adds up the rows that `paintEvent` draws, so a change to a gap or row there must be made here
// too. With two title lines of 16 px, a full tile takes 10 + 32 + 10 = 52, plus 24 for the meta
// row, and 6 more plus the font height if it has indicators.
int TarjetaPub::heightForWidth(int ancho) const {
    const Margenes m = margenes(compacta_);
    int alto = m.arriba + altoTitulo(anchoTextoTitulo(ancho)) + m.abajo;
    if (!compacta_) {
        alto += 6 + kAltoMeta;
        if (!pub_.redes.isEmpty() || conIndicadores(pub_, indicadores(pub_, store_)))
            alto += 6 + QFontMetrics(fuenteIndicadores()).height();
    }
    return alto;
}

QSize TarjetaPub::sizeHint() const {
    const int ancho = compacta_ ? 120 : 240;
    return {ancho, heightForWidth(ancho)};
}

QSize TarjetaPub::minimumSizeHint() const {
    // As narrow as the day cell it sits in: its title is cut to "…" at any width.
    return {kAnchoMinimo, heightForWidth(qMax(width(), kAnchoMinimo))};
}

void TarjetaPub::resizeEvent(QResizeEvent*) {
    ajustarAlto();
    colocarHijos();
}

// Layouts inside scroll areas do not always ask again for the height of a new width; the tile pins its own.
void TarjetaPub::ajustarAlto() {
    const int alto = heightForWidth(width());
    // `resizeEvent` calls this and a new height brings another resize. The height depends on the
    // width alone, so the second pass finds it already set and stops.
    if (minimumHeight() != alto || maximumHeight() != alto)
        setFixedHeight(alto);
}

void TarjetaPub::colocarHijos() {
    if (compacta_)
        return;
    const Margenes m = margenes(false);
    // The same top as the meta row in `paintEvent`: the title's height plus a gap of 6. The label
    // is centred in the 18 px row, so one 14 px high sits 2 px below its top.
    const int y = m.arriba + altoTitulo(anchoTextoTitulo(width())) + 6;
    if (avatar_)
        avatar_->move(width() - m.der - avatar_->width(), y);
    if (etiqueta_) {
        const QSize s = etiqueta_->sizeHint();
        etiqueta_->setGeometry(m.izq, y + (kAltoMeta - s.height()) / 2, s.width(), s.height());
    }
}

void TarjetaPub::paintEvent(QPaintEvent*) {
    using C = Apariencia::Color;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Margenes m = margenes(compacta_);
    const qreal radio = compacta_ ? 6 : 10;
    const QRectF marco = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    forma.addRoundedRect(marco, radio, radio);
    p.fillPath(forma, Apariencia::color(C::fondoVentana));

    if (compacta_) {
        const QRectF barra(0, 3, 3, height() - 6);
        QPainterPath b;
        b.addRoundedRect(barra, 2, 2);
        p.fillPath(b, Apariencia::color(colorDe(pub_.estado)));
    }
    const bool sel = seleccionada();
    // The outline is inset by half its thickness, so that the whole stroke stays inside the widget
    // whether it is 1 or 2 px.
    const qreal grosor = sel ? 2 : 1;
    p.setPen(QPen(sel ? Apariencia::color(C::acento) : Apariencia::color(C::primario, 0.08), grosor));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(grosor / 2, grosor / 2, -grosor / 2, -grosor / 2), radio,
                      radio);

    // Title row.
    const QFont ft = fuenteTitulo();
    const QFontMetrics fm(ft);
    int x = m.izq;
    if (!compacta_) {
        Simbolos::icono(simbolo(pub_.formato))
            .paint(&p, QRect(x, m.arriba + (fm.height() - kIcono) / 2, kIcono, kIcono));
        x += kIcono + 5;
    }
    p.setFont(ft);
    p.setPen(pub_.titulo.isEmpty() ? Apariencia::color(C::secundario) : Apariencia::color(C::primario));
    int y = m.arriba;
    // Breaks the title with the same text, font and width as `altoTitulo`, so the lines painted
    // are the ones the height was reserved for.
    for (const QString& l : lineasDelTitulo(tituloDe(pub_), ft, anchoTextoTitulo(width()))) {
        p.drawText(QRect(x, y, width() - x - m.der, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += fm.lineSpacing();
    }
    if (compacta_)
        return;

    // Meta row: the state label and the avatar are children; the date is drawn here.
    y += 6;
    x = m.izq + (etiqueta_ ? etiqueta_->sizeHint().width() + 6 : 0);
    if (pub_.fechaSalida) {
        const QFont fc = Apariencia::fuente(Apariencia::Texto::caption);
        p.setFont(fc);
        p.setPen(Apariencia::color(C::secundario));
        Simbolos::icono(QStringLiteral("calendar")).paint(&p, QRect(x, y + (kAltoMeta - 11) / 2, 11, 11));
        x += 14;
        // The right end leaves room for the avatar: its 18 px, a gap of 6 and the margin.
        p.drawText(QRect(x, y, width() - x - m.der - kAltoMeta - 6, kAltoMeta),
                   Qt::AlignLeft | Qt::AlignVCenter, textoFecha(pub_));
    }
    // The row takes its height even without a date, as `heightForWidth` assumes.
    y += kAltoMeta;

    const Indicadores ind = indicadores(pub_, store_);
    if (!conIndicadores(pub_, ind))
        return;
    y += 6;
    const QFont fi = fuenteIndicadores();
    const int alto = QFontMetrics(fi).height();
    x = m.izq;
    QFont fr = Apariencia::fuentePx(9, QFont::DemiBold);
    p.setFont(fr);
    p.setPen(Apariencia::color(C::secundario));
    for (Red r : pub_.redes) {
        const QString c = corto(r);
        p.drawText(QRect(x, y, 30, alto), Qt::AlignLeft | Qt::AlignVCenter, c);
        x += QFontMetrics(fr).horizontalAdvance(c) + 8;
    }
    // Trailing labels, laid out from the right edge.
    struct Etiqueta {
        QString simbolo, texto;
        QColor color;
    };
    QList<Etiqueta> finales;
    // Open change requests take the place of the comment count: with 2 changes and 5 comments only
    // the orange 2 is shown.
    if (ind.cambios > 0)
        finales << Etiqueta{"exclamationmark.bubble", QString::number(ind.cambios),
                            Apariencia::color(C::naranja)};
    else if (ind.comentarios > 0)
        finales << Etiqueta{"bubble.left", QString::number(ind.comentarios),
                            Apariencia::color(C::secundario)};
    if (ind.pendientes > 0)
        finales << Etiqueta{"checklist", QStringLiteral("%1/%2").arg(ind.hechos).arg(ind.pendientes),
                            Apariencia::color(C::secundario)};
    if (ind.adjuntos > 0)
        finales << Etiqueta{"paperclip", QString::number(ind.adjuntos), Apariencia::color(C::secundario)};
    p.setFont(fi);
    const QFontMetrics fmi(fi);
    int der = width() - m.der;
    // Goes backwards so that the labels read in list order from left to right. In a 240 px tile
    // the first one placed ends at 230; with a 14 px text its icon starts at 204, and the next
    // label ends at 196.
    for (auto it = finales.crbegin(); it != finales.crend(); ++it) {
        const int ancho = fmi.horizontalAdvance(it->texto);
        p.setPen(it->color);
        p.drawText(QRect(der - ancho, y, ancho, alto), Qt::AlignRight | Qt::AlignVCenter, it->texto);
        // Icon and number of a label share its colour (the change requests' orange included).
        p.drawPixmap(QRect(der - ancho - 12, y + (alto - 10) / 2, 10, 10),
                     Simbolos::tenido(it->simbolo, 10, it->color, devicePixelRatioF()));
        der -= ancho + 12 + 8;
    }
}

void TarjetaPub::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        inicio_ = e->position().toPoint();
        arrastrando_ = false;
    }
    QWidget::mousePressEvent(e);
}

// The caller owns the result; in a drag, `setMimeData` hands it to the QDrag. `dropEvent` reads
// this text back as the id of the card to move.
QMimeData* TarjetaPub::mimeArrastre() const {
    auto* d = new QMimeData;
    d->setText(pub_.id);
    return d;
}

QPixmap TarjetaPub::vistaArrastre() const {
    const QFont f = fuenteTitulo();
    const QFontMetrics fm(f);
    const QString t = tituloDe(pub_);
    const QSize s(qMin(fm.horizontalAdvance(t), 300) + 12, fm.height() + 12);
    // The pixmap is allocated in device pixels and painted in logical ones: at a ratio of 2, a 112
    // x 28 preview has 224 x 56 pixels.
    QPixmap px(s * devicePixelRatioF());
    px.setDevicePixelRatio(devicePixelRatioF());
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(0, 0, s.width(), s.height()), 6, 6);
    p.fillPath(forma, Apariencia::color(Apariencia::Color::fondoVentana, 0.85));
    p.setFont(f);
    p.setPen(Apariencia::color(Apariencia::Color::primario));
    p.drawText(QRect(6, 6, s.width() - 12, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(t, Qt::ElideRight, s.width() - 12));
    return px;
}

void TarjetaPub::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton) || arrastrando_)
        return;
    if ((e->position().toPoint() - inicio_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Set before `exec`, which returns only when the drag is over: moves that arrive meanwhile
    // must not start a second drag, nor a release count as a click.
    arrastrando_ = true;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeArrastre());
    drag->setPixmap(vistaArrastre());
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TarjetaPub::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left release inside the tile with no drag since the press is a click; releasing
    // outside cancels it. Clicking the selected card clears the selection.
    if (e->button() == Qt::LeftButton && !arrastrando_ && rect().contains(e->position().toPoint())) {
        const bool estaba = seleccionada();
        store_.setSeleccion(estaba ? std::nullopt : std::optional<QString>(pub_.id));
    }
    arrastrando_ = false;
    QWidget::mouseReleaseEvent(e);
}

// The tile takes its own double-clicks, so that the day cell around it does not start a new card.
void TarjetaPub::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
}

void TarjetaPub::contextMenuEvent(QContextMenuEvent* e) {
    auto* menu = new MenuPub(store_, pub_, this);
    // `popup` returns at once, so the menu has to outlive this call and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

bool TarjetaPub::aceptable(const QMimeData* datos) const {
    return datos && datos->hasText() && datos->text() != pub_.id;
}

// A card over its own tile is refused here and not passed on to the column around it, so it does not move.
static void rehusar(QDropEvent* e) {
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
}

void TarjetaPub::dragEnterEvent(QDragEnterEvent* e) {
    // Entering follows the same rules as moving, so the two cannot disagree.
    dragMoveEvent(e);
}

void TarjetaPub::dragMoveEvent(QDragMoveEvent* e) {
    // Data without text is ignored and goes on to the parent widget; another card's id is
    // accepted, and this card's own is refused here.
    if (!e->mimeData()->hasText())
        e->ignore();
    else if (aceptable(e->mimeData()))
        e->acceptProposedAction();
    else
        rehusar(e);
}

void TarjetaPub::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    if (!aceptable(e->mimeData())) {
        rehusar(e);
        return;
    }
    e->acceptProposedAction();
    // The tile supplies both the target state and the card to insert before.
    store_.mover(e->mimeData()->text(), pub_.estado, pub_.id);
}
