/*
 * Shows the project's cards in one column per state, side by side in a horizontal scroll area.
 * `columnasDe_` groups the cards by state, and `mostrar` sorts one group and hands it to its
 * column. A full refresh does this for each column, while a change that names its cards redraws
 * the affected columns and updates single tiles in the others. `proyecto_` must be set before
 * grouping, which compares each card with it.
 */
#include "Tablero.h"

#include "Columna.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QPainter>

Tablero::Tablero(Store& store, QWidget* parent)
    : QWidget(parent), store_(store),
      columnasDe_([this](const Publicacion& p)
                      -> std::optional<std::pair<int, std::tuple<bool, double, qint64, qint64>>> {
          if (p.proyectoID != proyecto_)
              return std::nullopt;
          return std::pair(int(p.estado), ordenEnColumna(p));
      }) {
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

    refresco_ = new RefrescoCambios(store_, this, [this](const CambioDatos& c) { actualizar(c); });
    connect(&store_, &Store::proyectoIDCambiado, refresco_, &RefrescoCambios::pedirTodo);
    refrescar();
}

Columna* Tablero::columna(EstadoPub estado) const {
    // `value` returns null for an index outside the list.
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
    proyecto_ = store_.proyectoID();
    columnasDe_.llenar(store_);
    for (int i = 0; i < columnas_.size(); ++i)
        mostrar(i);
}

void Tablero::actualizar(const CambioDatos& cambio) {
    // The groups hold one project's cards, so another project means filling them again.
    if (cambio.todo || store_.proyectoID() != proyecto_) {
        refrescar();
        return;
    }
    const auto efecto = columnasDe_.mover(store_, cambio.tarjetas);
    for (int i : efecto.grupos)
        mostrar(i);
    // Cards that kept their place, and those whose comments changed, change their tiles alone.
    QList<QHash<QString, const Publicacion*>> porColumna(columnas_.size());
    // Columns in `grupos` were just redrawn and are skipped. An id found in both lists is inserted
    // once, as the hash is keyed by id.
    for (const QString& id : efecto.enSuSitio + cambio.hilos)
        if (const auto i = columnasDe_.grupo(id); i && !efecto.grupos.contains(*i))
            porColumna[*i].insert(id, store_.publicacion(id));
    for (int i = 0; i < columnas_.size(); ++i)
        if (!porColumna[i].isEmpty())
            columnas_[i]->actualizar(porColumna[i]);
}

void Tablero::mostrar(int columna) {
    columnas_[columna]->mostrar(Store::ordenadas(columnasDe_.publicaciones(store_, columna)));
}

void Tablero::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Apariencia::color(Apariencia::Color::primario, 0.025));
}
