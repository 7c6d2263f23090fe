/*
 * Draws one day of the month and fits as many card tiles into it as its height allows. mostrar
 * receives the day's cards and keeps a tile for the first few, and colocar then decides how many
 * of those are visible and what the remainder label says. There is no layout: colocar places the
 * children by hand, so it has to run after every change of size, card count or tile height. total_
 * counts all cards of the day, mostradas_ only the visible tiles.
 */
#include "CeldaDia.h"

#include "CuadriculaMes.h"
#include "DestinoTarjetas.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/store/Store.h"
#include "TarjetaPub.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace {
// In pixels: the side of the square around the day number, the margin at the cell's edges and the
// gap between rows.
constexpr int kNumero = 22;
constexpr int kMargen = 4;
constexpr int kEspacio = 3;
} // namespace

CeldaDia::CeldaDia(Store& store, QDate dia, bool delMes, QWidget* parent)
    : QWidget(parent), store_(store), dia_(dia), delMes_(delMes) {
    setObjectName(QStringLiteral("dia_") + dia.toString(Qt::ISODate));
    destino_ = new DestinoTarjetas(this, [this](const QString& id) { store_.programar(id, dia_); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mas_ = new QLabel(this);
    mas_->setObjectName(QStringLiteral("mas"));
    mas_->setFont(Apariencia::fuente(Apariencia::Texto::caption2));
    Apariencia::colorearTexto(mas_, Apariencia::Color::secundario);
    mas_->hide();
}

bool CeldaDia::encima() const {
    return destino_->encima();
}

// Asked of the store's clock on each call, not remembered, so a repaint after midnight moves the
// red circle.
bool CeldaDia::hoy() const {
    return dia_ == store_.reloj().ahora().date();
}

// With 7 cards and 3 tiles the text is "+4 más".
QString CeldaDia::mas(int total, int mostradas) {
    return total > mostradas ? QStringLiteral("+%1 más").arg(total - mostradas) : QString();
}

// isVisibleTo instead of isVisible, so the answer is right even while the cell itself is not on
// screen. In a narrow cell the text is just "+4".
QString CeldaDia::textoMas() const {
    return mas_->isVisibleTo(this) ? mas_->text() : QString();
}

QList<TarjetaPub*> CeldaDia::tarjetas() const {
    return tarjetas_.mid(0, mostradas_);
}

QList<Publicacion> CeldaDia::publicacionesDelDia(const Store& store, const QDate& dia) {
    QList<Publicacion> r;
    // The day is the local one: a release at 23:30 UTC belongs to the next day where clocks are
    // two hours ahead.
    for (const Publicacion& p : store.publicacionesDelProyecto())
        if (p.fechaSalida && p.fechaSalida->toLocalTime().date() == dia)
            r << p;
    // Every card that got into r has a date, so both can be dereferenced.
    std::stable_sort(r.begin(), r.end(), [](const Publicacion& a, const Publicacion& b) {
        return *a.fechaSalida < *b.fechaSalida;
    });
    return r;
}

void CeldaDia::mostrar(const QList<Publicacion>& delDia) {
    total_ = int(delDia.size());
    const int n = qMin(total_, kMaxTarjetas);
    // Tiles are reused by position, not by card. Surplus ones are hidden at once because
    // deleteLater waits for the event loop.
    while (tarjetas_.size() > n) {
        TarjetaPub* t = tarjetas_.takeLast();
        t->hide();
        t->deleteLater();
    }
    for (int i = 0; i < n; ++i) {
        if (i < tarjetas_.size())
            tarjetas_[i]->setPub(delDia[i]);
        else
            tarjetas_ << new TarjetaPub(store_, delDia[i], true, false, this);
    }
    colocar();
}

void CeldaDia::resizeEvent(QResizeEvent*) {
    colocar();
}

// Number row on top, then as many whole tiles as the height holds (at most four), then "+N más" for the
// rest; the label's own line is kept free whenever some card stays without a tile.
void CeldaDia::colocar() {
    const int ancho = qMax(0, width() - 2 * kMargen);
    // 4 + 22 + 3 = 29: the first tile's top edge.
    const int inicio = kMargen + kNumero + kEspacio;
    const int limite = height() - kMargen;
    const int altoMas = mas_->sizeHint().height();
    QList<int> altos;
    for (TarjetaPub* t : std::as_const(tarjetas_))
        altos << t->heightForWidth(ancho);
    int caben = int(tarjetas_.size());
    // Tries all tiles first, then one fewer each time. With height 120 the limit is 116; for 5
    // cards, tiles 24 high and a label 12 high, four tiles end at 149, three at 122 and two at 95,
    // so two stay and the label says "+3 más".
    for (; caben > 0; --caben) {
        int y = inicio;
        for (int i = 0; i < caben; ++i)
            y += altos[i] + kEspacio;
        if (total_ > caben)
            y += altoMas + kEspacio;
        // y already includes a gap after the last row, which needs no room.
        if (y - kEspacio <= limite)
            break;
    }
    // A tile too narrow for its title's first letters and "…" would be an empty box: the count takes it.
    if (!TarjetaPub::legible(ancho))
        caben = 0;
    mostradas_ = caben;
    int y = inicio;
    for (int i = 0; i < tarjetas_.size(); ++i) {
        TarjetaPub* t = tarjetas_[i];
        if (i >= caben) {
            t->hide();
            continue;
        }
        t->setGeometry(kMargen, y, ancho, altos[i]);
        t->show();
        y += altos[i] + kEspacio;
    }
    QString m = mas(total_, caben);
    // Where "+N más" does not fit, the number alone.
    if (mas_->fontMetrics().horizontalAdvance(m) > ancho)
        m = m.section(u' ', 0, 0);
    mas_->setText(m);
    mas_->setGeometry(kMargen, y, ancho, altoMas);
    mas_->setVisible(!m.isEmpty());
}

// For changed contents only: the day's cards and their order must be the same as in the last
// mostrar, which handles cards that come or go. Ids without a tile here are ignored.
void CeldaDia::actualizar(const QHash<QString, const Publicacion*>& porId) {
    bool cambio = false;
    for (TarjetaPub* t : std::as_const(tarjetas_))
        if (const Publicacion* p = porId.value(t->pub().id); p && !(*p == t->pub())) {
            const int alto = t->height();
            t->setPub(*p);
            cambio = cambio || t->height() != alto;
        }
    // A title that gained or lost a line moves the tiles below it, and may change how many fit.
    if (cambio)
        colocar();
}

void CeldaDia::paintEvent(QPaintEvent*) {
    using C = Apariencia::Color;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The drop highlight takes precedence over the tint of days outside the month.
    if (destino_->encima())
        p.fillRect(rect(), Apariencia::color(C::acento, 0.12));
    else if (!delMes_)
        p.fillRect(rect(), Apariencia::color(C::primario, 0.025));
    const bool esHoy = hoy();
    // Top right corner: in a cell 68 wide the square starts at 42.
    const QRect numero(width() - kMargen - kNumero, kMargen, kNumero, kNumero);
    if (esHoy) {
        p.setPen(Qt::NoPen);
        p.setBrush(Apariencia::color(C::rojo));
        p.drawEllipse(numero);
    }
    p.setFont(Apariencia::fuente(Apariencia::Texto::callout, esHoy ? QFont::Bold : QFont::Normal));
    p.setPen(esHoy ? QColor(Qt::white) : Apariencia::color(delMes_ ? C::primario : C::terciario));
    p.drawText(numero, Qt::AlignCenter, QString::number(dia_.day()));
}

// If the clocks skip 18:00 that day, aLaHora gives a later time; without any it gives no value,
// which is how the tray creates undated cards.
void CeldaDia::mouseDoubleClickEvent(QMouseEvent*) {
    store_.nuevaPublicacion(EstadoPub::idea, CuadriculaMes::aLaHora(dia_, QTime(18, 0)));
}
