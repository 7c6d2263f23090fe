/*
 * Draws the account card as a tool button whose content is a layout of child widgets, and fills it
 * from the store. Changes to the data, the current project or the person, and changes of size, go
 * through refresco_ to refrescar(), which sets the avatar and the two shortened lines. The menu
 * follows another path: it is rebuilt as it opens, so it needs no refreshing in between. Its
 * actions either name a sheet in the store or start a store task.
 */
#include "TarjetaUsuario.h"

#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Avatar.h"
#include "SocialUI/piezas/PreguntaSinGuardar.h"
#include "SocialUI/piezas/ProyectoActual.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Store.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

TarjetaUsuario::TarjetaUsuario(Store& store, QWidget* parent) : QToolButton(parent), store_(store) {
    setObjectName(QStringLiteral("tarjetaUsuario"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The card draws no arrow of its own: the chevron is part of its content.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("menuCuenta"));
    setMenu(menu_);
    // aboutToShow comes before the menu appears, so the items match the store at that moment.
    connect(menu_, &QMenu::aboutToShow, this, &TarjetaUsuario::prepararMenu);

    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(8, 6, 8, 6);
    fila->setSpacing(8);
    avatar_ = new Avatar(std::nullopt, 32);
    avatar_->setObjectName(QStringLiteral("avatarCuenta"));
    fila->addWidget(avatar_);
    auto* lineas = new QVBoxLayout;
    lineas->setSpacing(0);
    nombre_ = new QLabel;
    nombre_->setObjectName(QStringLiteral("nombreCuenta"));
    nombre_->setTextFormat(Qt::PlainText);
    rol_ = new QLabel;
    rol_->setObjectName(QStringLiteral("rolCuenta"));
    rol_->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(rol_, Apariencia::Color::secundario);
    for (QLabel* l : {nombre_, rol_}) {
        // Ignored keeps the text from influencing the column's width. Otherwise a long name would
        // widen the card, and a shortened one would feed its own smaller width back into the next
        // shortening.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lineas->addWidget(l);
    }
    fila->addLayout(lineas, 1);
    auto* chevron = new QLabel;
    Apariencia::seguirPaleta(chevron, QStringLiteral("simbolo"), [chevron] {
        chevron->setPixmap(Simbolos::icono(QStringLiteral("chevron.up.chevron.down")).pixmap(12, 12));
    });
    fila->addWidget(chevron);
    // The children let the mouse through, so hovering and pressing count for the button itself
    // wherever the pointer is. The casts give the list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(avatar_), static_cast<QWidget*>(nombre_),
                       static_cast<QWidget*>(rol_), static_cast<QWidget*>(chevron)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    refresco_ = new Refresco(this, [this] { refrescar(); });
    // The three signals must keep the same signature, or this list has no common type and stops
    // compiling.
    for (auto senal : {&Store::datosCambiados, &Store::proyectoIDCambiado, &Store::yoCambiado})
        connect(&store_, senal, refresco_, &Refresco::pedir);
    refrescar();
}

QString TarjetaUsuario::nombre(const Store& store) {
    const auto yo = store.yoMismo();
    return yo ? yo->nombre : QStringLiteral("Tú");
}

// The first match wins: someone with esAdmin who also administers the project reads "Admin", not
// "Admin del proyecto". "Editor" is the fallback, also when no person is known.
QString TarjetaUsuario::rol(const Store& store) {
    const auto yo = store.yoMismo();
    if (yo && yo->esAdmin)
        return QStringLiteral("Admin");
    if (store.administro())
        return QStringLiteral("Admin del proyecto");
    return QStringLiteral("Editor");
}

void TarjetaUsuario::refrescar() {
    avatar_->setGente(store_.yoMismo());
    // Each line stays one line: a long name ends in an ellipsis and shows whole in the tooltip.
    const QString completo = nombre(store_);
    // Both lines share a column, so the name's width serves for the role too. The floor of 40
    // pixels keeps a very narrow label from losing its text: a width of 25 is treated as 40, one
    // of 150 stays 150.
    const int ancho = std::max(nombre_->width(), 40);
    nombre_->setText(nombre_->fontMetrics().elidedText(completo, Qt::ElideRight, ancho));
    rol_->setText(rol_->fontMetrics().elidedText(rol(store_), Qt::ElideRight, ancho));
    setToolTip(completo);
}

// The shortened texts depend on the width, so a new size calls for a new refresh.
void TarjetaUsuario::resizeEvent(QResizeEvent* e) {
    QToolButton::resizeEvent(e);
    refresco_->pedir();
}

void TarjetaUsuario::prepararMenu() {
    // Clearing also deletes the actions the menu owns, along with their connections, so repeated
    // openings do not pile up items.
    menu_->clear();
    auto agregar = [this](const QString& simbolo, const QString& texto, const QString& objeto,
                          std::function<void()> accion) {
        QAction* a = menu_->addAction(Simbolos::icono(simbolo), texto);
        a->setObjectName(objeto);
        connect(a, &QAction::triggered, this, std::move(accion));
    };
    agregar(QStringLiteral("person.crop.circle"), QStringLiteral("Mi perfil"), QStringLiteral("menuPerfil"),
            [this] { store_.setHoja(Store::Hoja::perfil); });
    // With no current project there is no team to show, and the item is left out.
    if (const auto p = proyectoActual(store_))
        agregar(QStringLiteral("person.2"), QStringLiteral("Equipo de ") + p->nombre,
                QStringLiteral("menuEquipo"), [this] { store_.setHoja(Store::Hoja::equipo); });
    agregar(QStringLiteral("plus"), QStringLiteral("Nuevo proyecto"), QStringLiteral("menuNuevoProyecto"),
            [this] { store_.setHoja(Store::Hoja::nuevoProyecto); });
    menu_->addSeparator()->setObjectName(QStringLiteral("menuSeparador"));
    agregar(QStringLiteral("arrow.clockwise"), QStringLiteral("Actualizar"), QStringLiteral("menuActualizar"),
            [this] { QCoro::connect(store_.cargar(), &store_, [] {}); });
    if (store_.servidor())
        agregar(QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("Cerrar sesión"),
                QStringLiteral("menuCerrarSesion"), [this] {
                    QCoro::connect(PreguntaSinGuardar::cerrarSesion(store_, window()), &store_, [] {});
                });
}

// The height is the 32-pixel avatar plus the layout's top and bottom margins of 6, so 44. The
// width is only a starting point, since the size policy expands.
QSize TarjetaUsuario::sizeHint() const {
    return QSize(200, 32 + 12);
}

// The base class is not called, so none of the button's usual frame or text is painted; the child
// widgets draw themselves over this background. The half-pixel inset keeps the smoothed edge
// inside the widget.
void TarjetaUsuario::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const bool encima = underMouse() || isDown();
    p.fillPath(forma, Apariencia::color(Apariencia::Color::primario, encima ? 0.09 : 0.05));
}
