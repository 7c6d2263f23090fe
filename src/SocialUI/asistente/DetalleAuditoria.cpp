/*
 * Shows one audit as a fixed header and its foldable data above a block that depends on the
 * audit's state. The constructor builds the fixed part once, and setAuditoria() fills it, both
 * then and on later calls. That method compares a key of what the block shows with the last one
 * and calls construirBloque() only when they differ, so a reload with nothing new leaves the
 * widgets alone. The set of open previews lives in vistas_, outside the block, and so outlasts a
 * rebuild. Requests to analyse go to the store, and their outcome appears here through the next
 * setAuditoria().
 */
#include "DetalleAuditoria.h"

#include "CambioPropuesto.h"
#include "Etiquetas.h"
#include "Lista.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The day is taken after converting to local time, since the same instant can fall on another date
// in UTC. A missing date becomes "…".
QString dia(const std::optional<QDateTime>& d) {
    return d ? FechasLegibles::diaMesAnio(d->toLocalTime().date()) : QStringLiteral("…");
}
} // namespace

DetalleAuditoria::DetalleAuditoria(Store& store, const Auditoria& a, QWidget* parent)
    : QWidget(parent), store_(store), a_(a) {
    setObjectName(QStringLiteral("detalle_") + a.id);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    auto* contenido = new QWidget;
    auto* fila = new QHBoxLayout(contenido);
    fila->setContentsMargins(28, 28, 28, 28);
    auto* col = new QWidget;
    col->setMaximumWidth(760);
    columna_ = new QVBoxLayout(col);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(20);
    // The column takes the stretch and grows up to its maximum of 760; in a wider window the
    // spacer after it gets the rest, so the text stays at the left.
    fila->addWidget(col, 1);
    fila->addStretch(0);
    capa->addWidget(nuevoDesplazable(QStringLiteral("desplazableDetalle"), Qt::Vertical, contenido));

    auto* cabecera = new QVBoxLayout;
    cabecera->setSpacing(4);
    titulo_ = etiqueta(QString(), Apariencia::Texto::titulo, QFont::Bold);
    titulo_->setObjectName(QStringLiteral("tituloAuditoria"));
    titulo_->setWordWrap(true);
    periodo_ = etiqueta(QString(), Apariencia::Texto::cuerpo, QFont::Normal, Apariencia::Color::secundario);
    periodo_->setObjectName(QStringLiteral("periodo"));
    cabecera->addWidget(titulo_);
    cabecera->addWidget(periodo_);
    columna_->addLayout(cabecera);

    auto* grupo = new QVBoxLayout;
    grupo->setSpacing(6);
    datosBoton_ = new QToolButton;
    datosBoton_->setObjectName(QStringLiteral("verDatos"));
    datosBoton_->setText(QStringLiteral("Datos que dio el equipo"));
    datosBoton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    datosBoton_->setArrowType(Qt::RightArrow);
    datosBoton_->setCheckable(true);
    datosBoton_->setAutoRaise(true);
    datos_ = etiqueta(QString());
    datos_->setObjectName(QStringLiteral("datosAuditoria"));
    datos_->setWordWrap(true);
    datos_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // toggled fires only on a change, so the folded state is set by hand here and must match the
    // unchecked button, its right arrow and verDatos_ = false.
    datos_->hide();
    connect(datosBoton_, &QToolButton::toggled, this, [this](bool abierto) {
        verDatos_ = abierto;
        datosBoton_->setArrowType(abierto ? Qt::DownArrow : Qt::RightArrow);
        datos_->setVisible(abierto);
    });
    grupo->addWidget(datosBoton_, 0, Qt::AlignLeft);
    grupo->addWidget(datos_);
    columna_->addLayout(grupo);
    // This stretch must stay the last item of the column: construirBloque() finds its place by
    // counting back from it.
    columna_->addStretch(1);
    // Last, because it writes to the labels made above and inserts the state block into the
    // finished column.
    setAuditoria(a);
}

// With neither date the result is empty, and setAuditoria() then hides the line. With only one,
// the other side reads "…", as in "Del … al " followed by the end date.
QString DetalleAuditoria::periodo(const Auditoria& a) {
    if (!a.desde && !a.hasta)
        return {};
    return QStringLiteral("Del ") + dia(a.desde) + QStringLiteral(" al ") + dia(a.hasta);
}

// Safe to repeat with the same audit: the fold of the data is not touched, and the block stays
// unless its key differs. a_ is replaced first because construirBloque() and the buttons read from
// it.
void DetalleAuditoria::setAuditoria(const Auditoria& a) {
    a_ = a;
    ponerTexto(titulo_, a.titulo);
    const QString p = periodo(a);
    ponerTexto(periodo_, p);
    periodo_->setVisible(!p.isEmpty());
    ponerTexto(datos_, a.datos.isEmpty() ? QStringLiteral("(sin datos)") : a.datos);
    // The state block is rebuilt only when what it shows changed.
    QString clave = valor(a.estado) + u'\n' + a.error.value_or(QString()) + u'\n';
    if (a.resultado)
        clave += QString::fromUtf8(QJsonDocument(a.resultado->aJson()).toJson(QJsonDocument::Compact));
    // Whether a change is being applied is known to the store and is not part of the result, so it
    // joins the key as one digit per change. With three changes and the second in progress the key
    // ends in "010"; when that one finishes it ends in "000" and the block is rebuilt with its
    // button enabled.
    if (a.resultado)
        for (int i = 0; i < a.resultado->cambios_guia.size(); ++i)
            clave += store_.aplicando(a.id, i) ? u'1' : u'0';
    if (clave != claveBloque_ || !bloque_) {
        claveBloque_ = clave;
        construirBloque();
    }
}

// Replaces the whole block with one built from a_ and the store's current flags. Callers go
// through setAuditoria(), which records the key first.
void DetalleAuditoria::construirBloque() {
    if (bloque_) {
        columna_->removeWidget(bloque_);
        bloque_->hide();
        // The old block leaves the layout and the screen at once but is destroyed later, so a
        // rebuild reached from a click on one of its own buttons does not delete that button while
        // its signal is still running.
        bloque_->deleteLater();
    }
    bloque_ = new QWidget;
    bloque_->setObjectName(QStringLiteral("bloqueEstado"));
    auto* capa = new QVBoxLayout(bloque_);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(20);
    // Shared by the first analysis and the retry. The click reads a_ at that moment, so it sends
    // the audit last given to setAuditoria() and not the one the button was built with.
    auto analizar = [this](const QString& texto, const QString& nombre) {
        auto* b = new QPushButton(texto);
        b->setObjectName(nombre);
        connect(b, &QPushButton::clicked, this, [this] { store_.auditar(a_); });
        return b;
    };
    switch (a_.estado) {
    case Auditoria::Estado::borrador: {
        auto* b = analizar(QStringLiteral("Analizar con Claude"), QStringLiteral("analizar"));
        darRol(b, RolBoton::prominente, {.simbolo = QStringLiteral("sparkles")});
        b->setDefault(true);
        capa->addWidget(b, 0, Qt::AlignLeft);
        break;
    }
    case Auditoria::Estado::analizando: {
        auto* fila = new QHBoxLayout;
        fila->setSpacing(8);
        fila->addWidget(progreso());
        auto* t =
            etiqueta(QStringLiteral(
                         "Claude está analizando. Puede tardar uno o dos minutos; puedes seguir trabajando."),
                     Apariencia::Texto::cuerpo, QFont::Normal, Apariencia::Color::secundario);
        t->setObjectName(QStringLiteral("esperando"));
        t->setWordWrap(true);
        fila->addWidget(t, 1);
        capa->addLayout(fila);
        break;
    }
    case Auditoria::Estado::lista:
        // A finished audit that carries no result leaves the block empty.
        if (a_.resultado)
            capa->addWidget(resultado(*a_.resultado));
        break;
    case Auditoria::Estado::error: {
        auto* fila = new QHBoxLayout;
        fila->addWidget(simbolo(QStringLiteral("exclamationmark.triangle"), 14, Apariencia::Color::rojo));
        auto* t = etiqueta(a_.error.value_or(QStringLiteral("No se pudo analizar")),
                           Apariencia::Texto::cuerpo, QFont::Normal, Apariencia::Color::rojo);
        t->setObjectName(QStringLiteral("errorAuditoria"));
        t->setWordWrap(true);
        fila->addWidget(t, 1);
        capa->addLayout(fila);
        capa->addWidget(analizar(QStringLiteral("Intentar de nuevo"), QStringLiteral("reintentar")), 0,
                        Qt::AlignLeft);
        break;
    }
    }
    // Just above the final stretch. The column holds the header, the data group and the stretch,
    // so count() is 3 and the block goes in at index 2. On a rebuild the old block has already
    // been removed, which makes the count 3 again.
    columna_->insertWidget(columna_->count() - 1, bloque_);
}

// Builds the finished audit's view: the summary, three lists, the proposed changes and a link to
// analyse again. The caller places the returned widget in the block, which then owns it.
QWidget* DetalleAuditoria::resultado(const ResultadoAuditoria& r) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("resultado"));
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(20);
    auto* resumen = etiqueta(r.resumen, Apariencia::Texto::titulo3);
    resumen->setObjectName(QStringLiteral("resumen"));
    resumen->setWordWrap(true);
    resumen->setTextInteractionFlags(Qt::TextSelectableByMouse);
    capa->addWidget(resumen);
    capa->addWidget(new Lista(QStringLiteral("Qué funcionó"), QStringLiteral("checkmark.circle.fill"),
                              Apariencia::Color::verde, r.funciono));
    capa->addWidget(new Lista(QStringLiteral("Qué no funcionó"), QStringLiteral("xmark.circle.fill"),
                              Apariencia::Color::naranja, r.no_funciono));
    capa->addWidget(new Lista(QStringLiteral("Qué hacer ahora"), QStringLiteral("arrow.right.circle.fill"),
                              Apariencia::Color::azul, r.recomendaciones));
    // Without proposed changes the heading is left out too, not just the cards.
    if (!r.cambios_guia.isEmpty()) {
        auto* cambios = new QVBoxLayout;
        cambios->setSpacing(10);
        auto* cabecera = new QHBoxLayout;
        cabecera->addWidget(simbolo(QStringLiteral("book.closed"), 14));
        auto* t = etiqueta(QStringLiteral("Cambios propuestos a la guía"), Apariencia::Texto::encabezado);
        t->setObjectName(QStringLiteral("tituloCambios"));
        cabecera->addWidget(t, 1);
        cambios->addLayout(cabecera);
        // The index i identifies a change everywhere: in the card's object name, in the store's
        // apply calls and in vistas_. The card starts from vistas_.contains(i) and reports each
        // toggle back, so after a rebuild the second change, index 1, opens again if 1 is in the
        // set.
        for (int i = 0; i < r.cambios_guia.size(); ++i)
            cambios->addWidget(new CambioPropuesto(store_, r.cambios_guia[i], i, a_.id, vistas_.contains(i),
                                                   [this, i](bool ver) {
                                                       if (ver)
                                                           vistas_.insert(i);
                                                       else
                                                           vistas_.remove(i);
                                                   }));
        capa->addLayout(cambios);
    }
    auto* otra = new QPushButton(QStringLiteral("Volver a analizar"));
    otra->setObjectName(QStringLiteral("volverAAnalizar"));
    darRol(otra, RolBoton::enlace);
    // The same request as the first analysis, made with the audit as it stands at the click.
    connect(otra, &QPushButton::clicked, this, [this] { store_.auditar(a_); });
    capa->addWidget(otra, 0, Qt::AlignLeft);
    return w;
}
