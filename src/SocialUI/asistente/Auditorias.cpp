/*
 * Shows the current project's audits: a placeholder page while there are none, otherwise an index
 * column beside the detail of the chosen one. The store holds the data; its signals and each new
 * choice ask `refresco_` for a pass, and refrescar() then brings rows, highlight and detail in
 * line with the store's list and `elegida_`. Rows are kept by audit id from one pass to the next.
 * A new audit starts as a draft for the previous month, handed to a dialog that calls back with
 * the id to choose.
 */
#include "Auditorias.h"

#include "DetalleAuditoria.h"
#include "Etiquetas.h"
#include "NuevaAuditoria.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialCore/Identificador.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr int kIndice = 210;

// A row is one button over its whole area. It draws only its highlight: no style sheet, no bevel.
class FilaAuditoria : public QPushButton {
public:
    FilaAuditoria() { setFlat(true); }

protected:
    // The base class is not called, so the button paints no text or frame of its own; child labels
    // carry the text. The "elegida" property is unset on a new row, which reads as false, until
    // actualizarFila() sets it.
    void paintEvent(QPaintEvent*) override {
        if (!property("elegida").toBool())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Apariencia::color(Apariencia::Color::acento, 0.2));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The index column's faint background, painted rather than styled for the same reason.
class FondoTenue : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Apariencia::color(Apariencia::Color::primario, 0.03));
    }
};

// Returns a widget without a parent; the layout it is added to takes it over. The outer stretches
// keep the column vertically centred. An empty description or a null button is simply left out.
QWidget* marcador(const QString& titulo, const QString& descripcion, QWidget* boton, const QString& nombre) {
    auto* w = new QWidget;
    w->setObjectName(nombre);
    auto* capa = new QVBoxLayout(w);
    capa->addStretch(1);
    capa->setSpacing(10);
    capa->addWidget(simbolo(QStringLiteral("chart.bar.doc.horizontal"), 40, Apariencia::Color::secundario), 0,
                    Qt::AlignHCenter);
    auto* t = etiqueta(titulo, Apariencia::Texto::titulo2, QFont::Bold);
    t->setAlignment(Qt::AlignHCenter);
    capa->addWidget(t, 0, Qt::AlignHCenter);
    if (!descripcion.isEmpty()) {
        auto* d =
            etiqueta(descripcion, Apariencia::Texto::cuerpo, QFont::Normal, Apariencia::Color::secundario);
        d->setObjectName(QStringLiteral("descripcion"));
        d->setWordWrap(true);
        d->setAlignment(Qt::AlignHCenter);
        d->setMaximumWidth(420);
        // Centred by stretches, not by the layout's alignment: an aligned item is measured for one line
        // at the column's width and then laid out narrower, which cut the text to its first line.
        auto* centro = new QHBoxLayout;
        centro->addStretch(1);
        // The 1:100:1 stretches give the text nearly all the width until it reaches its maximum,
        // and the sides share what is left: with about 306 pixels it gets 300, with 820 it stops
        // at 420 and each side takes 200.
        centro->addWidget(d, 100);
        centro->addStretch(1);
        capa->addLayout(centro);
    }
    if (boton)
        capa->addWidget(boton, 0, Qt::AlignHCenter);
    capa->addStretch(1);
    return w;
}
} // namespace

// Both pages are built once and kept; refrescar() only switches between them. It is called at the
// end, when the widgets it fills exist, so the first content does not wait for a store signal.
Auditorias::Auditorias(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("auditorias"));
    paginas_ = new QStackedLayout(this);

    auto* nuevaVacia = new QPushButton(QStringLiteral("Nueva auditoría"));
    nuevaVacia->setObjectName(QStringLiteral("nuevaAuditoriaVacia"));
    nuevaVacia->setDefault(true);
    darRol(nuevaVacia, RolBoton::prominente);
    connect(nuevaVacia, &QPushButton::clicked, this, &Auditorias::nuevaAuditoria);
    vacio_ =
        marcador(QStringLiteral("Todavía no hay auditorías"),
                 QStringLiteral("Cada mes (o cuando quieran) junten las métricas y lo que notaron. Claude lo "
                                "compara con la guía, dice qué funcionó y propone cómo actualizarla."),
                 nuevaVacia, QStringLiteral("auditoriasVacia"));
    paginas_->addWidget(vacio_);

    principal_ = new QWidget;
    auto* fila = new QHBoxLayout(principal_);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    auto* indice = new FondoTenue;
    indice->setObjectName(QStringLiteral("indiceAuditorias"));
    indice->setFixedWidth(kIndice);
    auto* capaIndice = new QVBoxLayout(indice);
    capaIndice->setContentsMargins(0, 0, 0, 0);
    capaIndice->setSpacing(0);
    auto* filas = new QWidget;
    lista_ = new QVBoxLayout(filas);
    lista_->setContentsMargins(8, 8, 8, 8);
    lista_->setSpacing(2);
    // Stays last, because rows are inserted by index in front of it; it takes the spare height and
    // keeps them at the top.
    lista_->addStretch(1);
    capaIndice->addWidget(nuevoDesplazable(QStringLiteral("listaAuditorias"), Qt::Vertical, filas), 1);
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    capaIndice->addWidget(linea);
    auto* nueva = new QPushButton(QStringLiteral("Nueva auditoría"));
    nueva->setObjectName(QStringLiteral("nuevaAuditoria"));
    darRol(nueva, RolBoton::sinBorde, {.simbolo = QStringLiteral("plus")});
    connect(nueva, &QPushButton::clicked, this, &Auditorias::nuevaAuditoria);
    capaIndice->addWidget(nueva, 0, Qt::AlignLeft);
    fila->addWidget(indice);
    auto* divisor = new QFrame;
    divisor->setFrameShape(QFrame::VLine);
    divisor->setFrameShadow(QFrame::Sunken);
    fila->addWidget(divisor);
    auto* detalle = new QWidget;
    zonaDetalle_ = new QStackedLayout(detalle);
    sinElegir_ =
        marcador(QStringLiteral("Elige una auditoría"), QString(), nullptr, QStringLiteral("sinElegir"));
    zonaDetalle_->addWidget(sinElegir_);
    fila->addWidget(detalle, 1);
    paginas_->addWidget(principal_);

    refresco_ = new Refresco(this, [this] { refrescar(); });
    for (auto senal : {&Store::guiaCambiada, &Store::proyectoIDCambiado, &Store::datosCambiados})
        connect(&store_, senal, refresco_, &Refresco::pedir);
    refrescar();
}

QString Auditorias::tituloDe(const QDate& desde) {
    // "Noviembre de 2026": the joining word stays lower-case, as in any Spanish heading.
    return FechasLegibles::mesAnioTitulo(desde);
}

// The draft covers the whole calendar month before `ahora`, in local time. On 15 January 2026 it
// runs from 1 to 31 December 2025 and takes its title from December. Both ends are stored as local
// midnight of their day.
Auditoria Auditorias::borrador(const QString& proyecto, const QString& yo, const QDateTime& ahora) {
    const QDate hoy = ahora.toLocalTime().date();
    // Counting from the first of the month avoids differing month lengths: one month back is again
    // a first, and one day back is the last day of the previous month, be it the 28th or the 31st.
    const QDate inicioMes(hoy.year(), hoy.month(), 1);
    const QDate desde = inicioMes.addMonths(-1);
    const QDate hasta = inicioMes.addDays(-1);
    Auditoria a;
    a.id = Identificador::nuevo();
    a.proyectoID = proyecto;
    a.titulo = tituloDe(desde);
    a.desde = QDateTime(desde, QTime(0, 0));
    a.hasta = QDateTime(hasta, QTime(0, 0));
    a.estado = Auditoria::Estado::borrador;
    a.autorID = yo;
    a.creada = ahora;
    return a;
}

// The second line of a row. Only a finished audit shows a date, that of its creation; the other
// states show their name.
QString Auditorias::marca(const Auditoria& a) {
    switch (a.estado) {
    case Auditoria::Estado::borrador:
        return QStringLiteral("Borrador");
    case Auditoria::Estado::analizando:
        return QStringLiteral("Analizando…");
    case Auditoria::Estado::lista:
        return FechasLegibles::diaMesCortoAnio(a.creada.toLocalTime().date());
    case Auditoria::Estado::error:
        return QStringLiteral("No se pudo analizar");
    }
    // Reached only by a value outside the listed states. With no default case, a compiler can warn
    // when a state is added and not handled here.
    return {};
}

// Both buttons lead here. Without a project nothing opens, which also makes the dereference below
// valid, and while `hoja_` is set no second dialog appears. open() returns at once, so the dialog
// lives on the heap and deletes itself on closing.
void Auditorias::nuevaAuditoria() {
    if (!store_.proyectoID() || hoja_)
        return;
    auto* d = new NuevaAuditoria(
        store_, borrador(*store_.proyectoID(), store_.yo(), store_.reloj().ahora()),
        [this](const QString& id) { elegir(id); }, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    hoja_ = d;
    d->open();
}

// Only records the choice; highlight and detail change in the next refrescar(). An id that is not
// in the list then shows the "choose one" placeholder.
void Auditorias::elegir(const QString& id) {
    elegida_ = id;
    refresco_->pedir();
}

// Answers for the page on show, so it reflects the last refrescar() and not a later change in the
// store.
bool Auditorias::vacia() const {
    return paginas_->currentWidget() == vacio_;
}

// The caller only has to pop the menu up, since it deletes itself on closing. The action keeps the
// id and not the row, so it does not depend on the button still existing.
QMenu* Auditorias::menuFila(const QString& id) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* borrar = menu->addAction(QStringLiteral("Borrar"));
    borrar->setObjectName(QStringLiteral("borrarAuditoria"));
    connect(borrar, &QAction::triggered, this, [this, id] { store_.borrarAuditoria(id); });
    return menu;
}

// Chooses the first audit only if none was ever chosen. A choice whose audit has left the list is
// not replaced here.
void Auditorias::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!elegida_) {
        const QList<Auditoria> lista = store_.auditoriasDelProyecto();
        if (!lista.isEmpty())
            elegir(lista.first().id);
    }
}

// Finds the row's parts by object name, so the names set in refrescar() must stay equal to these.
void Auditorias::actualizarFila(QPushButton* b, const Auditoria& a) {
    ponerTexto(b->findChild<QLabel*>(QStringLiteral("tituloFila")),
               a.titulo.isEmpty() ? QStringLiteral("Sin título") : a.titulo);
    auto* marcaFila = b->findChild<QLabel*>(QStringLiteral("marcaFila"));
    ponerTexto(marcaFila, marca(a));
    Apariencia::colorearTexto(marcaFila, a.estado == Auditoria::Estado::error
                                             ? Apariencia::Color::rojo
                                             : Apariencia::Color::secundario);
    b->findChild<QWidget*>(QStringLiteral("progreso"))->setVisible(a.estado == Auditoria::Estado::analizando);
    const bool elegida = elegida_ == a.id;
    // Changing a dynamic property does not repaint the button, hence the explicit update(), made
    // only when the highlight really changes.
    if (b->property("elegida").toBool() != elegida) {
        b->setProperty("elegida", elegida);
        b->update();
    }
}

// With an empty list the rest still runs, and so clears the old rows and the detail behind the
// placeholder.
void Auditorias::refrescar() {
    const QList<Auditoria> lista = store_.auditoriasDelProyecto();
    paginas_->setCurrentWidget(lista.isEmpty() ? vacio_ : principal_);

    QHash<QString, QPushButton*> filas;
    for (int i = 0; i < lista.size(); ++i) {
        const Auditoria& a = lista[i];
        // Taking each reused row out of `filas_` leaves there just the rows whose audit is gone.
        // With rows A, B, C and a new list C, A: C moves to index 0, A is then already at 1, and B
        // is left over to be removed.
        QPushButton* b = filas_.take(a.id);
        if (!b) {
            b = new FilaAuditoria;
            b->setObjectName(QStringLiteral("fila_") + a.id);
            b->setMinimumHeight(44);
            auto* capa = new QVBoxLayout(b);
            capa->setContentsMargins(8, 5, 8, 5);
            capa->setSpacing(2);
            auto* t = lineaRecortada(QString(), Apariencia::Texto::cuerpo, QFont::Medium);
            t->setObjectName(QStringLiteral("tituloFila"));
            capa->addWidget(t);
            auto* linea = new QHBoxLayout;
            linea->setSpacing(6);
            linea->addWidget(progreso());
            auto* m = lineaRecortada(QString(), Apariencia::Texto::caption);
            m->setObjectName(QStringLiteral("marcaFila"));
            linea->addWidget(m, 1);
            capa->addLayout(linea);
            // Inside a button a label would take the button's text role and lose its own colour.
            for (QLabel* l : {t, m})
                l->setForegroundRole(QPalette::WindowText);
            // A copy for the lambdas, which outlive this pass; `a` refers into the local list.
            const QString id = a.id;
            connect(b, &QPushButton::clicked, this, [this, id] { elegir(id); });
            b->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(b, &QWidget::customContextMenuRequested, this,
                    [this, b, id](const QPoint& p) { menuFila(id)->popup(b->mapToGlobal(p)); });
        }
        actualizarFila(b, a);
        // A new row has index -1 and takes the same path; inserting it also gives it its parent.
        if (lista_->indexOf(b) != i) {
            lista_->removeWidget(b);
            lista_->insertWidget(i, b);
        }
        filas.insert(a.id, b);
    }
    for (QPushButton* b : std::as_const(filas_)) {
        // Deletion waits for the event loop; hiding frees the row's place in the column now.
        b->hide();
        b->deleteLater();
    }
    filas_ = filas;

    // The detail belongs to one audit: another audit gets a fresh one, the same audit is updated in place.
    const Auditoria* elegida = nullptr;
    // `elegida` points into `lista`, so it is valid only within this pass.
    for (const Auditoria& a : lista)
        if (elegida_ && a.id == *elegida_) {
            elegida = &a;
            break;
        }
    if (detalle_ && (!elegida || detalle_->auditoria().id != elegida->id)) {
        zonaDetalle_->removeWidget(detalle_);
        detalle_->hide();
        detalle_->deleteLater();
        detalle_ = nullptr;
    }
    if (elegida) {
        if (detalle_) {
            detalle_->setAuditoria(*elegida);
        } else {
            detalle_ = new DetalleAuditoria(store_, *elegida);
            zonaDetalle_->addWidget(detalle_);
        }
        zonaDetalle_->setCurrentWidget(detalle_);
    } else {
        zonaDetalle_->setCurrentWidget(sinElegir_);
    }
}
