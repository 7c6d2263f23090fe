/*
 * Shows one state's cards as a scrolling list and turns drops and the "+" button into calls on the
 * store. It does not listen for changes itself: its owner hands it the full list through mostrar,
 * or changed cards through actualizar when their order stays the same. Tiles are made and kept by
 * lista_, which can also ask Tablero for the column's cards on its own.
 */
#include "Columna.h"

#include "DestinoTarjetas.h"
#include "ListaTarjetas.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Colores.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/store/Store.h"
#include "Tablero.h"
#include "TarjetaPub.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

// Here and not in the header, where ListaTarjetas is incomplete and the unique_ptr could not
// delete it.
Columna::~Columna() = default;

Columna::Columna(Store& store, EstadoPub estado, QWidget* parent)
    : QWidget(parent), store_(store), estado_(estado) {
    setObjectName(QStringLiteral("columna_") + valor(estado));
    setFixedWidth(260);
    // The store is given the state but no position, so a drop on the column's free area names no
    // card to go before or after.
    destino_ =
        new DestinoTarjetas(this, [this](const QString& id) { store_.mover(id, estado_, std::nullopt); });
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 8, 8, 8);
    capa->setSpacing(8);

    auto* cabeza = new QHBoxLayout;
    cabeza->setContentsMargins(4, 0, 4, 0);
    cabeza->setSpacing(6);
    auto* icono = new QLabel;
    // The pixmap has its colour drawn in, so it must be made anew when the palette changes; a
    // label's text colour would not reach it.
    Apariencia::seguirPaleta(icono, QStringLiteral("simbolo"), [icono, estado] {
        icono->setPixmap(Simbolos::tenido(simbolo(estado), 16, Apariencia::color(colorDe(estado))));
    });
    auto* titulo = new QLabel(nombre(estado));
    titulo->setFont(Apariencia::fuente(Apariencia::Texto::encabezado));
    cuenta_ = new QLabel(QStringLiteral("0"));
    cuenta_->setObjectName(QStringLiteral("cuenta"));
    Apariencia::colorearTexto(cuenta_, Apariencia::Color::secundario);
    nueva_ = new QToolButton;
    nueva_->setObjectName(QStringLiteral("nuevaEn_") + valor(estado));
    nueva_->setIcon(Simbolos::icono(QStringLiteral("plus")));
    nueva_->setAutoRaise(true);
    nueva_->setToolTip(QStringLiteral("Nueva publicación en ") + nombre(estado));
    connect(nueva_, &QToolButton::clicked, this, [this] { store_.nuevaPublicacion(estado_, std::nullopt); });
    cabeza->addWidget(icono);
    cabeza->addWidget(titulo);
    cabeza->addWidget(cuenta_);
    cabeza->addStretch();
    cabeza->addWidget(nueva_);
    capa->addLayout(cabeza);

    auto* contenido = new QWidget;
    auto* capaLista = new QVBoxLayout(contenido);
    capaLista->setContentsMargins(0, 0, 0, 40);
    capaLista->setSpacing(8);
    // Takes up the space left over, so that a few tiles stay at the top instead of spreading out.
    capaLista->addStretch();
    // Unlike the tray's tiles, these accept drops themselves.
    lista_ = std::make_unique<ListaTarjetas>(capaLista, 0, [this](const Publicacion& p) {
        auto* t = new TarjetaPub(store_, p, false, false);
        t->setAceptaSoltar(true);
        return t;
    });
    auto* desplazable = nuevoDesplazable(QStringLiteral("desplazable"), Qt::Vertical, contenido);
    capa->addWidget(desplazable, 1);
    // Has to give the same cards in the same order as the list passed to mostrar, or the column
    // would change depending on which of the two came last.
    lista_->seguir(desplazable, [this] { return Tablero::deColumna(store_, estado_); });
}

bool Columna::encima() const {
    return destino_->encima();
}

int Columna::cuenta() const {
    // The label's text is the only place the number is kept, so it must stay a plain number: any
    // added word would make toInt return 0. Before the first mostrar it is 0.
    return cuenta_->text().toInt();
}

// Leaves the count alone; cards that enter or leave the column need mostrar.
void Columna::actualizar(const QHash<QString, const Publicacion*>& porId) {
    lista_->actualizar(porId);
}

QList<TarjetaPub*> Columna::tarjetas() const {
    return lista_->tarjetas();
}

void Columna::mostrar(const QList<Publicacion>& publicaciones) {
    cuenta_->setText(QString::number(publicaciones.size()));
    lista_->mostrar(publicaciones);
}

void Columna::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The widget's rectangle with corners of radius 12, tinted with the accent colour while a card
    // hovers over it.
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(forma, destino_->encima() ? Apariencia::color(Apariencia::Color::acento, 0.08)
                                         : Apariencia::color(Apariencia::Color::primario, 0.035));
}
