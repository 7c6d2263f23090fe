/*
 * Lays out a settings footer and switches its parts on and off; it holds no project data and
 * decides nothing about saving. The owner pushes the current state in through seguir(), and clicks
 * go back out as the descartar and guardar signals. The saved mark runs apart from that state:
 * guardado() shows it and a wait on the store's clock hides it, so a call to seguir() in between
 * leaves it alone.
 */
#include "PieAjustes.h"

#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PieAjustes::PieAjustes(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("pieAjustes"));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    aviso_ = new QLabel(QStringLiteral("Solo quien administra el proyecto puede cambiar esto."));
    aviso_->setObjectName(QStringLiteral("soloAdmin"));
    aviso_->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(aviso_, Apariencia::Color::secundario);
    fila->addWidget(aviso_);

    guardado_ = new QWidget;
    guardado_->setObjectName(QStringLiteral("guardado"));
    auto* cg = new QHBoxLayout(guardado_);
    cg->setContentsMargins(0, 0, 0, 0);
    cg->setSpacing(4);
    auto* marca = new QLabel;
    QPixmap pm = Simbolos::icono(QStringLiteral("checkmark.circle.fill")).pixmap(12, 12);
    marca->setPixmap(pm);
    auto* texto = new QLabel(QStringLiteral("Guardado"));
    texto->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(texto, Apariencia::Color::verde);
    cg->addWidget(marca);
    cg->addWidget(texto);
    // An explicit hide() outlasts the parent being shown, so the mark stays out of sight until
    // guardado() asks for it.
    guardado_->hide();
    fila->addWidget(guardado_);
    fila->addStretch();

    descartar_ = new QPushButton(QStringLiteral("Descartar"));
    descartar_->setObjectName(QStringLiteral("descartar"));
    guardar_ = new QPushButton(QStringLiteral("Guardar"));
    guardar_->setObjectName(QStringLiteral("guardar"));
    // Without this, Return pressed in a field of a surrounding dialog could trigger one of these
    // buttons.
    for (QPushButton* b : {descartar_, guardar_}) {
        b->setAutoDefault(false);
        fila->addWidget(b);
    }
    darRol(guardar_, RolBoton::prominente);
    connect(descartar_, &QPushButton::clicked, this, &PieAjustes::descartar);
    connect(guardar_, &QPushButton::clicked, this, &PieAjustes::guardar);
}

void PieAjustes::seguir(bool administro, bool distinto, bool valido) {
    aviso_->setVisible(!administro);
    descartar_->setVisible(administro);
    guardar_->setVisible(administro);
    descartar_->setEnabled(distinto);
    // A changed but invalid copy (distinto true, valido false) can be discarded but not saved.
    guardar_->setEnabled(distinto && valido);
}

void PieAjustes::guardado() {
    guardado_->show();
    QCoro::connect(store_.reloj().esperar(std::chrono::seconds(2)), this,
                   [this](bool) { guardado_->hide(); });
}

// Reads the mark's own flag: isVisible() would also be false whenever a parent is hidden, for
// instance on a tab not in front.
bool PieAjustes::muestraGuardado() const {
    return !guardado_->isHidden();
}
