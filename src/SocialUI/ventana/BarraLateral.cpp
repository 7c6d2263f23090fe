/*
 * Fills a list with the store's projects and keeps each row's count of unpublished cards, and the
 * highlighted row, in step with the store. Changes arrive through refresco_, which calls
 * actualizar: a full change rewrites the rows in refrescar, a smaller one touches only the counts.
 * A row the user picks goes the other way, through elegir into the store, and resaltar then moves
 * the highlight to whatever project the store holds. Each row carries its project id and count as
 * item data, and the delegate paints the capsule from that count alone.
 */
#include "BarraLateral.h"

#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/actualizaciones/AvisoActualizacion.h"
#include "SocialUI/equipo/TarjetaUsuario.h"
#include "SocialUI/piezas/Colores.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Store.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Draws the count of unpublished cards as a small capsule at the row's trailing edge; the project's name ends
// in "…" before it.
class DelegadoInsignia : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows without a positive count take the standard painting. The others are drawn by the style
    // with a shortened name, and the capsule goes on top afterwards.
    void paint(QPainter* p, const QStyleOptionViewItem& op, const QModelIndex& i) const override {
        const int n = i.data(BarraLateral::kRolInsignia).toInt();
        if (n <= 0) {
            QStyledItemDelegate::paint(p, op, i);
            return;
        }
        const QFont f = Apariencia::fuente(Apariencia::Texto::caption, QFont::DemiBold);
        const QString t = QString::number(n);
        const int ancho = QFontMetrics(f).horizontalAdvance(t) + 12;
        // The capsule is 18 px high, centred on the row and 6 px short of its right edge, with 6
        // px on each side of the digits. Digits 7 px wide make it 19 px wide, so in a row whose
        // right edge is 229 it starts at 204.
        const QRect r(op.rect.right() - ancho - 6, op.rect.center().y() - 9, ancho, 18);
        // op is const, so the text is shortened in a copy. initStyleOption must come first,
        // because it loads the name and the icon from the model.
        QStyleOptionViewItem opcion = op;
        initStyleOption(&opcion, i);
        const QWidget* vista = opcion.widget;
        QStyle* estilo = vista ? vista->style() : QApplication::style();
        const QRect texto = estilo->subElementRect(QStyle::SE_ItemViewItemText, &opcion, vista);
        // The style draws the text this far inside its rectangle.
        const int margen = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1;
        // The width left for the name stops 6 px before the capsule. With the capsule at 204, the
        // text at 30 and a margin of 3, that is 165 px; a very narrow row gives 0 rather than a
        // negative width.
        const int cabe = qMax(0, r.left() - 6 - texto.left() - margen);
        opcion.text = opcion.fontMetrics.elidedText(opcion.text, Qt::ElideRight, cabe);
        estilo->drawControl(QStyle::CE_ItemViewItem, &opcion, p, vista);
        // The view paints its other rows with the same painter, so the pen, font and antialiasing
        // are put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(r, 9, 9);
        p->fillPath(forma, Apariencia::color(Apariencia::Color::primario, 0.08));
        p->setFont(f);
        p->setPen(Apariencia::color(Apariencia::Color::secundario));
        p->drawText(r, Qt::AlignCenter, t);
        p->restore();
    }
};

} // namespace

BarraLateral::BarraLateral(Store& store, QWidget* parent)
    : QWidget(parent), store_(store),
      sinPublicar_([](const Publicacion& p) -> std::optional<std::pair<QString, int>> {
          // A published card belongs to no group, so the groups hold the same cards that insignia
          // counts.
          if (p.estado == EstadoPub::publicado)
              return std::nullopt;
          return std::pair(p.proyectoID, 0);
      }) {
    setObjectName(QStringLiteral("barraLateral"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    auto* barra = new QHBoxLayout;
    barra->setContentsMargins(12, 8, 8, 4);
    auto* seccion = new QLabel(QStringLiteral("Proyectos"));
    seccion->setFont(Apariencia::fuente(Apariencia::Texto::caption, QFont::DemiBold));
    Apariencia::colorearTexto(seccion, Apariencia::Color::secundario);
    auto* nuevo = new QToolButton;
    nuevo->setObjectName(QStringLiteral("nuevoProyecto"));
    nuevo->setAutoRaise(true);
    nuevo->setIcon(Simbolos::icono(QStringLiteral("plus")));
    nuevo->setText(QStringLiteral("Nuevo proyecto"));
    nuevo->setToolTip(QStringLiteral("Nuevo proyecto"));
    connect(nuevo, &QToolButton::clicked, this, [this] { store_.setHoja(Store::Hoja::nuevoProyecto); });
    barra->addWidget(seccion);
    barra->addStretch();
    barra->addWidget(nuevo);
    capa->addLayout(barra);

    lista_ = new QListWidget;
    lista_->setObjectName(QStringLiteral("listaProyectos"));
    lista_->setFrameShape(QFrame::NoFrame);
    lista_->setIconSize(QSize(18, 18));
    lista_->setItemDelegate(new DelegadoInsignia(lista_));
    lista_->setSpacing(1);
    capa->addWidget(lista_, 1);
    // Both signals are needed: clicking the row that is already current does not change the
    // current item, and moving with the keyboard sends no click. Clicking another row calls elegir
    // twice with the same id.
    connect(lista_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* i) { elegir(i->data(kRolId).toString()); });
    connect(lista_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* i) {
        elegir(i ? std::optional<QString>(i->data(kRolId).toString()) : std::nullopt);
    });

    // Pinned to the foot of the column: the update card (nothing while the updater is idle) above the
    // account card.
    auto* pie = new QVBoxLayout;
    pie->setSpacing(0);
    pie->setContentsMargins(8, 4, 8, 8);
    pie->addWidget(new AvisoActualizacion);
    pie->addWidget(new TarjetaUsuario(store_));
    capa->addLayout(pie);

    refresco_ = new RefrescoCambios(store_, this, [this](const CambioDatos& c) { actualizar(c); });
    connect(&store_, &Store::proyectoIDCambiado, refresco_, &RefrescoCambios::pedir);
    // The projects' symbols are tinted in their colours, which differ in the dark palette.
    Apariencia::seguirPaleta(this, QStringLiteral("simbolos"), [this] { refrescar(); });
}

// Counts by scanning all the cards, without needing a sidebar. The rows take their numbers from
// sinPublicar_ instead, which is kept up to date card by card.
int BarraLateral::insignia(const Store& store, const QString& proyecto) {
    int n = 0;
    for (const Publicacion& p : store.datos().publicaciones)
        if (p.proyectoID == proyecto && p.estado != EstadoPub::publicado)
            ++n;
    return n;
}

void BarraLateral::elegir(const std::optional<QString>& proyecto) {
    // An emptied selection is ignored: the highlight follows the store.
    if (!proyecto) {
        // The list may have lost its highlight while the store still has a project, so a refresh
        // is requested to restore it through resaltar.
        refresco_->pedir();
        return;
    }
    store_.setProyectoID(*proyecto);
    // Picking the project that is already open also clears the selected card, which closes the
    // inspector.
    store_.setSeleccion(std::nullopt);
    store_.recordarProyecto(*proyecto);
}

void BarraLateral::actualizar(const CambioDatos& cambio) {
    if (cambio.todo) {
        refrescar();
        return;
    }
    // The groups must be updated before cuantas is read below. Only rows whose project is in
    // efecto.grupos get a new count.
    const auto efecto = sinPublicar_.mover(store_, cambio.tarjetas);
    for (int i = 0; i < lista_->count(); ++i) {
        QListWidgetItem* it = lista_->item(i);
        const QString id = it->data(kRolId).toString();
        if (efecto.grupos.contains(id))
            it->setData(kRolInsignia, int(sinPublicar_.cuantas(id)));
    }
    resaltar();
}

void BarraLateral::refrescar() {
    // Adding or removing rows can change the current item. Without the block that would reach
    // elegir and write a project the user did not pick into the store.
    const QSignalBlocker bloqueo(lista_);
    const auto& proyectos = store_.datos().proyectos;
    sinPublicar_.llenar(store_);
    // Rows are reused by position: surplus ones go from the end, the rest are overwritten and
    // missing ones appended. Five rows for three projects lose rows 4 and 3. takeItem hands over
    // ownership, hence the delete.
    while (lista_->count() > proyectos.size())
        delete lista_->takeItem(lista_->count() - 1);
    for (int i = 0; i < proyectos.size(); ++i) {
        const Proyecto& pr = proyectos[i];
        QListWidgetItem* it = lista_->item(i);
        if (!it)
            it = new QListWidgetItem(lista_);
        it->setText(pr.nombre);
        it->setData(kRolId, pr.id);
        it->setData(kRolInsignia, int(sinPublicar_.cuantas(pr.id)));
        it->setIcon(QIcon(Simbolos::tenido(pr.simbolo, 18, Apariencia::color(colorDe(pr.color)))));
        it->setSizeHint(QSize(0, 30));
    }
    // A reused row stays selected by position although it may now show another project, so the
    // highlight is checked against the ids again.
    resaltar();
}

void BarraLateral::resaltar() {
    // Blockers nest: when called from refrescar, leaving this function keeps the signals blocked.
    const QSignalBlocker bloqueo(lista_);
    const QListWidgetItem* actual = lista_->currentItem();
    // When the right row is already the only one selected, the list is left alone.
    if (actual && actual->isSelected() && store_.proyectoID() == actual->data(kRolId).toString() &&
        lista_->selectedItems().size() == 1)
        return;
    // With no project in the store, or one that is not listed, the loop finds no match and no row
    // stays highlighted.
    lista_->clearSelection();
    lista_->setCurrentItem(nullptr);
    for (int i = 0; i < lista_->count(); ++i)
        if (store_.proyectoID() == lista_->item(i)->data(kRolId).toString()) {
            lista_->setCurrentRow(i);
            break;
        }
}
