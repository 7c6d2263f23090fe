/*
 * Shows the review of one publication, with its verdict, remarks and proposed version, above a
 * button that asks for a new one. The widget keeps only the publication's id and looks the data up
 * in the store on each refrescar, so a publication that is gone reads as one without a review.
 * refrescar calls construir to replace the whole content when the review differs from the one last
 * shown, and otherwise updates just the button and the progress row. Whether the proposal is
 * unfolded is carried across rebuilds in verPropuesta_.
 */
#include "RevisionTarjeta.h"

#include "Controles.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/inspector/Desplegable.h"
#include "SocialUI/inspector/Insignia.h"
#include "SocialUI/piezas/Partir.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Plain text format keeps markup characters in a review from being read as rich text. Without a
// colour the label keeps its default one.
QLabel* texto(const QString& t, Apariencia::Texto estilo, std::optional<Apariencia::Color> color = {},
              QFont::Weight peso = QFont::Normal) {
    auto* l = new QLabel(Partir::partible(t));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Apariencia::fuente(estilo, peso));
    if (color) {
        Apariencia::colorearTexto(l, *color);
    }
    return l;
}

// A list entry with its symbol in front.
QWidget* renglon(const QString& t, const QString& simbolo, Apariencia::Color colorIcono,
                 std::optional<Apariencia::Color> colorTexto) {
    auto* w = new QWidget;
    auto* fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(6);
    auto* icono = new QLabel;
    const QFont f = Apariencia::fuente(Apariencia::Texto::callout);
    const int lado = QFontMetrics(f).height();
    QPixmap pm = Simbolos::icono(simbolo).pixmap(lado, lado);
    {
        // SourceIn keeps the icon's transparency and replaces its colour, so the fill tints only
        // the drawn shape. The inner block ends the painter before the pixmap is handed to the
        // label.
        QPainter p(&pm);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), Apariencia::color(colorIcono));
    }
    icono->setPixmap(pm);
    fila->addWidget(icono, 0, Qt::AlignTop);
    fila->addWidget(texto(t, Apariencia::Texto::callout, colorTexto), 1);
    return w;
}
} // namespace

RevisionTarjeta::RevisionTarjeta(Store& store, const QString& publicacion, QWidget* parent)
    : QWidget(parent), store_(store), id_(publicacion) {
    setObjectName(QStringLiteral("revisionTarjeta"));
    capa_ = new QVBoxLayout(this);
    capa_->setContentsMargins(0, 0, 0, 0);
    capa_->setSpacing(8);
    auto* fila = new QHBoxLayout;
    revisar_ = new QPushButton(Simbolos::icono(QStringLiteral("sparkles")), tituloBoton(false));
    revisar_->setObjectName(QStringLiteral("revisar"));
    revisar_->setAutoDefault(false);
    progreso_ = new QWidget;
    progreso_->setObjectName(QStringLiteral("revisando"));
    auto* filaProgreso = new QHBoxLayout(progreso_);
    filaProgreso->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QProgressBar;
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, as the length of a
    // review is not known.
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setFixedSize(40, 8);
    filaProgreso->addWidget(barra);
    filaProgreso->addWidget(
        texto(QStringLiteral("Revisando…"), Apariencia::Texto::caption, Apariencia::Color::secundario));
    fila->addWidget(revisar_);
    fila->addWidget(progreso_);
    fila->addStretch();
    capa_->addLayout(fila);
    connect(revisar_, &QPushButton::clicked, this, [this] {
        // The button may still be enabled for a moment after a first click: one review at a time.
        if (!store_.pensando().contains(id_) && porId(store_.datos().publicaciones, id_)) {
            store_.revisarConClaude(id_);
        }
    });
    refrescar();
}

// Only two values have their own case; any other string, an empty one included, is shown as
// Ajustar in orange.
RevisionTarjeta::Veredicto RevisionTarjeta::veredicto(const QString& v) {
    if (v == QLatin1String("lista")) {
        return {QStringLiteral("Lista"), Apariencia::Color::verde};
    }
    if (v == QLatin1String("replantear")) {
        return {QStringLiteral("Replantear"), Apariencia::Color::rojo};
    }
    return {QStringLiteral("Ajustar"), Apariencia::Color::naranja};
}

QString RevisionTarjeta::tituloBoton(bool conRevision) {
    return conRevision ? QStringLiteral("Revisar otra vez") : QStringLiteral("Revisar con Claude");
}

// Gives the proposal as text lines in the order in which construir lays it out. The title is there
// even when empty, while an empty request or text adds no line.
QStringList RevisionTarjeta::lineasPropuesta(const RevisionClaude::Propuesta& p) {
    QStringList l{p.titulo};
    if (!p.pedido.isEmpty()) {
        l << p.pedido;
    }
    for (const auto& g : p.primeras_lineas) {
        l << QStringLiteral("“%1”").arg(g);
    }
    for (qsizetype i = 0; i < p.laminas.size(); ++i) {
        // Slides count from 1, so the first two read "1. a" and "2. b". The number is filled in
        // first, so a slide text that contains a marker such as %1 is inserted as it stands.
        l << QStringLiteral("%1. %2").arg(i + 1).arg(p.laminas[i]);
    }
    if (!p.texto.isEmpty()) {
        l << p.texto;
    }
    return l;
}

void RevisionTarjeta::refrescar() {
    const Publicacion* p = porId(store_.datos().publicaciones, id_);
    const std::optional<RevisionClaude> r = p ? p->revisionClaude : std::nullopt;
    // Rebuilding throws away the labels and the fold, so it is done only when nothing has been
    // recorded yet or the review has changed.
    if (!mostrada_ || *mostrada_ != r) {
        construir(r);
        mostrada_ = r;
    }
    // This state changes without the review changing, so the button and the progress row are set
    // on every call, outside the test above.
    const bool pensando = store_.pensando().contains(id_);
    const QString titulo = tituloBoton(r.has_value());
    if (revisar_->text() != titulo) {
        revisar_->setText(titulo);
    }
    revisar_->setEnabled(!pensando);
    progreso_->setVisible(pensando);
}

void RevisionTarjeta::construir(const std::optional<RevisionClaude>& r) {
    // Must come before the old content is dropped, because the fold state is read from the widget
    // that goes with it.
    if (propuesta_) {
        verPropuesta_ = propuesta_->abierto();
    }
    if (contenido_) {
        // deleteLater leaves the old content alive until control returns to the event loop. Hiding
        // it keeps it from showing next to the new one, and the delay lets a signal handler of one
        // of its children finish first.
        contenido_->hide();
        contenido_->deleteLater();
    }
    // Both pointed into the old content. They stay null when there is no review, since that path
    // returns before a proposal is built.
    propuesta_ = nullptr;
    usar_ = nullptr;
    contenido_ = new QWidget;
    contenido_->setObjectName(QStringLiteral("contenidoRevision"));
    auto* capa = new QVBoxLayout(contenido_);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    // Index 0 keeps the content above the button row, which the constructor put in the layout
    // first.
    capa_->insertWidget(0, contenido_);
    if (!r) {
        auto* aviso = texto(QStringLiteral("Claude compara la tarjeta con la guía y te dice qué ajustar."),
                            Apariencia::Texto::callout, Apariencia::Color::secundario);
        aviso->setObjectName(QStringLiteral("avisoRevision"));
        capa->addWidget(aviso);
        return;
    }
    const Veredicto v = veredicto(r->veredicto);
    auto* filaVeredicto = new QHBoxLayout;
    filaVeredicto->setSpacing(6);
    auto* insignia = new Insignia(v.texto, v.color, Apariencia::Texto::caption, 7, 2);
    insignia->setObjectName(QStringLiteral("veredicto"));
    filaVeredicto->addWidget(insignia);
    filaVeredicto->addStretch();
    capa->addLayout(filaVeredicto);
    auto* resumen = texto(r->resumen, Apariencia::Texto::cuerpo);
    resumen->setObjectName(QStringLiteral("resumenRevision"));
    capa->addWidget(resumen);
    for (const auto& a : r->aciertos) {
        capa->addWidget(renglon(a, QStringLiteral("checkmark"), Apariencia::Color::secundario,
                                Apariencia::Color::secundario));
    }
    for (const auto& a : r->ajustes) {
        capa->addWidget(renglon(a, QStringLiteral("arrow.turn.down.right"), Apariencia::Color::naranja, {}));
    }

    auto* cuerpo = new QWidget;
    auto* lineas = new QVBoxLayout(cuerpo);
    lineas->setContentsMargins(0, 6, 0, 0);
    lineas->setSpacing(6);
    // This reference lasts only as long as the review passed in, so the handlers below capture the
    // widget and use id_ instead.
    const auto& pr = r->propuesta;
    lineas->addWidget(texto(pr.titulo, Apariencia::Texto::cuerpo, {}, QFont::DemiBold));
    if (!pr.pedido.isEmpty()) {
        lineas->addWidget(texto(pr.pedido, Apariencia::Texto::callout));
    }
    for (const auto& g : pr.primeras_lineas) {
        auto* l =
            texto(QStringLiteral("“%1”").arg(g), Apariencia::Texto::callout, Apariencia::Color::secundario);
        QFont f = l->font();
        f.setItalic(true);
        l->setFont(f);
        lineas->addWidget(l);
    }
    for (qsizetype i = 0; i < pr.laminas.size(); ++i) {
        lineas->addWidget(
            texto(QStringLiteral("%1. %2").arg(i + 1).arg(pr.laminas[i]), Apariencia::Texto::callout));
    }
    if (!pr.texto.isEmpty()) {
        lineas->addWidget(texto(pr.texto, Apariencia::Texto::callout, Apariencia::Color::secundario));
    }
    usar_ = new QPushButton(QStringLiteral("Usar esta versión en la tarjeta"));
    usar_->setObjectName(QStringLiteral("usarPropuesta"));
    usar_->setAutoDefault(false);
    usar_->setToolTip(
        QStringLiteral("Reemplaza título, pedido, primeras líneas, láminas y texto por los de la propuesta"));
    connect(usar_, &QPushButton::clicked, this, [this] { store_.aplicarPropuesta(id_); });
    lineas->addWidget(usar_, 0, Qt::AlignLeft);
    propuesta_ = new Desplegable(cuerpo);
    propuesta_->setObjectName(QStringLiteral("versionPropuesta"));
    auto* titulo = new QLabel(QStringLiteral("Versión propuesta"));
    propuesta_->etiqueta()->addWidget(titulo);
    propuesta_->etiqueta()->addStretch();
    propuesta_->fijarAbierto(verPropuesta_);
    // Keeps the choice up to date as the user folds or unfolds, so the next construir opens the
    // new proposal the same way.
    connect(propuesta_, &Desplegable::alternado, this, [this](bool abierto) { verPropuesta_ = abierto; });
    capa->addWidget(propuesta_);
}
