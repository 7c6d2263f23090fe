#include "Tablero.h"

#include "Columna.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/planificacion/Firma.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QPainter>

Tablero::Tablero(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("tablero"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* fila = new QWidget;
    auto* capaFila = new QHBoxLayout(fila);
    capaFila->setContentsMargins(16, 16, 16, 16);
    capaFila->setSpacing(12);
    for (EstadoPub e : todos<EstadoPub>()) {
        auto* c = new Columna(store_, e);
        columnas_ << c;
        capaFila->addWidget(c);
    }
    capaFila->addStretch();
    auto* desplazable = nuevoDesplazable(QStringLiteral("desplazableTablero"), Qt::Horizontal, fila);
    capa->addWidget(desplazable);

    refresco_ = new Refresco(this, [this] { refrescar(); });
    connect(&store_, &Store::datosCambiados, refresco_, &Refresco::pedir);
    connect(&store_, &Store::proyectoIDCambiado, refresco_, &Refresco::pedir);
    refrescar();
}

Columna* Tablero::columna(EstadoPub estado) const {
    return columnas_.value(int(estado));
}

QList<Publicacion> Tablero::deColumna(const Store& store, EstadoPub estado) {
    QList<Publicacion> r;
    for (const Publicacion& p : store.publicacionesDelProyecto())
        if (p.estado == estado)
            r << p;
    return Store::ordenadas(r);
}

void Tablero::refrescar() {
    const Firma firma = Firma::de(store_);
    if (firma.valor == firma_) {
        for (Columna* c : std::as_const(columnas_))
            c->actualizar(firma.porId);
        return;
    }
    firma_ = firma.valor;
    QList<QList<Publicacion>> porEstado(columnas_.size());
    for (const Publicacion& p : store_.publicacionesDelProyecto())
        porEstado[int(p.estado)] << p;
    for (int i = 0; i < columnas_.size(); ++i)
        columnas_[i]->mostrar(Store::ordenadas(porEstado[i]));
}

void Tablero::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Apariencia::color(Apariencia::Color::primario, 0.025));
}
