/*
 * Shows one guide section for reading: title, rendered content and a line saying when it was
 * updated and by whom. The constructor builds the widgets once and setSeccion fills them, then and
 * at each later refresh. The button and a double click both call the function received as editar,
 * which leaves the opening of the editor to the owner.
 */
#include "LecturaSeccion.h"

#include "Etiquetas.h"
#include "Markdown.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

LecturaSeccion::LecturaSeccion(Store& store, const SeccionGuia& seccion, std::function<void()> editar,
                               QWidget* parent)
    : QWidget(parent), store_(store), seccion_(seccion), editar_(std::move(editar)) {
    setObjectName(QStringLiteral("lectura_") + seccion.id);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    auto* fila = new QHBoxLayout;
    titulo_ = etiqueta(seccion.titulo, Apariencia::Texto::titulo2, QFont::Bold);
    titulo_->setObjectName(QStringLiteral("tituloSeccion"));
    titulo_->setWordWrap(true);
    editarBoton_ = new QPushButton(QStringLiteral("Editar"));
    editarBoton_->setObjectName(QStringLiteral("editarSeccion"));
    darRol(editarBoton_, RolBoton::sinBorde);
    // The button is made transparent instead of hidden, so it keeps its place and the title does
    // not wrap anew as the pointer comes and goes.
    opacidad_ = new QGraphicsOpacityEffect(editarBoton_);
    opacidad_->setOpacity(0);
    editarBoton_->setGraphicsEffect(opacidad_);
    connect(editarBoton_, &QPushButton::clicked, this, [this] { editar_(); });
    fila->addWidget(titulo_, 1, Qt::AlignBaseline);
    fila->addWidget(editarBoton_, 0, Qt::AlignBaseline);
    capa->addLayout(fila);
    contenido_ = new Markdown(seccion.contenido);
    // Mouse events of a scrolling text view arrive at its viewport, so a filter on the view itself
    // would miss the double click.
    contenido_->viewport()->installEventFilter(this);
    capa->addWidget(contenido_);
    actualizada_ =
        lineaRecortada(QString(), Apariencia::Texto::caption, QFont::Normal, Apariencia::Color::terciario);
    actualizada_->setObjectName(QStringLiteral("actualizada"));
    capa->addWidget(actualizada_);
    // Comes last because it needs all the widgets, and it also decides which of them are visible.
    setSeccion(seccion);
}

// Empty when the section has no update date, even if its editor is known. The relative time is
// worked out on each call, so the label does not advance until the next setSeccion.
QString LecturaSeccion::lineaActualizada(const Store& store, const SeccionGuia& seccion) {
    if (!seccion.actualizada)
        return {};
    QString linea = QStringLiteral("Actualizada ") +
                    FechasLegibles::relativa(*seccion.actualizada, store.reloj().ahora());
    if (const auto quien = store.persona(seccion.editadaPor))
        linea += QStringLiteral(" por ") + quien->nombre;
    return linea;
}

void LecturaSeccion::setSeccion(const SeccionGuia& seccion) {
    seccion_ = seccion;
    ponerTexto(titulo_, seccion.titulo);
    contenido_->setTexto(seccion.contenido);
    // Asked after setTexto, so it is the new text that decides; content without blocks takes up no
    // space.
    contenido_->setVisible(!contenido_->bloques().isEmpty());
    const QString linea = lineaActualizada(store_, seccion);
    ponerTexto(actualizada_, linea);
    actualizada_->setVisible(!linea.isEmpty());
}

void LecturaSeccion::setEncima(bool encima) {
    encima_ = encima;
    opacidad_->setOpacity(encima ? 1 : 0);
}

void LecturaSeccion::enterEvent(QEnterEvent* e) {
    setEncima(true);
    QWidget::enterEvent(e);
}

void LecturaSeccion::leaveEvent(QEvent* e) {
    setEncima(false);
    QWidget::leaveEvent(e);
}

// The owner's function must not destroy this widget on the spot, as the event is still used
// afterwards. Guia meets this by leaving the change to a refresh that deletes with deleteLater.
void LecturaSeccion::mouseDoubleClickEvent(QMouseEvent* e) {
    editar_();
    e->accept();
}

bool LecturaSeccion::eventFilter(QObject* objeto, QEvent* e) {
    // The rendered content selects words on a double click; here it opens the editor as the rest does.
    if (e->type() == QEvent::MouseButtonDblClick) {
        editar_();
        return true;
    }
    return QWidget::eventFilter(objeto, e);
}
