/*
 * Lays out the sidebar, the detail and the inspector in a splitter and makes them follow the
 * store. The store's signals ask refresco_ for a refresh, and refrescar then derives the title,
 * the buttons, the detail screen, the inspector and the open sheet from the store's present state.
 * mostrado_, inspectorDe_ and hojaMostrada_ remember what is on show, so a refresh replaces only
 * what differs. Closing a sheet or collapsing the inspector writes back to the store, and
 * cederAncho shifts width between the columns when the calendar needs it.
 */
#include "Principal.h"

#include "BarraHerramientas.h"
#include "BarraLateral.h"
#include "MenuSecciones.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/asistente/Auditorias.h"
#include "SocialUI/asistente/Guia.h"
#include "SocialUI/asistente/Ideas.h"
#include "SocialUI/equipo/Equipo.h"
#include "SocialUI/equipo/MiPerfil.h"
#include "SocialUI/equipo/NuevoProyecto.h"
#include "SocialUI/inspector/Inspector.h"
#include "SocialUI/piezas/ProyectoActual.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/planificacion/Calendario.h"
#include "SocialUI/planificacion/NuevaPublicacion.h"
#include "SocialUI/planificacion/Tablero.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/PorHacer.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
constexpr int kBarraMin = 200, kBarraIdeal = 230;
constexpr int kInspectorMin = 340, kInspectorIdeal = 380, kInspectorMax = 600;

// The page is returned without a parent; mostrarDetalle gives it one by adding it to the detail's
// layout.
QWidget* vacio() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("eligeProyecto"));
    auto* capa = new QVBoxLayout(w);
    capa->addStretch();
    auto* icono = new QLabel;
    icono->setPixmap(Simbolos::icono(QStringLiteral("sidebar.left")).pixmap(40, 40));
    icono->setAlignment(Qt::AlignCenter);
    auto* texto = new QLabel(QStringLiteral("Elige un proyecto"));
    texto->setFont(Apariencia::fuente(Apariencia::Texto::titulo3, QFont::Bold));
    texto->setAlignment(Qt::AlignCenter);
    capa->addWidget(icono);
    capa->addWidget(texto);
    capa->addStretch();
    return w;
}
} // namespace

Principal::Principal(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("principal"));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    divisor_ = new QSplitter(Qt::Horizontal);
    divisor_->setObjectName(QStringLiteral("divisor"));
    divisor_->setChildrenCollapsible(false);
    capa->addWidget(divisor_);

    auto* barra = new BarraLateral(store_);
    barra->setMinimumWidth(kBarraMin);
    // The order of insertion fixes the indexes used throughout: 0 is the sidebar, 1 the detail and
    // 2 the inspector.
    divisor_->addWidget(barra);

    columnaDetalle_ = new QWidget;
    columnaDetalle_->setObjectName(QStringLiteral("columnaDetalle"));
    capaDetalle_ = new QVBoxLayout(columnaDetalle_);
    capaDetalle_->setContentsMargins(0, 0, 0, 0);
    capaDetalle_->setSpacing(0);
    secciones_ = new MenuSecciones(store_);
    nueva_ = new QPushButton(Simbolos::icono(QStringLiteral("plus")), QStringLiteral("Nueva publicación"));
    nueva_->setObjectName(QStringLiteral("nuevaPublicacionBoton"));
    nueva_->setAccessibleName(QStringLiteral("Nueva publicación"));
    nueva_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    nueva_->setToolTip(QStringLiteral("Nueva publicación (Ctrl+N)"));
    connect(nueva_, &QPushButton::clicked, this,
            [this] { store_.nuevaPublicacion(EstadoPub::idea, std::nullopt); });
    auto* herramientas = new BarraHerramientas(secciones_, nueva_);
    ranura_ = herramientas->ranura();
    capaDetalle_->addWidget(herramientas);
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    capaDetalle_->addWidget(linea);
    divisor_->addWidget(columnaDetalle_);
    // In the smallest window, sidebar and inspector give up their ideal widths down to their minimums
    // before the detail gets narrower than what is left then; below that its screens scroll.
    columnaDetalle_->setMinimumWidth(kAnchoMinimo - kBarraMin - kInspectorMin - 2 * divisor_->handleWidth());

    columnaInspector_ = new QWidget;
    columnaInspector_->setObjectName(QStringLiteral("columnaInspector"));
    columnaInspector_->setMinimumWidth(kInspectorMin);
    columnaInspector_->setMaximumWidth(kInspectorMax);
    auto* capaInsp = new QVBoxLayout(columnaInspector_);
    capaInsp->setContentsMargins(0, 0, 0, 0);
    divisor_->addWidget(columnaInspector_);
    // Overrides setChildrenCollapsible(false) for the inspector alone, so it is the one column
    // that can be dragged shut. The call takes an index, so the column must already be in the
    // splitter.
    divisor_->setCollapsible(2, true);
    // With these factors, width gained by enlarging the window goes to the detail.
    divisor_->setStretchFactor(0, 0);
    divisor_->setStretchFactor(1, 1);
    divisor_->setStretchFactor(2, 0);
    columnaInspector_->hide();
    connect(divisor_, &QSplitter::splitterMoved, this, [this] {
        // The user collapsed the inspector column: the selection goes with it.
        if (columnaInspector_->isVisible() && divisor_->sizes().value(2) == 0)
            store_.setSeleccion(std::nullopt);
    });
    divisor_->setSizes({kBarraIdeal, 1000, 0});

    // One callback serves all these signals because refrescar reads the whole state again and does
    // not need to know what changed.
    refresco_ = new Refresco(this, [this] { refrescar(); });
    for (auto senal :
         {&Store::datosCambiados, &Store::proyectoIDCambiado, &Store::seleccionCambiada,
          &Store::pantallaCambiada, &Store::vistaCambiada, &Store::nuevaCambiada, &Store::hojaCambiada})
        connect(&store_, senal, refresco_, &Refresco::pedir);
    // The signals only announce later changes, so the first contents are built here.
    refrescar();
}

std::optional<Proyecto> Principal::proyectoActual(const Store& store) {
    // The leading :: picks the free function; without it this method would call itself.
    return ::proyectoActual(store);
}

// The store holds only the selected card's id. An id that matches no card, such as that of a
// deleted one, gives nothing, just like having no selection.
std::optional<Publicacion> Principal::seleccionada(const Store& store) {
    if (!store.seleccion())
        return std::nullopt;
    for (const Publicacion& p : store.datos().publicaciones)
        if (p.id == *store.seleccion())
            return p;
    return std::nullopt;
}

QString Principal::titulo(const Store& store) {
    const auto p = proyectoActual(store);
    return p ? p->nombre : QStringLiteral("Pelmaro Social");
}

// A missing project outranks the screen: with the ideas screen set and no project, the result is
// still the empty page.
Principal::Detalle Principal::detalle(const Store& store) {
    if (!proyectoActual(store))
        return Detalle::vacio;
    switch (store.pantalla()) {
    case Pantalla::publicaciones:
        return store.vista() == VistaProyecto::tablero ? Detalle::tablero : Detalle::calendario;
    case Pantalla::ideas:
        return Detalle::ideas;
    case Pantalla::guia:
        return Detalle::guia;
    case Pantalla::auditorias:
        return Detalle::auditorias;
    }
    return Detalle::vacio;
}

// The selection can outlast a visit to another screen. The inspector is hidden there and comes
// back with the posts screen if the card still exists.
bool Principal::conInspector(const Store& store) {
    return store.pantalla() == Pantalla::publicaciones && seleccionada(store).has_value();
}

// mostrarHojas opens a sheet only when neither pointer is set, so at most one of the two is held.
QDialog* Principal::hojaAbierta() const {
    if (hojaNueva_)
        return hojaNueva_;
    return hoja_;
}

void Principal::refrescar() {
    const bool hayProyecto = proyectoActual(store_).has_value();
    const QString t = titulo(store_);
    if (window() && window()->windowTitle() != t)
        window()->setWindowTitle(t);
    emit tituloCambiado(t);
    secciones_->setEnabled(hayProyecto);
    // Hiding or disabling the button also turns off its Ctrl+N shortcut, so the shortcut works
    // only on the posts screen with a project open.
    nueva_->setVisible(store_.pantalla() == Pantalla::publicaciones);
    nueva_->setEnabled(hayProyecto);
    const Detalle d = detalle(store_);
    // The test on vista_ covers the first refresh, when mostrado_ might already equal d although
    // no screen has been built.
    if (d != mostrado_ || !vista_)
        mostrarDetalle(d);
    mostrarInspector();
    mostrarHojas();
}

void Principal::mostrarDetalle(Detalle d) {
    // Each screen starts afresh when the detail switches to it; the old one may be mid-event, so it goes
    // later.
    if (vista_) {
        // The old screen lives on until the event loop deletes it. Taking it out of the layout and
        // hiding it keeps it from sharing the space with its successor.
        capaDetalle_->removeWidget(vista_);
        vista_->hide();
        vista_->deleteLater();
    }
    switch (d) {
    case Detalle::vacio:
        vista_ = vacio();
        break;
    case Detalle::calendario:
        vista_ = new Calendario(store_);
        break;
    case Detalle::tablero:
        vista_ = new Tablero(store_);
        break;
    case Detalle::ideas: {
        auto* ideas = new Ideas(store_);
        // The conversation's menu sits in the toolbar's trailing slot and goes with the screen.
        ranura_->addWidget(ideas->botonMenu());
        vista_ = ideas;
        break;
    }
    case Detalle::guia:
        vista_ = new Guia(store_);
        break;
    case Detalle::auditorias:
        vista_ = new Auditorias(store_);
        break;
    }
    mostrado_ = d;
    // The stretch gives the screen all the height that the toolbar and the line leave.
    capaDetalle_->addWidget(vista_, 1);
    cederAncho();
}

void Principal::mostrarInspector() {
    const auto pub = conInspector(store_) ? seleccionada(store_) : std::nullopt;
    if (!pub) {
        if (columnaInspector_->isVisible())
            columnaInspector_->hide();
        // A panel that reappears starts afresh (no tab picked), like one for a newly selected card.
        if (inspector_) {
            inspector_->hide();
            inspector_->deleteLater();
            inspector_ = nullptr;
            inspectorDe_.clear();
        }
        return;
    }
    // Only the id is compared, so a change to the card's data keeps the panel, while selecting
    // another card replaces it.
    if (!inspector_ || inspectorDe_ != pub->id) {
        if (inspector_) {
            inspector_->hide();
            inspector_->deleteLater();
        }
        inspector_ = new Inspector(store_, *pub);
        inspectorDe_ = pub->id;
        columnaInspector_->layout()->addWidget(inspector_);
    }
    if (!columnaInspector_->isVisible()) {
        columnaInspector_->show();
        QList<int> s = divisor_->sizes();
        const int total = s.value(0) + s.value(1) + s.value(2);
        // The inspector takes its ideal width from the detail and the sidebar keeps its own. From
        // 230, 1000 and 0 the total is 1230, so the detail gets 1230 - 230 - 380 = 620.
        divisor_->setSizes({s.value(0), qMax(100, total - s.value(0) - kInspectorIdeal), kInspectorIdeal});
        cederAncho();
    }
}

void Principal::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    cederAncho();
}

// Before the calendar has to scroll sideways, the inspector and then the sidebar give up width down to
// their minimums. They do not take it back when the window grows: the detail does.
void Principal::cederAncho() {
    // The cast gives null for any other screen, and also before the first one exists, so a resize
    // then changes nothing.
    auto* calendario = qobject_cast<Calendario*>(vista_);
    QList<int> s = divisor_->sizes();
    if (!calendario || s.size() != 3)
        return;
    int falta = calendario->anchoNecesario() - s[1];
    if (falta <= 0)
        return;
    for (const auto& [columna, minimo] : {std::pair{2, kInspectorMin}, std::pair{0, kBarraMin}}) {
        // Each column gives at most what it has above its minimum. With widths 230, 620, 380 and a
        // calendar needing 700, 80 is lacking: the inspector gives 40, the sidebar 30, and the
        // last 10 stay lacking. A hidden inspector has width 0, and the lower bound makes it give
        // nothing.
        const int cede = qBound(0, s[columna] - minimo, falta);
        s[columna] -= cede;
        s[1] += cede;
        falta -= cede;
    }
    divisor_->setSizes(s);
}

void Principal::mostrarHojas() {
    // A sheet follows its store field: cleared or replaced elsewhere (a menu, another window), it closes.
    if (hojaNueva_ && (!store_.nueva() || store_.nueva()->id != hojaNueva_->borrador().id))
        hojaNueva_->reject();
    // Rejecting the dialog runs the finished handler below, which releases the pointer. The checks
    // that follow can then open the replacement in the same pass.
    if (hoja_ && store_.hoja() != hojaMostrada_)
        hoja_->reject();
    // A new post comes before the other sheets, and neither opens while one is showing. A request
    // that has to wait stays in the store until a later refresh.
    if (store_.nueva() && !hojaNueva_ && !hoja_) {
        auto* d = new NuevaPublicacion(store_, *store_.nueva(), this);
        d->setAttribute(Qt::WA_DeleteOnClose);
        // The id is kept for the handler: by the time the dialog finishes, the store may hold a
        // different draft, which must not be cleared. The same holds for h further down.
        const QString id = store_.nueva()->id;
        connect(d, &QDialog::finished, this, [this, id] {
            hojaNueva_ = nullptr;
            if (store_.nueva() && store_.nueva()->id == id)
                store_.setNueva(std::nullopt);
        });
        hojaNueva_ = d;
        // open returns at once and the dialog stays up, so the result is dealt with in the
        // finished handler, not after this line.
        d->open();
        return;
    }
    if (store_.hoja() && !hoja_ && !hojaNueva_) {
        const Store::Hoja h = *store_.hoja();
        // The command line is read each time a sheet opens, so it picks the starting tab for the
        // profile and team sheets every time, not just at launch.
        const QStringList argumentos = QCoreApplication::arguments();
        QDialog* d = nullptr;
        switch (h) {
        case Store::Hoja::perfil:
            d = new MiPerfil(store_, MiPerfil::pestanaInicial(argumentos), this);
            break;
        case Store::Hoja::equipo:
            d = new Equipo(store_, Equipo::pestanaInicial(argumentos), this);
            break;
        case Store::Hoja::nuevoProyecto:
            d = new NuevoProyecto(store_, this);
            break;
        }
        d->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog deletes itself on closing, so the handler must drop the pointer. Only then is
        // the store's field cleared, so the refresh this asks for finds no sheet open.
        connect(d, &QDialog::finished, this, [this, h] {
            hoja_ = nullptr;
            hojaMostrada_.reset();
            if (store_.hoja() == h)
                store_.setHoja(std::nullopt);
        });
        hoja_ = d;
        hojaMostrada_ = h;
        d->open();
    }
}
