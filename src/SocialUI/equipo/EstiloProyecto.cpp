/*
 * Edits a project's name, symbol and colour on the copy held by copia_, not on the store's data.
 * Each edit writes to the copy and calls refrescar, which redraws the preview, the field, the
 * picker and the footer from it. Discarding takes the store's project again, and saving sends the
 * copy to the store. Changes in the store reach the same refrescar through the copy's callback, so
 * the tab has one path for updating its widgets.
 */
#include "EstiloProyecto.h"

#include "CopiaProyecto.h"
#include "EleccionEstilo.h"
#include "PieAjustes.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Colores.h"
#include "SocialUI/piezas/ProyectoActual.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

AspectoProyecto::AspectoProyecto(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("aspectoProyecto"));
    copia_ = new CopiaProyecto(
        store_, [this] { refrescar(); }, this);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);

    edicion_ = new QWidget;
    auto* ce = new QVBoxLayout(edicion_);
    ce->setContentsMargins(0, 0, 0, 0);
    ce->setSpacing(16);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(12);
    muestra_ = new QLabel;
    muestra_->setObjectName(QStringLiteral("muestraProyecto"));
    muestra_->setFixedSize(48, 48);
    fila->addWidget(muestra_);
    nombre_ = new QLineEdit;
    nombre_->setObjectName(QStringLiteral("nombreProyecto"));
    nombre_->setPlaceholderText(QStringLiteral("Nombre del proyecto"));
    nombre_->setFont(Apariencia::fuente(Apariencia::Texto::titulo3));
    fila->addWidget(nombre_, 1);
    ce->addLayout(fila);
    auto* icono = new QLabel(QStringLiteral("Ícono"));
    icono->setFont(Apariencia::fuente(Apariencia::Texto::encabezado, QFont::DemiBold));
    ce->addWidget(icono);
    eleccion_ = new EleccionAspecto;
    ce->addWidget(eleccion_);
    capa->addWidget(edicion_);
    capa->addStretch();
    pie_ = new PieAjustes(store_);
    capa->addWidget(pie_);

    // textEdited reports typing only, not setText, so what refrescar writes into the field does
    // not come back as an edit.
    connect(nombre_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (copia_->p)
            copia_->p->nombre = t;
        refrescar();
    });
    connect(eleccion_, &EleccionAspecto::elegido, this, [this] {
        if (copia_->p) {
            copia_->p->simbolo = eleccion_->simbolo();
            copia_->p->color = eleccion_->color();
        }
        refrescar();
    });
    connect(pie_, &PieAjustes::descartar, this, [this] {
        copia_->descartar();
        refrescar();
    });
    connect(pie_, &PieAjustes::guardar, this, &AspectoProyecto::guardar);

    refrescar();
}

QPixmap AspectoProyecto::muestra(const QString& simbolo, ColorProyecto color, qreal escala) {
    QPixmap pm(QSize(48, 48) * escala);
    pm.setDevicePixelRatio(escala);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = Apariencia::color(colorDe(color));
    // Runs down the tile from a colour 15% brighter at the top to the plain project colour at the
    // bottom.
    QLinearGradient degradado(0, 0, 0, 48);
    degradado.setColorAt(0, base.lighter(115));
    degradado.setColorAt(1, base);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(0, 0, 48, 48), 12, 12);
    p.fillPath(forma, degradado);
    QPixmap icono = Simbolos::icono(simbolo).pixmap(QSize(26, 26), escala);
    {
        // Turns the icon white while keeping its alpha. The inner block ends this painter before
        // the icon is drawn onto the tile.
        QPainter t(&icono);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(QRect(QPoint(), icono.size()), Qt::white);
    }
    // Centres the icon: (48 - 26) / 2 is 11 on each side.
    p.drawPixmap(QRect(11, 11, 26, 26), icono);
    return pm;
}

void AspectoProyecto::refrescar() {
    const auto actual = proyectoActual(store_);
    edicion_->setVisible(actual.has_value());
    pie_->setVisible(actual.has_value());
    // Without a current project the editor and footer are hidden and there is nothing to compare,
    // so the rest is skipped.
    if (!actual)
        return;
    const Proyecto& mostrado = copia_->p ? *copia_->p : *actual;
    muestra_->setPixmap(muestra(mostrado.simbolo, mostrado.color, devicePixelRatioF()));
    const QString nombre = copia_->p ? copia_->p->nombre : QString();
    // Writing the text moves the cursor to the end, so it is done only when the field differs from
    // the copy. While someone types they already match, and the cursor stays where it is.
    if (nombre_->text() != nombre) {
        const QSignalBlocker b(nombre_);
        nombre_->setText(nombre);
    }
    eleccion_->mostrar(mostrado.simbolo, mostrado.color);
    const bool administro = store_.administro();
    edicion_->setEnabled(administro);
    // Compares whole projects, so an edit that is typed back to the stored value no longer counts
    // as a change.
    const bool distinto = copia_->p && *copia_->p != *actual;
    // The footer is told whether the user may edit, whether there is a change, and whether the
    // name holds any text.
    pie_->seguir(administro, distinto, copia_->p && Recorte::tieneTexto(copia_->p->nombre));
}

void AspectoProyecto::guardar() {
    if (!copia_->p)
        return;
    Proyecto limpio = *copia_->p;
    limpio.nombre = Recorte::recortar(limpio.nombre);
    store_.guardarProyecto(limpio);
    pie_->guardado();
    refrescar();
}

const std::optional<Proyecto>& AspectoProyecto::copia() const {
    return copia_->p;
}
