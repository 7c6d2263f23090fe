/*
 * Shows one proposed idea as a card with its format, title, request, opening lines and reason,
 * plus a button that turns it into a card on the board. The button's state is derived from the
 * store and not remembered here: `actualizar` looks for a publication with the idea's title and
 * disables the button if there is one. Since a click only calls the store, `actualizar` has to run
 * again after the board changes for the button to follow.
 */
#include "TarjetaIdea.h"

#include "Etiquetas.h"
#include "SocialCore/FormatoPub.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

TarjetaIdea::TarjetaIdea(Store& store, const IdeaPropuesta& idea, QWidget* parent)
    : QWidget(parent), store_(store), idea_(idea) {
    setObjectName(QStringLiteral("tarjetaIdea"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(12, 12, 12, 12);
    capa->setSpacing(8);

    auto* cabecera = new QHBoxLayout;
    cabecera->setSpacing(6);
    cabecera->addWidget(simbolo(simboloDe(idea.formato), 14, Apariencia::Color::secundario));
    auto* titulo = etiqueta(idea.titulo, Apariencia::Texto::encabezado);
    titulo->setObjectName(QStringLiteral("tituloIdea"));
    titulo->setWordWrap(true);
    cabecera->addWidget(titulo, 1);
    auto* caption =
        etiqueta(pie(idea), Apariencia::Texto::caption, QFont::Normal, Apariencia::Color::secundario);
    caption->setObjectName(QStringLiteral("pieIdea"));
    cabecera->addWidget(caption);
    capa->addLayout(cabecera);

    auto* pedido = etiqueta(idea.pedido);
    pedido->setObjectName(QStringLiteral("pedidoIdea"));
    pedido->setWordWrap(true);
    pedido->setTextInteractionFlags(Qt::TextSelectableByMouse);
    capa->addWidget(pedido);

    if (!idea.primeras_lineas.isEmpty()) {
        auto* lineas = new QVBoxLayout;
        lineas->setSpacing(3);
        for (const QString& l : idea.primeras_lineas) {
            auto* e = etiqueta(QStringLiteral("“") + l + QStringLiteral("”"), Apariencia::Texto::cuerpo,
                               QFont::Normal, Apariencia::Color::secundario);
            // Starts from the label's own font, so only the slant changes and the size stays.
            QFont f = e->font();
            f.setItalic(true);
            e->setFont(f);
            e->setWordWrap(true);
            e->setObjectName(QStringLiteral("primeraLinea"));
            lineas->addWidget(e);
        }
        capa->addLayout(lineas);
    }

    // The footer's label: the chart icon centred on the first line of the reason, which may wrap.
    auto* porqueCaja = new QWidget;
    porqueCaja->setObjectName(QStringLiteral("porqueCaja"));
    auto* porqueFila = new QHBoxLayout(porqueCaja);
    porqueFila->setContentsMargins(0, 0, 0, 0);
    porqueFila->setSpacing(4);
    auto* icono = simbolo(QStringLiteral("chart.line.uptrend.xyaxis"), 12, Apariencia::Color::secundario);
    auto* porque =
        etiqueta(idea.porque, Apariencia::Texto::caption, QFont::Normal, Apariencia::Color::secundario);
    porque->setObjectName(QStringLiteral("porqueIdea"));
    porque->setWordWrap(true);
    const QFontMetrics fmPorque(porque->font());
    auto* iconoCaja = new QVBoxLayout;
    // Half the difference between line and icon: a 16 px line with a 12 px icon moves the icon
    // down 2 px. An icon taller than the line stays at the top.
    iconoCaja->setContentsMargins(0, qMax(0, (fmPorque.height() - icono->height()) / 2), 0, 0);
    iconoCaja->addWidget(icono);
    iconoCaja->addStretch(1);
    porqueFila->addLayout(iconoCaja);
    porqueFila->addWidget(porque, 1);

    crear_ = new QPushButton;
    crear_->setObjectName(QStringLiteral("crearTarjeta"));
    // Uses the member copy of the idea, as the constructor's reference may no longer be valid when
    // the click comes.
    connect(crear_, &QPushButton::clicked, this, [this] { store_.crearTarjeta(idea_); });
    // First baselines on one line: the reason's first line and the button's text.
    const QFontMetrics fmBoton(crear_->font());
    // Baseline of text centred in the button's height: with height 24, ascent 12 and descent 4 it
    // is (24 + 12 - 4) / 2 = 16.
    const int baseBoton = (crear_->sizeHint().height() + fmBoton.ascent() - fmBoton.descent()) / 2;
    // With a reason whose ascent is 10, the box is lowered by 16 - 10 = 6 px. A negative result is
    // cut to 0 below, as the text cannot be raised above the row.
    const int bajar = baseBoton - fmPorque.ascent();
    auto* pieFila = new QHBoxLayout;
    pieFila->addWidget(porqueCaja, 1, Qt::AlignTop);
    pieFila->addWidget(crear_, 0, Qt::AlignTop);
    porqueCaja->setContentsMargins(0, qMax(0, bajar), 0, 0);
    capa->addLayout(pieFila);
    // Comes last because it gives the button, created above, its text and state.
    actualizar();
}

// Titles are compared in composed form, so an "é" typed as one character matches an "e" followed
// by a combining accent. Case and spaces still count. The plain comparison goes first and spares
// normalising titles that are already equal.
bool TarjetaIdea::yaEnTablero(const Store& store, const QString& titulo) {
    const QString buscado = titulo.normalized(QString::NormalizationForm_C);
    const QList<Publicacion> pubs = store.publicacionesDelProyecto();
    return std::any_of(pubs.begin(), pubs.end(), [&](const Publicacion& p) {
        return p.titulo == titulo || p.titulo.normalized(QString::NormalizationForm_C) == buscado;
    });
}

QString TarjetaIdea::simboloDe(const QString& formato) {
    const auto f = desdeValor<FormatoPub>(formato);
    // A format that is not a known `FormatoPub` value falls back to a plain square.
    return f ? simbolo(*f) : QStringLiteral("square");
}

// The separator appears only between parts that exist; with an unknown format and no pilar the
// result is empty.
QString TarjetaIdea::pie(const IdeaPropuesta& idea) {
    QStringList partes;
    if (const auto f = desdeValor<FormatoPub>(idea.formato))
        partes << nombre(*f);
    if (!idea.pilar.isEmpty())
        partes << idea.pilar;
    return partes.join(QStringLiteral(" · "));
}

void TarjetaIdea::actualizar() {
    const bool ya = yaEnTablero(store_, idea_.titulo);
    const QString texto = ya ? QStringLiteral("Ya está en el tablero") : QStringLiteral("Crear tarjeta");
    // Setting the text makes the button recompute its size, so it is skipped when nothing changed.
    if (crear_->text() != texto)
        crear_->setText(texto);
    crear_->setEnabled(!ya);
}

void TarjetaIdea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    // Half a pixel inwards, so the 1 px border fills whole pixels and is not cut at the edge: a
    // 100 px card gets its outline from 0.5 to 99.5.
    forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(forma, Apariencia::color(Apariencia::Color::fondoVentana));
    p.setPen(QPen(Apariencia::color(Apariencia::Color::primario, 0.08), 1));
    p.drawPath(forma);
}
