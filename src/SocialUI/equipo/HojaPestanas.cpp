/*
 * Builds the fixed frame of a tabbed dialog and swaps one content widget inside it. A click on a
 * segment reaches elegir with that segment's value, and mostrarPestana then marks the segment,
 * retires the old widget and asks crearPestana for a new one. The base constructor leaves the
 * content empty, since a pure virtual cannot reach the derived class from there; the derived
 * constructor must call iniciar.
 */
#include "HojaPestanas.h"

#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/LineaRecortada.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

HojaPestanas::HojaPestanas(const QList<std::pair<QString, int>>& segmentos, int anchoSegmentos,
                           QWidget* parent)
    : QDialog(parent) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 20, 20, 20);
    capa->setSpacing(12);
    titulo_ = new LineaRecortada;
    titulo_->setObjectName(QStringLiteral("tituloHoja"));
    titulo_->setTextFormat(Qt::PlainText);
    titulo_->setFont(Apariencia::fuente(Apariencia::Texto::titulo, QFont::Bold));
    capa->addWidget(titulo_);

    auto* control = new QWidget;
    if (anchoSegmentos > 0)
        control->setFixedWidth(anchoSegmentos);
    auto* fila = new QHBoxLayout(control);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    segmentos_ = new QButtonGroup(this);
    segmentos_->setObjectName(QStringLiteral("segmentosHoja"));
    for (const auto& [texto, valor] : segmentos) {
        auto* b = new QPushButton(texto);
        b->setObjectName(QStringLiteral("pestana%1").arg(valor));
        b->setCheckable(true);
        b->setAutoDefault(false);
        // The button's id is the tab's value, not its position, so idClicked can feed elegir
        // directly.
        segmentos_->addButton(b, valor);
        fila->addWidget(b);
    }
    capa->addWidget(control, 0, Qt::AlignLeft);
    connect(segmentos_, &QButtonGroup::idClicked, this, &HojaPestanas::elegir);

    capaContenido_ = new QVBoxLayout;
    capaContenido_->setContentsMargins(0, 0, 0, 0);
    capa->addLayout(capaContenido_, 1);

    auto* pie = new QHBoxLayout;
    pie->addStretch();
    auto* listo = new QPushButton(QStringLiteral("Listo"));
    listo->setObjectName(QStringLiteral("listo"));
    listo->setAutoDefault(false);
    connect(listo, &QPushButton::clicked, this, &QDialog::reject);
    pie->addWidget(listo);
    capa->addLayout(pie);
}

void HojaPestanas::iniciar(int pestana) {
    pestana_ = pestana;
    mostrarPestana();
}

void HojaPestanas::elegir(int pestana) {
    if (pestana == pestana_ && contenido_)
        return;
    pestana_ = pestana;
    mostrarPestana();
}

void HojaPestanas::mostrarPestana() {
    // A value without a segment gives null here, and segmentoPorDefecto must then name an existing
    // one. pestana_ keeps the original value for crearPestana.
    QAbstractButton* b = segmentos_->button(pestana_);
    (b ? b : segmentos_->button(segmentoPorDefecto()))->setChecked(true);
    if (contenido_) {
        // The old tab may be inside the handler that chose the new one.
        capaContenido_->removeWidget(contenido_);
        // Hidden at once because deleteLater acts only back in the event loop; until then both
        // tabs would show.
        contenido_->hide();
        contenido_->deleteLater();
    }
    contenido_ = crearPestana(pestana_);
    capaContenido_->addWidget(contenido_);
}
