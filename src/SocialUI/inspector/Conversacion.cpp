/*
 * Shows the comment thread of one publication and turns what the user does in it into store calls.
 * The static rules work out names, badges and permissions from plain values, and the thread and
 * its rows both ask them. Data runs in a circle: enviar, aprobar and the row handlers change the
 * store, and refrescar reads the comments back and matches them to rows by position. Apart from
 * the constructor and the call it queues, nothing here calls refrescar, so a store change shows
 * once the owner of the widget runs it.
 */
#include "Conversacion.h"

#include "Controles.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/inspector/Insignia.h"
#include "SocialUI/inspector/Segmentos.h"
#include "SocialUI/inspector/TextoCreciente.h"
#include "SocialUI/piezas/Avatar.h"
#include "SocialUI/piezas/EtiquetaSeleccionable.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/Partir.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

// ---- Rules
// -------------------------------------------------------------------------------------------------

QString Conversacion::placeholder(Comentario::Tipo tipo) {
    return tipo == Comentario::Tipo::cambio ? QStringLiteral("¿Qué hay que cambiar?")
                                            : QStringLiteral("Escribe un comentario");
}

bool Conversacion::puedeEnviar(const QString& texto) {
    return Recorte::tieneTexto(texto);
}

std::optional<QString> Conversacion::aEnviar(const QString& texto) {
    // "  hola \n" is sent as "hola"; "\n\n" trims to nothing and gives no value, on which enviar
    // stops and leaves the field as it is.
    const QString t = texto.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional(t);
}

// Compares positions in the enum, so it depends on the order in which EstadoPub is declared:
// states before aprobado show the button, aprobado and those after it do not. Moving an enumerator
// changes the result.
bool Conversacion::muestraAprobar(EstadoPub estado) {
    return static_cast<int>(estado) < static_cast<int>(EstadoPub::aprobado);
}

// An absent or empty author ID gives the fixed name; an ID that the store cannot resolve gives
// "Alguien", so a row has a name even when its person is not loaded.
QString Conversacion::autor(const Comentario& c, const Store& store) {
    if (!c.autorID || c.autorID->isEmpty()) {
        return QStringLiteral("Claude");
    }
    const auto g = store.persona(c.autorID);
    return g ? g->nombre : QStringLiteral("Alguien");
}

std::optional<Conversacion::Marca> Conversacion::marca(const Comentario& c) {
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added type. A value outside the three ends at the last return and gets no badge.
    switch (c.tipo) {
    case Comentario::Tipo::comentario:
        return std::nullopt;
    case Comentario::Tipo::cambio:
        return c.resuelto ? Marca{QStringLiteral("Cambio hecho"), Apariencia::Color::verde, true}
                          : Marca{QStringLiteral("Cambio pedido"), Apariencia::Color::naranja, true};
    case Comentario::Tipo::aprobado:
        return Marca{QStringLiteral("Aprobó"), Apariencia::Color::verde, false};
    }
    return std::nullopt;
}

// The resuelto flag counts on change requests alone: a plain comment that carries it is not struck
// through.
bool Conversacion::tachado(const Comentario& c) {
    return c.tipo == Comentario::Tipo::cambio && c.resuelto;
}

// The title names what a click will do, the opposite of the badge: an entry marked "Cambio hecho"
// offers "Volver a abrir".
std::optional<QString> Conversacion::tituloResolver(const Comentario& c) {
    if (c.tipo != Comentario::Tipo::cambio) {
        return std::nullopt;
    }
    return c.resuelto ? QStringLiteral("Volver a abrir") : QStringLiteral("Marcar como hecho");
}

// The test for an empty ID is not redundant: if yo were empty too, an entry without an author
// would otherwise match and could be deleted.
bool Conversacion::puedeBorrar(const Comentario& c, const QString& yo) {
    return c.autorID && !c.autorID->isEmpty() && *c.autorID == yo;
}

// ---- Thread
// ------------------------------------------------------------------------------------------------

Conversacion::Conversacion(Store& store, const QString& publicacion, QWidget* parent)
    : QWidget(parent), store_(store), id_(publicacion) {
    setObjectName(QStringLiteral("conversacion"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);
    // The rows have a layout of their own, so that refrescar can append at its end and the
    // composer still stays below them.
    capaFilas_ = new QVBoxLayout;
    capaFilas_->setContentsMargins(0, 0, 0, 0);
    capaFilas_->setSpacing(10);
    capa->addLayout(capaFilas_);

    auto* composer = new QVBoxLayout;
    composer->setSpacing(6);
    tipo_ = new Segmentos({QStringLiteral("Comentario"), QStringLiteral("Pedir un cambio")});
    tipo_->setObjectName(QStringLiteral("tipoComentario"));
    tipo_->fijar(0);
    campo_ = new TextoCreciente(1, 6, TextoCreciente::Retorno::envia);
    campo_->setObjectName(QStringLiteral("textoComentario"));
    campo_->setPlaceholderText(placeholder(tipoActual_));
    auto* botones = new QHBoxLayout;
    enviar_ = new QPushButton(QStringLiteral("Enviar"));
    enviar_->setObjectName(QStringLiteral("enviarComentario"));
    // In a dialog, push buttons are auto-default and Return may press them; turned off so that
    // Return in another field does not send or approve.
    enviar_->setAutoDefault(false);
    enviar_->setEnabled(false);
    aprobar_ = new QPushButton(QStringLiteral("Aprobar"));
    aprobar_->setObjectName(QStringLiteral("aprobar"));
    aprobar_->setAutoDefault(false);
    darRol(aprobar_, RolBoton::prominente,
           {.color = Apariencia::Color::verde, .simbolo = QStringLiteral("checkmark.seal.fill")});
    botones->addWidget(enviar_);
    botones->addStretch();
    botones->addWidget(aprobar_);
    composer->addWidget(tipo_, 0, Qt::AlignLeft);
    composer->addWidget(campo_);
    composer->addLayout(botones);
    capa->addLayout(composer);

    connect(tipo_, &Segmentos::elegido, this, [this](int i) {
        // Index 1 is the second label given to Segmentos above; the two must change together.
        tipoActual_ = i == 1 ? Comentario::Tipo::cambio : Comentario::Tipo::comentario;
        campo_->setPlaceholderText(placeholder(tipoActual_));
    });
    connect(campo_, &TextoCreciente::editado, this,
            [this](const QString& t) { enviar_->setEnabled(puedeEnviar(t)); });
    connect(campo_, &TextoCreciente::enviado, this, &Conversacion::enviar);
    connect(enviar_, &QPushButton::clicked, this, &Conversacion::enviar);
    connect(aprobar_, &QPushButton::clicked, this, &Conversacion::aprobar);
    // A long thread shows its first rows with the panel and the rest on the next turn of the event loop, so
    // that opening a card does not wait for hundreds of rows.
    refrescar();
    // With 60 comments, the call above builds 25 rows and this one adds the other 35. Having this
    // as context drops the queued call if the widget is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            limite_ = std::numeric_limits<qsizetype>::max();
            refrescar();
        },
        Qt::QueuedConnection);
}

void Conversacion::enviar() {
    const auto texto = aEnviar(campo_->texto());
    // The field's enviado signal arrives here without passing the button, so a disabled button
    // does not stop it; this test is what keeps blank text out of the store.
    if (!texto) {
        return;
    }
    // The type is read here, before the reset below: a change request is sent as one, and the next
    // message starts again as a plain comment.
    store_.comentar(*texto, tipoActual_, id_);
    campo_->clear();
    tipoActual_ = Comentario::Tipo::comentario;
    tipo_->fijar(0);
    campo_->setPlaceholderText(placeholder(tipoActual_));
}

void Conversacion::aprobar() {
    // Refreshes are coalesced: a second click may land before the button goes away.
    const Publicacion* p = porId(store_.datos().publicaciones, id_);
    // Asks the store for the state instead of trusting that the button is visible; a publication
    // that is not there gives null and nothing happens.
    if (!p || !muestraAprobar(p->estado)) {
        return;
    }
    store_.comentar(QStringLiteral("Aprobado"), Comentario::Tipo::aprobado, id_);
    store_.mover(id_, EstadoPub::aprobado, std::nullopt);
}

// Row i shows comment i, whatever it showed before. If the second of five comments is deleted, the
// last row is removed and the second to fourth rows are filled with the entries that moved up.
void Conversacion::refrescar() {
    const QList<Comentario> lista = store_.comentarios(id_);
    while (filas_.size() > lista.size()) {
        FilaComentario* f = filas_.takeLast();
        // deleteLater waits for the event loop, so the row is hidden now to leave the layout at
        // once. The delay also keeps it alive if this refresh was reached from one of its own
        // signals.
        f->hide();
        f->deleteLater();
    }
    // Rows already built are kept up to date even beyond the limit. With 60 comments and no rows,
    // a limit of 25 gives 25; once the limit is lifted, the length of the list decides and gives
    // 60.
    const qsizetype hasta = std::min(lista.size(), std::max(limite_, filas_.size()));
    // Many new rows go into a block that joins the shown thread whole: rows added one by one to a shown
    // layout each cost a layout pass of everything.
    QWidget* bloque = nullptr;
    QVBoxLayout* capa = capaFilas_;
    // A single new row goes straight into the thread. Blocks and single rows are both added at the
    // end, so the order on screen stays that of filas_. The block repeats the thread's spacing so
    // that its rows do not stand out.
    if (hasta - filas_.size() > 1) {
        bloque = new QWidget;
        capa = new QVBoxLayout(bloque);
        capa->setContentsMargins(0, 0, 0, 0);
        capa->setSpacing(capaFilas_->spacing());
    }
    for (qsizetype i = 0; i < hasta; ++i) {
        if (i < filas_.size()) {
            filas_[i]->mostrar(lista[i]);
        } else {
            auto* f = new FilaComentario(store_, lista[i]);
            f->setObjectName(QStringLiteral("comentario%1").arg(i));
            capa->addWidget(f);
            filas_.append(f);
        }
    }
    if (bloque) {
        capaFilas_->addWidget(bloque);
    }
    const Publicacion* p = porId(store_.datos().publicaciones, id_);
    const bool aprobable = p && muestraAprobar(p->estado);
    // isVisible would be false whenever the whole panel is hidden; isVisibleTo tells whether the
    // button itself is set to show. A missing publication hides it.
    if (aprobar_->isVisibleTo(this) != aprobable) {
        aprobar_->setVisible(aprobable);
    }
}

// ---- Row
// ---------------------------------------------------------------------------------------------------

Conversacion::FilaComentario::FilaComentario(Store& store, const Comentario& c, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    avatar_ = new Avatar(std::nullopt, 22);
    capa->addWidget(avatar_, 0, Qt::AlignTop);
    cuerpo_ = new QVBoxLayout;
    cuerpo_->setSpacing(2);
    cabecera_ = new QHBoxLayout;
    cabecera_->setSpacing(6);
    // A long name gives way (cut with an ellipsis) before the time and the badge do.
    autor_ = new LineaRecortada;
    autor_->setObjectName(QStringLiteral("autor"));
    autor_->setFont(Apariencia::fuente(Apariencia::Texto::caption, QFont::DemiBold));
    fecha_ = new QLabel;
    fecha_->setObjectName(QStringLiteral("fecha"));
    fecha_->setTextFormat(Qt::PlainText);
    fecha_->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(fecha_, Apariencia::Color::secundario);
    cabecera_->addWidget(autor_);
    cabecera_->addWidget(fecha_);
    cabecera_->addStretch();
    texto_ = new EtiquetaSeleccionable;
    texto_->setObjectName(QStringLiteral("texto"));
    texto_->setFont(Apariencia::fuente(Apariencia::Texto::cuerpo));
    cuerpo_->addLayout(cabecera_);
    cuerpo_->addWidget(texto_);
    capa->addLayout(cuerpo_, 1);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* m = menuContextual();
        // On entries that the user may not delete the menu has no actions, so it is dropped
        // without being opened.
        if (m->isEmpty()) {
            m->deleteLater();
            return;
        }
        // popup returns at once, so the menu has to delete itself when it closes; as a child of
        // the row, it also goes if the row goes first.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(mapToGlobal(pos));
    });
    // Has to come last: it fills the widgets made above and recognises the first fill by the
    // author line being still unset.
    mostrar(c);
}

void Conversacion::FilaComentario::mostrar(const Comentario& c) {
    const bool primera = autor_->text().isNull();
    // The name is compared apart from the entry because renaming a person changes what the row
    // shows without changing the comment.
    if (!primera && c == c_ && autor_->completo() == autor(c, store_)) {
        return;
    }
    const Comentario antes = c_;
    c_ = c;
    const auto gente = c.autorID ? store_.persona(c.autorID) : std::nullopt;
    if (primera || avatar_->gente() != gente) {
        avatar_->setGente(gente);
    }
    // Each change of a label lays the row out again: only what differs is set.
    const auto poner = [](QLabel* l, const QString& t) {
        if (l->text() != t) {
            l->setText(t);
        }
    };
    autor_->fijar(autor(c, store_));
    poner(fecha_, FechasLegibles::relativa(c.creado, store_.reloj().ahora()));
    // The badge depends on these two fields alone. It is replaced and not edited because the forms
    // with and without capsule are built differently; the pointer is cleared since the new entry
    // may have no badge.
    if (primera || antes.tipo != c.tipo || antes.resuelto != c.resuelto) {
        if (insignia_) {
            insignia_->hide();
            insignia_->deleteLater();
            insignia_ = nullptr;
        }
        if (const auto m = marca(c)) {
            insignia_ = m->capsula ? new Insignia(m->texto, m->color, Apariencia::Texto::caption2, 5, 1)
                                   : Insignia::sinCapsula(m->texto, QStringLiteral("checkmark.seal.fill"),
                                                          m->color, Apariencia::Texto::caption2);
            insignia_->setObjectName(QStringLiteral("insignia"));
            // Position 2 comes after the author (0) and the time (1) and before the stretch, which
            // keeps the badge beside them.
            cabecera_->insertWidget(2, insignia_);
        }
    }
    // An approval is told by its badge; the text that aprobar stores with it is set below but
    // stays hidden.
    const bool conTexto = c.tipo != Comentario::Tipo::aprobado;
    if (texto_->isVisibleTo(this) != conTexto) {
        texto_->setVisible(conTexto);
    }
    poner(texto_, Partir::partible(c.texto));
    if (texto_->font().strikeOut() != tachado(c)) {
        QFont f = texto_->font();
        f.setStrikeOut(tachado(c));
        texto_->setFont(f);
    }
    const auto titulo = tituloResolver(c);
    // Made only for change requests: most entries of a long thread are plain comments.
    if (titulo && !resolver_) {
        crearResolver();
    }
    // Rows are reused for other entries, so a button made for a change request stays and is hidden
    // when the row comes to show something else.
    if (resolver_) {
        resolver_->setVisible(titulo.has_value());
        resolver_->setText(titulo.value_or(QString()));
    }
}

void Conversacion::FilaComentario::crearResolver() {
    resolver_ = new QPushButton;
    resolver_->setObjectName(QStringLiteral("resolver"));
    resolver_->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    darRol(resolver_, RolBoton::enlace);
    cuerpo_->addWidget(resolver_, 0, Qt::AlignLeft);
    connect(resolver_, &QPushButton::clicked, this, [this] {
        // Only while the entry is still as the button read: a second click after a coalesced refresh
        // would undo the first.
        const Comentario* vivo = porId(store_.datos().comentarios, c_.id);
        // The row shows an open request: the first click resolves it in the store while c_ still
        // says open, so a second click finds the two different and stops. A deleted entry gives
        // null.
        if (vivo && vivo->resuelto == c_.resuelto && vivo->tipo == Comentario::Tipo::cambio) {
            store_.resolver(*vivo);
        }
    });
}

QMenu* Conversacion::FilaComentario::menuContextual() {
    auto* m = new QMenu(this);
    m->setObjectName(QStringLiteral("menuComentario"));
    if (puedeBorrar(c_, store_.yo())) {
        QAction* borrar = m->addAction(QStringLiteral("Borrar comentario"));
        borrar->setObjectName(QStringLiteral("borrarComentario"));
        QPointer<Store> s(&store_);
        // The action keeps its own copy because a refresh may fill this row with another comment
        // while the menu is open; the QPointer makes it do nothing once the store is gone.
        const Comentario c = c_;
        connect(borrar, &QAction::triggered, m, [s, c] {
            if (s) {
                s->borrarComentario(c);
            }
        });
    }
    return m;
}
