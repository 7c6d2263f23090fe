/*
 * Lists the current project's undated cards with their count, and takes the date from a card
 * dropped on it. refrescar sorts the store's cards into cartas_ and mostrar puts them on screen;
 * later changes come through RefrescoCambios to actualizar, which rebuilds the list only when the
 * tray's group is affected and otherwise updates single tiles. proyecto_ holds the project cartas_
 * was filled for, and the filter reads it, so it has to be set before filling.
 */
#include "Bandeja.h"

#include "DestinoTarjetas.h"
#include "ListaTarjetas.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Store.h"
#include "TarjetaPub.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

// Defined here because the unique_ptr needs the complete ListaTarjetas, which the header only
// declares.
Bandeja::~Bandeja() = default;

Bandeja::Bandeja(Store& store, QWidget* parent)
    : QWidget(parent), store_(store),
      cartas_([this](const Publicacion& p)
                  -> std::optional<std::pair<int, std::tuple<bool, double, qint64, qint64>>> {
          // No value keeps a card out of the tray. The project is compared with proyecto_, not
          // with the store's current one, so the filter stays consistent with the last filling
          // even while the store is already on another project.
          if (p.fechaSalida || p.estado == EstadoPub::publicado || p.proyectoID != proyecto_)
              return std::nullopt;
          // Everything goes into the single group 0, the one mostrar asks for.
          return std::pair(0, ordenEnColumna(p));
      }) {
    setObjectName(QStringLiteral("bandeja"));
    setFixedWidth(230);
    // A drop clears the date through the store; the card appears here once the store's change
    // comes back.
    destino_ = new DestinoTarjetas(this, [this](const QString& id) { store_.programar(id, std::nullopt); });
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(12, 12, 12, 12);
    capa->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    auto* titulo = new QLabel(QStringLiteral("Sin fecha"));
    titulo->setFont(Apariencia::fuente(Apariencia::Texto::encabezado));
    cuenta_ = new QLabel(QStringLiteral("0"));
    cuenta_->setObjectName(QStringLiteral("cuentaBandeja"));
    Apariencia::colorearTexto(cuenta_, Apariencia::Color::secundario);
    auto* nueva = new QToolButton;
    nueva->setObjectName(QStringLiteral("nuevaSinFecha"));
    nueva->setAutoRaise(true);
    nueva->setIcon(Simbolos::icono(QStringLiteral("plus")));
    nueva->setToolTip(QStringLiteral("Nueva publicación sin fecha"));
    connect(nueva, &QToolButton::clicked, this,
            [this] { store_.nuevaPublicacion(EstadoPub::idea, std::nullopt); });
    cabeza->addWidget(titulo);
    cabeza->addWidget(cuenta_);
    cabeza->addStretch();
    cabeza->addWidget(nueva);
    capa->addLayout(cabeza);

    auto* pista = new QLabel(QStringLiteral("Arrástralas al día en que deben salir."));
    pista->setWordWrap(true);
    pista->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(pista, Apariencia::Color::secundario);
    capa->addWidget(pista);

    auto* contenido = new QWidget;
    auto* capaLista = new QVBoxLayout(contenido);
    capaLista->setContentsMargins(0, 0, 0, 30);
    capaLista->setSpacing(8);
    vacia_ = new QLabel(QStringLiteral("Todo tiene fecha."));
    vacia_->setObjectName(QStringLiteral("bandejaVacia"));
    vacia_->setFont(Apariencia::fuente(Apariencia::Texto::callout));
    vacia_->setAlignment(Qt::AlignHCenter);
    vacia_->setContentsMargins(0, 30, 0, 0);
    Apariencia::colorearTexto(vacia_, Apariencia::Color::terciario);
    capaLista->addWidget(vacia_);
    capaLista->addStretch();
    lista_ = std::make_unique<ListaTarjetas>(
        capaLista, 1, [this](const Publicacion& p) { return new TarjetaPub(store_, p, false, true); });
    auto* desplazable = nuevoDesplazable(QStringLiteral("desplazableBandeja"), Qt::Vertical, contenido);
    capa->addWidget(desplazable, 1);
    // This function reads the store directly, not cartas_, so publicacionesSinFecha and the filter
    // in the constructor must choose the same cards.
    lista_->seguir(desplazable, [this] { return publicacionesSinFecha(store_); });

    auto* refresco = new RefrescoCambios(store_, this, [this](const CambioDatos& c) { actualizar(c); });
    // Another project changes the whole list, so everything is asked for instead of single cards.
    connect(&store_, &Store::proyectoIDCambiado, refresco, &RefrescoCambios::pedirTodo);
    // Last, because mostrar uses cuenta_, vacia_ and lista_.
    refrescar();
}

QList<TarjetaPub*> Bandeja::tarjetas() const {
    return lista_->tarjetas();
}

bool Bandeja::encima() const {
    return destino_->encima();
}

QList<Publicacion> Bandeja::publicacionesSinFecha(const Store& store) {
    QList<Publicacion> r;
    // The store already limits these to the current project, so only the date and the state are
    // checked. A published card stays out even without a date.
    for (const Publicacion& p : store.publicacionesDelProyecto())
        if (!p.fechaSalida && p.estado != EstadoPub::publicado)
            r << p;
    return Store::ordenadas(r);
}

void Bandeja::refrescar() {
    proyecto_ = store_.proyectoID();
    cartas_.llenar(store_);
    mostrar();
}

void Bandeja::actualizar(const CambioDatos& cambio) {
    // The project is compared too: cartas_ would still hold the previous project's cards, and
    // moving single ones in it would mix the two.
    if (cambio.todo || store_.proyectoID() != proyecto_) {
        refrescar();
        return;
    }
    // A named group means the list itself has to be shown again, which also renews the count and
    // the empty label.
    const auto efecto = cartas_.mover(store_, cambio.tarjetas);
    if (!efecto.grupos.isEmpty()) {
        mostrar();
        return;
    }
    // Cards that kept their place, and those with a changed thread, only need their tile updated.
    // Ids outside the tray have no group and are skipped; an id in both lists is simply inserted
    // twice under one key.
    QHash<QString, const Publicacion*> porId;
    for (const QString& id : efecto.enSuSitio + cambio.hilos)
        if (cartas_.grupo(id))
            porId.insert(id, store_.publicacion(id));
    lista_->actualizar(porId);
}

void Bandeja::mostrar() {
    const QList<Publicacion> pubs = Store::ordenadas(cartas_.publicaciones(store_, 0));
    cuenta_->setText(QString::number(pubs.size()));
    vacia_->setVisible(pubs.isEmpty());
    lista_->mostrar(pubs);
}

void Bandeja::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), encima() ? Apariencia::color(Apariencia::Color::acento, 0.08)
                                             : Apariencia::color(Apariencia::Color::primario, 0.03));
}
