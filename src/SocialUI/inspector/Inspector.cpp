/*
 * Builds the editing panel for one card and keeps it in step with the store. Edits go through
 * `cambiar`, which copies the current card, changes it and hands it to the store; the store's
 * signals return through `Refresco` to `refrescar`, which updates the title, data, tab names and
 * shown tab. Only one tab's widgets are current at a time: `mostrar` replaces them and `construir`
 * registers the callbacks that refresh them. A tab picked by hand takes precedence over the one
 * derived from the card's state.
 */
#include "Inspector.h"

#include "CampoLargo.h"
#include "Controles.h"
#include "Conversacion.h"
#include "DatosTarjeta.h"
#include "EnSitio.h"
#include "FilaEnlace.h"
#include "Laminas.h"
#include "ListaEnlaces.h"
#include "ListaTextos.h"
#include "Pendientes.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "RevisionTarjeta.h"
#include "Seccion.h"
#include "SocialUI/inspector/Segmentos.h"
#include "SocialUI/inspector/TextoCreciente.h"
#include "SocialUI/piezas/MenuPub.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Store.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

// The order here is the order of the segments: the selector's index is turned into a tab, and
// back, through this list.
QList<Inspector::Pestana> Inspector::pestanas() {
    return {Pestana::idea, Pestana::texto, Pestana::archivos, Pestana::comentarios};
}

QString Inspector::valor(Pestana p) {
    switch (p) {
    case Pestana::idea:
        return QStringLiteral("idea");
    case Pestana::texto:
        return QStringLiteral("texto");
    case Pestana::archivos:
        return QStringLiteral("archivos");
    case Pestana::comentarios:
        return QStringLiteral("comentarios");
    }
    return {};
}

// The inverse of `valor`, found by comparing with each tab's text. The match is exact, so
// different capitals or an empty text give no tab.
std::optional<Inspector::Pestana> Inspector::pestanaDesdeTexto(const QString& texto) {
    for (Pestana p : pestanas()) {
        if (valor(p) == texto) {
            return p;
        }
    }
    return std::nullopt;
}

Inspector::Inspector(Store& store, const Publicacion& pub, QWidget* parent)
    : QWidget(parent), store_(store), id_(pub.id), ultima_(pub) {
    setObjectName(QStringLiteral("inspector"));
    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    exterior->setSpacing(0);

    // What the toolbar carries: the card menu and the close button.
    auto* herramientas = new QWidget;
    herramientas->setObjectName(QStringLiteral("herramientasInspector"));
    auto* filaHerr = new QHBoxLayout(herramientas);
    filaHerr->setContentsMargins(12, 6, 12, 6);
    botonMenu_ = new QToolButton;
    botonMenu_->setObjectName(QStringLiteral("menuTarjeta"));
    botonMenu_->setAutoRaise(true);
    botonMenu_->setIcon(Simbolos::icono(QStringLiteral("ellipsis.circle")));
    cerrar_ = new QPushButton(Simbolos::icono(QStringLiteral("sidebar.right")), QStringLiteral("Cerrar"));
    cerrar_->setObjectName(QStringLiteral("cerrarInspector"));
    cerrar_->setFlat(true);
    cerrar_->setAutoDefault(false);
    cerrar_->setToolTip(QStringLiteral("Cerrar la tarjeta (Esc)"));
    // A shortcut of its own: the button's would click it only after its press animation.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // Closing only clears the store's selection; the panel does not hide or delete itself here.
    connect(escape, &QShortcut::activated, this, [this] { store_.setSeleccion(std::nullopt); });
    filaHerr->addStretch();
    filaHerr->addWidget(botonMenu_);
    filaHerr->addWidget(cerrar_);
    exterior->addWidget(herramientas);
    connect(botonMenu_, &QToolButton::clicked, this, [this] {
        MenuPub* m = nuevoMenu();
        // A new menu is built on each click, and this attribute frees it when it closes; without
        // it they would pile up as children of the panel.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(botonMenu_->mapToGlobal(QPoint(0, botonMenu_->height())));
    });
    connect(cerrar_, &QPushButton::clicked, this, [this] { store_.setSeleccion(std::nullopt); });

    auto* cuerpo = new QWidget;
    cuerpo->setObjectName(QStringLiteral("cuerpoInspector"));
    capa_ = new QVBoxLayout(cuerpo);
    capa_->setContentsMargins(16, 16, 16, 16);
    capa_->setSpacing(16);
    titulo_ = new TextoCreciente(1, 1000, TextoCreciente::Retorno::nada);
    titulo_->setObjectName(QStringLiteral("titulo"));
    titulo_->setPlaceholderText(QStringLiteral("Título"));
    titulo_->setFont(Apariencia::fuente(Apariencia::Texto::titulo2, QFont::Bold));
    titulo_->setLlano(true);
    titulo_->fijarTexto(pub.titulo);
    connect(titulo_, &TextoCreciente::editado, this,
            [this](const QString& t) { cambiar([&t](Publicacion& c) { c.titulo = t; }); });
    datos_ = new DatosTarjeta(
        store_,
        {[this] { return p(); }, [this](const Publicacion& c) { cambiar([&c](Publicacion& v) { v = c; }); }});
    QStringList nombres;
    for (Pestana t : pestanas()) {
        nombres << nombre(t);
    }
    selector_ = new Segmentos(nombres);
    selector_->setObjectName(QStringLiteral("pestanas"));
    selector_->setEstirar(true);
    connect(selector_, &Segmentos::elegido, this,
            [this](int i) { setPestanaVisible(pestanas().value(i, Pestana::idea)); });
    capa_->addWidget(titulo_);
    capa_->addWidget(datos_);
    capa_->addWidget(selector_);
    // The stretch takes the spare height below. `mostrar` inserts the tab's contents at index 3,
    // between the selector and this stretch, so adding a widget above means changing that index.
    capa_->addStretch();

    desplazable_ = new QScrollArea;
    desplazable_->setObjectName(QStringLiteral("desplazableInspector"));
    desplazable_->setWidgetResizable(true);
    desplazable_->setFrameShape(QFrame::NoFrame);
    desplazable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    desplazable_->setWidget(cuerpo);
    exterior->addWidget(desplazable_, 1);

    // Needs `capa_` and `selector_` in place, and has to come before the final `refrescar`, which
    // runs the callbacks that this first build registers.
    mostrar(pestanaVisible());
    refresco_ = new Refresco(this, [this] { refrescar(); });
    // Both signals ask the same `Refresco`, since a change in either can alter what the panel
    // shows.
    for (auto senal : {&Store::datosCambiados, &Store::pensandoCambiado}) {
        connect(&store_, senal, refresco_, &Refresco::pedir);
    }
    // A tab switch put off while the person worked in the tab happens once the focus leaves it.
    enfoque_ = connect(qApp, &QApplication::focusChanged, this, [this] {
        // A picked tab never waits for focus, so only a switch decided by the rule can be
        // outstanding here. The refresh checks the focus again before it rebuilds.
        if (!pestana_ && mostrada_ != pestanaVisible()) {
            refresco_->pedir();
        }
    });
    refrescar();
}

Inspector::~Inspector() {
    disconnect(enfoque_);
}

QString Inspector::nombre(Pestana pestana, const Publicacion& p, const Store& store) {
    switch (pestana) {
    case Pestana::idea:
        return QStringLiteral("Idea");
    case Pestana::texto:
        return QStringLiteral("Texto");
    case Pestana::archivos: {
        // Only unfinished items count: three items with one done read "Archivos · 2", and with all
        // done the number disappears.
        const auto n = std::count_if(p.pendientes.begin(), p.pendientes.end(),
                                     [](const Pendiente& x) { return !x.hecho; });
        return n == 0 ? QStringLiteral("Archivos") : QStringLiteral("Archivos · %1").arg(n);
    }
    case Pestana::comentarios: {
        const qsizetype n = store.comentarios(p.id).size();
        return n == 0 ? QStringLiteral("Notas") : QStringLiteral("Notas · %1").arg(n);
    }
    }
    return {};
}

Inspector::Pestana Inspector::pestanaPorRegla(const Publicacion& p, const Store& store) {
    // Checked before the state, so even a published card with one open change request starts on
    // its comments.
    if (store.cambiosAbiertos(p.id) > 0) {
        return Pestana::comentarios;
    }
    switch (p.estado) {
    case EstadoPub::idea:
        return Pestana::idea;
    case EstadoPub::grabado:
    case EstadoPub::editando:
        return Pestana::archivos;
    case EstadoPub::revision:
    case EstadoPub::aprobado:
    case EstadoPub::programado:
    case EstadoPub::publicado:
        return Pestana::texto;
    }
    // Reached only if the state holds a value outside the listed ones; the switch has no default,
    // which lets a compiler warn when a new state is not handled.
    return Pestana::idea;
}

QString Inspector::tituloLaminas(FormatoPub formato) {
    return formato == FormatoPub::reel || formato == FormatoPub::video ? QStringLiteral("Escenas")
                                                                       : QStringLiteral("Láminas");
}

bool Inspector::muestraPublicado(const Publicacion& p) {
    // A card that already has a published link keeps showing it even when its state is no longer
    // published; otherwise the address would be hidden from editing.
    return p.estado == EstadoPub::publicado || !p.enlacePublicado.isEmpty();
}

const Publicacion& Inspector::p() const {
    // The card is looked up by id on each call, because the store's list may have changed since
    // the last one. The fallback keeps the editors readable after the card is gone.
    const Publicacion* viva = porId(store_.datos().publicaciones, id_);
    return viva ? *viva : ultima_;
}

void Inspector::cambiar(const std::function<void(Publicacion&)>& cambio) {
    // Always the store's current card: a copy kept by a widget would undo what arrived since (a review).
    Publicacion c = p();
    cambio(c);
    store_.editar(c);
}

Inspector::Pestana Inspector::pestanaVisible() const {
    return pestana_ ? *pestana_ : pestanaPorRegla(p(), store_);
}

void Inspector::setPestanaVisible(Pestana pestana) {
    // From here on the rule no longer decides: nothing in this class clears the pick, so later
    // state changes leave the tab where the person put it.
    pestana_ = pestana;
    if (pestana != mostrada_) {
        mostrar(pestana);
    }
    // Set even when the tab was already shown, so the selector cannot stay on another segment.
    selector_->fijar(static_cast<int>(pestanas().indexOf(pestana)));
}

MenuPub* Inspector::nuevoMenu() {
    return new MenuPub(store_, p(), this);
}

bool Inspector::focoEnContenido() const {
    const QWidget* foco = QApplication::focusWidget();
    // False when no widget of the application has the focus, and also when the focus is in the
    // title or card data, which are outside the tab and survive a rebuild.
    return foco && contenido_ && contenido_->isAncestorOf(foco);
}

void Inspector::mostrar(Pestana pestana) {
    if (contenido_) {
        // Hidden at once so that it takes no room in the layout, and deleted later because the
        // switch may have been started by an event still being handled inside it.
        contenido_->hide();
        contenido_->deleteLater();
    }
    // These callbacks hold bare pointers to the old tab's widgets, so they must go before
    // `construir` adds the new ones; running one after the deletion would touch freed memory.
    refrescos_.clear();
    mostrada_ = pestana;
    contenido_ = construir(pestana);
    contenido_->setObjectName(QStringLiteral("pestana_") + valor(pestana));
    capa_->insertWidget(3, contenido_);
    selector_->fijar(static_cast<int>(pestanas().indexOf(pestana)));
}

// Creates the tab's widgets and, for each case, adds to `refrescos_` what is needed to update them
// in place. A new editor without its callback would keep showing the value it was built with.
QWidget* Inspector::construir(Pestana pestana) {
    auto* w = new QWidget;
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(16);
    const auto grupo = [](std::initializer_list<QWidget*> ws) {
        auto* g = new QWidget;
        auto* c = new QVBoxLayout(g);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        for (QWidget* x : ws) {
            c->addWidget(x);
        }
        return g;
    };
    // A snapshot for the initial values only. The callbacks below call `p()` again, since this
    // copy is gone by the time they run.
    const Publicacion pub = p();
    switch (pestana) {
    case Pestana::idea: {
        auto* pedido = new CampoLargo(campo(&Publicacion::pedido),
                                      QStringLiteral("La idea: qué se quiere decir y por qué"));
        pedido->setObjectName(QStringLiteral("pedido"));
        auto* revision = new RevisionTarjeta(store_, id_);
        capa->addWidget(new Seccion(QStringLiteral("Pedido"), QStringLiteral("lightbulb"), pedido));
        capa->addWidget(
            new Seccion(QStringLiteral("Revisión de Claude"), QStringLiteral("sparkles"), revision));
        refrescos_.push_back([pedido] { pedido->refrescar(); });
        refrescos_.push_back([revision] { revision->refrescar(); });
        break;
    }
    case Pestana::texto: {
        auto* texto = new CampoLargo(campo(&Publicacion::texto), QStringLiteral("Caption"));
        texto->setObjectName(QStringLiteral("caption"));
        auto* lineas =
            new ListaTextos(QStringLiteral("Primeras líneas (opciones)"), campo(&Publicacion::primerasLineas),
                            QStringLiteral("Otra opción de gancho"));
        lineas->setObjectName(QStringLiteral("primerasLineas"));
        auto* hashtags = new QLineEdit(pub.hashtags);
        hashtags->setObjectName(QStringLiteral("hashtags"));
        hashtags->setPlaceholderText(QStringLiteral("#hashtags"));
        // Bound by hand because a plain line edit takes no `Vinculo`. `textEdited` ignores text
        // set by code, so the refresh below does not write back to the store.
        connect(hashtags, &QLineEdit::textEdited, this,
                [this](const QString& t) { cambiar([&t](Publicacion& c) { c.hashtags = t; }); });
        auto* laminas = new Laminas(campo(&Publicacion::laminas));
        laminas->setObjectName(QStringLiteral("laminas"));
        auto* seccionLaminas =
            new Seccion(tituloLaminas(pub.formato), QStringLiteral("square.stack"), laminas);
        seccionLaminas->setObjectName(QStringLiteral("seccionLaminas"));
        capa->addWidget(new Seccion(QStringLiteral("Texto de la publicación"),
                                    QStringLiteral("text.alignleft"), grupo({texto, lineas, hashtags})));
        capa->addWidget(seccionLaminas);
        refrescos_.push_back([this, texto, lineas, hashtags, laminas, seccionLaminas] {
            texto->refrescar();
            lineas->refrescar();
            EnSitio::texto(hashtags, p().hashtags);
            laminas->refrescar();
            // The format can change while this tab is open, which turns "Láminas" into "Escenas"
            // or back without rebuilding the section.
            seccionLaminas->setTitulo(tituloLaminas(p().formato));
        });
        break;
    }
    case Pestana::archivos: {
        auto* diseno = new FilaEnlace(QStringLiteral("Diseño (Canva)"), campo(&Publicacion::enlaceDiseno));
        diseno->setObjectName(QStringLiteral("diseno"));
        auto* enlaces =
            new ListaEnlaces(QStringLiteral("Enlaces"), campo(&Publicacion::enlaces), QStringLiteral("link"));
        enlaces->setObjectName(QStringLiteral("enlaces"));
        auto* archivos = new ListaEnlaces(QStringLiteral("Archivos (Dropbox)"), campo(&Publicacion::archivos),
                                          QStringLiteral("doc"));
        archivos->setObjectName(QStringLiteral("archivos"));
        auto* publicado =
            new FilaEnlace(QStringLiteral("Publicación en la red"), campo(&Publicacion::enlacePublicado));
        publicado->setObjectName(QStringLiteral("publicado"));
        publicado->setVisible(muestraPublicado(pub));
        auto* pendientes = new Pendientes(campo(&Publicacion::pendientes));
        pendientes->setObjectName(QStringLiteral("pendientes"));
        capa->addWidget(new Seccion(QStringLiteral("Diseño, enlaces y archivos"), QStringLiteral("paperclip"),
                                    grupo({diseno, enlaces, archivos, publicado})));
        capa->addWidget(new Seccion(QStringLiteral("Pendientes"), QStringLiteral("checklist"), pendientes));
        refrescos_.push_back([this, diseno, enlaces, archivos, publicado, pendientes] {
            diseno->refrescar();
            enlaces->refrescar();
            archivos->refrescar();
            publicado->refrescar();
            const bool ver = muestraPublicado(p());
            // `isVisibleTo` tells whether the row would show inside its parent, even while the
            // panel itself is off screen. `isVisible` would then be false and not reflect the
            // row's own setting.
            if (publicado->isVisibleTo(publicado->parentWidget()) != ver) {
                publicado->setVisible(ver);
            }
            pendientes->refrescar();
        });
        break;
    }
    case Pestana::comentarios: {
        // Takes the store and the id rather than a field binding, since comments are looked up in
        // the store by card id and are not read from the card here.
        auto* conversacion = new Conversacion(store_, id_);
        capa->addWidget(conversacion);
        refrescos_.push_back([conversacion] { conversacion->refrescar(); });
        break;
    }
    }
    return w;
}

void Inspector::refrescar() {
    // Saved first, so that the last known card is still there if the store drops it later. Once it
    // has, `p()` returns `ultima_` itself and the panel keeps its last contents.
    ultima_ = p();
    const Publicacion& pub = ultima_;
    titulo_->fijarTexto(pub.titulo);
    datos_->refrescar();
    QStringList nombres;
    for (Pestana t : pestanas()) {
        // The names are rebuilt on each refresh because they carry counts, such as "Notas · 2",
        // that change with the comments and pending items.
        nombres << nombre(t, pub, store_);
    }
    selector_->setTextos(nombres);
    const Pestana visible = pestanaVisible();
    // The rule's switch waits while the person works in the shown tab: rebuilding it would take the editor
    // from under their fingers.
    if (visible != mostrada_ && (pestana_ || !focoEnContenido())) {
        // For example, with no pick, a card going from editing to review moves from files to text
        // here. If the focus is inside the files tab, the old tab stays and is merely refreshed
        // below.
        mostrar(visible);
    }
    // Runs after the possible switch, so the callbacks belong to the tab now shown and not to the
    // one just discarded.
    for (const auto& r : refrescos_) {
        r();
    }
}
