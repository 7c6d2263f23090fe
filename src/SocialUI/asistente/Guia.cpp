/*
 * Shows a project's guide as a fixed side column of section buttons next to a scrolling column
 * that holds each section, either as a reading or as its editor. User actions do not touch the
 * widgets: editar, terminar and nuevaSeccion record what should be open, focused or scrolled to,
 * then ask refresco_ for a refresh. refrescar compares that state and the store's sections with
 * the widgets already made, reuses them by section id and discards the rest. The store's change
 * signals lead to the same refresh, so an open editor has to survive refreshes it did not ask for.
 */
#include "Guia.h"

#include "EditorSeccion.h"
#include "Etiquetas.h"
#include "LecturaSeccion.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// The side column's width and margin also set the room for the button titles in refrescar: 210 - 2
// * 16 = 178 pixels before a title is elided.
constexpr int kLado = 210, kMargenLado = 16;
constexpr int kMargen = 28, kEntre = 28, kAnchoMax = 760;

// Returned without a parent; the layout it is added to gives it one, and with it an owner.
QFrame* linea(QFrame::Shape forma) {
    auto* l = new QFrame;
    l->setFrameShape(forma);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

QWidget* estadoVacio() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("guiaVacia"));
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 40, 0, 0);
    capa->setSpacing(10);
    capa->addWidget(simbolo(QStringLiteral("book.closed"), 40, Apariencia::Color::secundario), 0,
                    Qt::AlignHCenter);
    auto* titulo = etiqueta(QStringLiteral("Todavía no hay guía"), Apariencia::Texto::titulo2, QFont::Bold);
    capa->addWidget(titulo, 0, Qt::AlignHCenter);
    auto* texto = etiqueta(
        QStringLiteral("Haz una auditoría para que Claude proponga la primera versión, o crea una sección."),
        Apariencia::Texto::cuerpo, QFont::Normal, Apariencia::Color::secundario);
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignHCenter);
    capa->addWidget(texto);
    return w;
}
} // namespace

Guia::Guia(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("guia"));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    auto* lado = new QWidget;
    lado->setObjectName(QStringLiteral("ladoGuia"));
    lado->setFixedWidth(kLado);
    // Without this the column would not paint the Window colour set in its palette below.
    lado->setAutoFillBackground(true);
    Apariencia::seguirPaleta(lado, QStringLiteral("fondo"), [lado] {
        QPalette pal = lado->palette();
        // From the application's window colour: the side's own is the tint of the palette before.
        const QColor base = QApplication::palette().color(QPalette::Window);
        const QColor tinte = Apariencia::color(Apariencia::Color::primario);
        // Mixes 97% of the window colour with 3% of the primary one, channel by channel: a white
        // window (1.0) and a black primary (0.0) give 0.97. The primary colour's alpha plays no
        // part.
        pal.setColor(QPalette::Window, QColor::fromRgbF(base.redF() * 0.97 + tinte.redF() * 0.03,
                                                        base.greenF() * 0.97 + tinte.greenF() * 0.03,
                                                        base.blueF() * 0.97 + tinte.blueF() * 0.03));
        lado->setPalette(pal);
    });
    // Titles that do not fit are cut off: the side column never scrolls and never stretches the window.
    lado->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto* capaLado = new QVBoxLayout(lado);
    capaLado->setContentsMargins(kMargenLado, kMargenLado, kMargenLado, kMargenLado);
    capaLado->setSpacing(2);
    capaLado->addWidget(etiqueta(QStringLiteral("Secciones"), Apariencia::Texto::caption, QFont::Normal,
                                 Apariencia::Color::secundario));
    capaLado->addSpacing(6);
    listaLateral_ = new QVBoxLayout;
    listaLateral_->setSpacing(2);
    capaLado->addLayout(listaLateral_);
    capaLado->addSpacing(6);
    capaLado->addWidget(linea(QFrame::HLine));
    capaLado->addSpacing(6);
    auto* nueva = new QPushButton(QStringLiteral("Nueva sección"));
    nueva->setObjectName(QStringLiteral("nuevaSeccion"));
    nueva->setStyleSheet(QStringLiteral("text-align: left;"));
    darRol(nueva, RolBoton::sinBorde, {.simbolo = QStringLiteral("plus")});
    connect(nueva, &QPushButton::clicked, this, &Guia::nuevaSeccion);
    capaLado->addWidget(nueva);
    capaLado->addStretch(1);
    auto* nota = etiqueta(
        QStringLiteral("Claude usa esta guía para proponer ideas, revisar tarjetas y hacer auditorías."),
        Apariencia::Texto::caption, QFont::Normal, Apariencia::Color::secundario);
    nota->setWordWrap(true);
    capaLado->addWidget(nota);
    capa->addWidget(lado);
    capa->addWidget(linea(QFrame::VLine));

    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoGuia"));
    auto* fila = new QHBoxLayout(contenido);
    fila->setContentsMargins(kMargen, kMargen, kMargen, kMargen);
    auto* col = new QWidget;
    // The column takes the width up to this limit and the empty stretch after it takes what is
    // left, so in a wide window the text stays on the left with lines of a readable length.
    col->setMaximumWidth(kAnchoMax);
    columna_ = new QVBoxLayout(col);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(kEntre);
    vacio_ = estadoVacio();
    // The empty state keeps index 0 of the column even while hidden, and the stretch stays last;
    // refrescar counts on this when it places section i at index i + 1.
    columna_->addWidget(vacio_);
    columna_->addStretch(1);
    fila->addWidget(col, 1);
    fila->addStretch(0);
    desplazable_ = nuevoDesplazable(QStringLiteral("desplazableGuia"), Qt::Vertical, contenido);
    capa->addWidget(desplazable_, 1);

    refresco_ = new Refresco(this, [this] { refrescar(); });
    for (auto senal : {&Store::guiaCambiada, &Store::datosCambiados, &Store::proyectoIDCambiado})
        connect(&store_, senal, refresco_, &Refresco::pedir);
    // The first fill is done directly, so the screen already has its sections when the constructor
    // returns.
    refrescar();
}

// Only records the wish; the refresh closes an editor open on another section and makes the new
// one. For the section already being edited the editor is kept and just gets the focus again.
void Guia::editar(const QString& seccion) {
    editando_ = seccion;
    enfocar_ = EditorSeccion::Foco::contenido;
    refresco_->pedir();
}

// Also the callback handed to each editor. The editor is still alive when this returns: the next
// refresh hides it and schedules its deletion, which lets the editor call this from its own code.
void Guia::terminar() {
    // The keyboard stays on the guide instead of passing to whatever control comes next.
    const QWidget* foco = QApplication::focusWidget();
    if (editor_ && foco && editor_->isAncestorOf(foco))
        desplazable_->setFocus(Qt::OtherFocusReason);
    editando_.reset();
    enfocar_.reset();
    refresco_->pedir();
}

void Guia::nuevaSeccion() {
    const auto nueva = store_.nuevaSeccion();
    if (!nueva)
        return;
    editando_ = nueva->id;
    // Scrolling has to wait, because the new section has no widget until the refresh has run.
    irPendiente_ = nueva->id;
    // A new section is named first.
    enfocar_ = EditorSeccion::Foco::titulo;
    refresco_->pedir();
}

// The editor goes first, as a section being edited has no reading after a refresh. Gives null for
// a section without a widget.
QWidget* Guia::item(const QString& seccion) const {
    if (editor_ && editorDe_ == seccion)
        return editor_;
    return lecturas_.value(seccion);
}

void Guia::irA(const QString& seccion) {
    QWidget* w = item(seccion);
    if (!w)
        return;
    // Applies any pending layout first; otherwise the position read below could be that of an
    // earlier arrangement.
    desplazable_->widget()->layout()->activate();
    // The scroll bar clamps the value: with 2000 pixels of content in a 600 pixel viewport, a
    // section at 1700 scrolls to 1400 and does not reach the top.
    desplazable_->verticalScrollBar()->setValue(w->mapTo(desplazable_->widget(), QPoint(0, 0)).y());
}

void Guia::refrescar() {
    const QList<SeccionGuia> secciones = store_.seccionesDelProyecto();

    // Side list: one button per section, reused by id.
    QHash<QString, QPushButton*> botones;
    // Deletes the layout items, not the buttons, which remain children of the side column and are
    // added again below in the store's order.
    while (listaLateral_->count() > 0)
        delete listaLateral_->takeAt(0);
    for (const SeccionGuia& s : secciones) {
        // Taking each reused button out of botones_ leaves there just those whose section is gone,
        // which the loop further down discards.
        QPushButton* b = botones_.take(s.id);
        if (!b) {
            b = new QPushButton;
            b->setObjectName(QStringLiteral("lateral_") + s.id);
            b->setFlat(true);
            b->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 0px;"));
            // A copy for the lambda, since s refers to a list that ends with this call.
            const QString id = s.id;
            connect(b, &QPushButton::clicked, this, [this, id] { irA(id); });
        }
        const QString corto = b->fontMetrics().elidedText(s.titulo, Qt::ElideRight, kLado - 2 * kMargenLado);
        // Compares the elided text, while the tooltip keeps the full title.
        if (b->text() != corto)
            b->setText(corto);
        b->setToolTip(s.titulo);
        listaLateral_->addWidget(b);
        botones.insert(s.id, b);
    }
    for (QPushButton* b : std::as_const(botones_)) {
        b->hide();
        b->deleteLater();
    }
    botones_ = botones;

    // Content: the open section as its editor, the others read. An editor whose section went away (not stored
    // yet, or deleted by someone) stays with what was typed until it is closed.
    if (editor_ && (!editando_ || editorDe_ != *editando_)) {
        editor_->hide();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    QList<QWidget*> orden;
    QHash<QString, LecturaSeccion*> lecturas;
    for (const SeccionGuia& s : secciones) {
        // False for every section while editando_ is empty.
        if (editando_ == s.id) {
            // An editor that is already open is not given the stored section again, so a refresh
            // caused by someone else's change does not overwrite what is being typed.
            if (!editor_) {
                editor_ = new EditorSeccion(store_, s, [this] { terminar(); });
                editorDe_ = s.id;
            }
            orden << editor_;
            continue;
        }
        // The section being edited skips this line, so its earlier reading stays in lecturas_ and
        // is discarded below; a new one is made when the editor closes.
        LecturaSeccion* l = lecturas_.take(s.id);
        if (l) {
            l->setSeccion(s);
        } else {
            const QString id = s.id;
            l = new LecturaSeccion(store_, s, [this, id] { editar(id); });
        }
        lecturas.insert(s.id, l);
        orden << l;
    }
    if (editor_ && !orden.contains(editor_))
        orden << editor_;
    for (LecturaSeccion* l : std::as_const(lecturas_)) {
        l->hide();
        l->deleteLater();
    }
    lecturas_ = lecturas;
    vacio_->setVisible(orden.isEmpty());
    for (int i = 0; i < orden.size(); ++i) {
        // Moves just the widgets that are out of place. When A, B, C becomes B, A, C, B goes from
        // index 2 to 1, which leaves A at 2 and C at 3 with nothing to do.
        if (columna_->indexOf(orden[i]) != i + 1) {
            columna_->removeWidget(orden[i]);
            columna_->insertWidget(i + 1, orden[i]);
        }
        orden[i]->show();
    }
    // The wish is emptied as it is used, so later refreshes do not pull the keyboard back to the
    // editor. Without an editor it is kept for a later refresh.
    if (editor_ && enfocar_)
        editor_->enfocar(*std::exchange(enfocar_, std::nullopt));
    if (irPendiente_) {
        const QString id = *irPendiente_;
        irPendiente_.reset();
        // Queued so that the scroll runs after this refresh has finished and the new widgets are
        // in the column.
        QMetaObject::invokeMethod(
            this, [this, id] { irA(id); }, Qt::QueuedConnection);
    }
}
