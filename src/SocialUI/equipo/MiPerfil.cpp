#include "MiPerfil.h"

#include "MiCuenta.h"
#include "MisAvisos.h"
#include "Plataforma/vistas/Apariencia.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MiPerfil::MiPerfil(Store& store, int pestana, QWidget* parent)
    : QDialog(parent), store_(store), pestana_(pestana) {
    setObjectName(QStringLiteral("hoja_perfil"));
    setWindowTitle(QStringLiteral("Mi perfil"));
    setFixedSize(520, 560);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 20, 20, 20);
    capa->setSpacing(12);
    auto* titulo = new QLabel(QStringLiteral("Mi perfil"));
    titulo->setFont(Apariencia::fuente(Apariencia::Texto::titulo, QFont::Bold));
    capa->addWidget(titulo);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(0);
    segmentos_ = new QButtonGroup(this);
    auto* segmentos = new QWidget;
    segmentos->setFixedWidth(260);
    auto* cs = new QHBoxLayout(segmentos);
    cs->setContentsMargins(0, 0, 0, 0);
    cs->setSpacing(0);
    const QStringList textos = {QStringLiteral("Cuenta"), QStringLiteral("Notificaciones")};
    for (int i = 0; i < textos.size(); ++i) {
        auto* b = new QPushButton(textos[i]);
        b->setObjectName(QStringLiteral("pestana%1").arg(i));
        b->setCheckable(true);
        b->setAutoDefault(false);
        segmentos_->addButton(b, i);
        cs->addWidget(b);
    }
    fila->addWidget(segmentos);
    fila->addStretch();
    capa->addLayout(fila);
    connect(segmentos_, &QButtonGroup::idClicked, this, &MiPerfil::elegir);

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
    mostrarPestana();
}

int MiPerfil::pestanaInicial(const QStringList& argumentos) {
    return argumentos.contains(QStringLiteral("--avisos")) ? 1 : 0;
}

void MiPerfil::elegir(int pestana) {
    if (pestana == pestana_ && contenido_)
        return;
    pestana_ = pestana;
    mostrarPestana();
}

void MiPerfil::mostrarPestana() {
    segmentos_->button(pestana_ == 0 ? 0 : 1)->setChecked(true);
    if (contenido_) {
        capaContenido_->removeWidget(contenido_);
        contenido_->hide();
        contenido_->deleteLater();
    }
    if (pestana_ == 0)
        contenido_ = new MiCuenta(store_);
    else
        contenido_ = new MisAvisos(store_);
    capaContenido_->addWidget(contenido_);
}
