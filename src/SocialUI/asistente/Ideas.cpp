/*
 * Runs the conversation screen: a scrolling column of messages above a text field that grows with
 * what is typed. Sending hands the text to the store, and the answer, the waiting state and any
 * failure come back as store signals; most of them end in refrescar, which brings the rows in line
 * with the store's messages. Rows are made in batches from the newest message back, and scrolling
 * near the top asks for a refresh that adds an older batch. The values saved at the end of one
 * refresh (cuenta_, pensaba_, primeraHecha_, hechas_) let the next one tell a new message from a
 * request for older ones and choose how to scroll.
 */
#include "Ideas.h"

#include "Etiquetas.h"
#include "FilaMensaje.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Store.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Rows added per batch; also the least number tried when the screen has no known first row.
constexpr int kLote = 30;
constexpr int kAnchoMensajes = 780, kAnchoCampo = 820;
constexpr int kLineasMax = 8;

// Empty both when no project is chosen and when the chosen id is not in the store's data;
// refrescar then falls back to a general wording.
std::optional<QString> nombreProyecto(const Store& store) {
    if (!store.proyectoID())
        return std::nullopt;
    for (const Proyecto& p : store.datos().proyectos)
        if (p.id == *store.proyectoID())
            return p.nombre;
    return std::nullopt;
}
} // namespace

const QStringList& Ideas::sugerencias() {
    static const QStringList s = {
        QStringLiteral("Necesitamos 3 ideas para la próxima semana"),
        QStringLiteral("Tengo esta idea: …  ¿cómo la llevamos a lo que funciona?"),
        QStringLiteral("¿Qué nos falta publicar según la guía?"),
    };
    return s;
}

Ideas::Ideas(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("ideas"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoIdeas"));
    auto* centro = new QHBoxLayout(contenido);
    centro->setContentsMargins(24, 24, 24, 24);
    auto* col = new QWidget;
    col->setMaximumWidth(kAnchoMensajes);
    columna_ = new QVBoxLayout(col);
    columna_->setContentsMargins(0, 0, 0, 0);
    columna_->setSpacing(18);
    // Empty stretches on both sides of the column centre it once it has reached its maximum width.
    centro->addStretch(0);
    centro->addWidget(col, 1);
    centro->addStretch(0);

    inicio_ = new QWidget;
    inicio_->setObjectName(QStringLiteral("inicioIdeas"));
    auto* capaInicio = new QVBoxLayout(inicio_);
    capaInicio->setContentsMargins(0, 0, 0, 10);
    capaInicio->setSpacing(12);
    capaInicio->addWidget(
        etiqueta(QStringLiteral("Ideas con Claude"), Apariencia::Texto::titulo2, QFont::Bold));
    auto* explica =
        etiqueta(QString(), Apariencia::Texto::cuerpo, QFont::Normal, Apariencia::Color::secundario);
    explica->setObjectName(QStringLiteral("explicaIdeas"));
    explica->setWordWrap(true);
    capaInicio->addWidget(explica);
    for (int i = 0; i < sugerencias().size(); ++i) {
        auto* b = new QPushButton(sugerencias()[i]);
        b->setObjectName(QStringLiteral("sugerencia%1").arg(i));
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
        const QString s = sugerencias()[i];
        // A suggestion only fills the field, so it can be completed before it is sent.
        connect(b, &QPushButton::clicked, this, [this, s] { setTexto(s); });
        capaInicio->addWidget(b);
    }
    // Fixed order of this column: the welcome block at index 0, message rows from index 1, then
    // the thinking row and the stretch. refrescar starts placing rows at 1, so the welcome block
    // must stay first even while hidden.
    columna_->addWidget(inicio_);

    pensandoFila_ = new QWidget;
    pensandoFila_->setObjectName(QStringLiteral("pensando"));
    auto* capaPensando = new QHBoxLayout(pensandoFila_);
    capaPensando->setContentsMargins(0, 0, 0, 0);
    capaPensando->setSpacing(8);
    capaPensando->addWidget(progreso(), 0, Qt::AlignVCenter);
    capaPensando->addWidget(etiqueta(QStringLiteral("Claude está pensando…"), Apariencia::Texto::cuerpo,
                                     QFont::Normal, Apariencia::Color::secundario),
                            0, Qt::AlignVCenter);
    capaPensando->addStretch(1);
    columna_->addWidget(pensandoFila_);
    columna_->addStretch(1);

    desplazable_ = nuevoDesplazable(QStringLiteral("desplazableIdeas"), Qt::Vertical, contenido);
    // Always shown so that the viewport does not get narrower when the content outgrows it, which
    // would wrap the messages again in the middle of a scroll.
    desplazable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A pending scroll is tried again each time the range changes, which is how it reaches rows
    // that were not laid out at first.
    connect(desplazable_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { aplicarBajada(); });
    connect(desplazable_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int valor) {
        // orden_ holds the ids of all the messages and hechas_ counts those with a row, so this
        // asks for more only while older messages are still without one.
        if (valor < 200 && hechas_ < orden_.size())
            refresco_->pedir();
    });
    capa->addWidget(desplazable_, 1);
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    capa->addWidget(linea);

    auto* entrada = new QWidget;
    entrada->setObjectName(QStringLiteral("entradaIdeas"));
    auto* filaEntrada = new QHBoxLayout(entrada);
    filaEntrada->setContentsMargins(14, 14, 14, 14);
    auto* caja = new QWidget;
    caja->setMaximumWidth(kAnchoCampo);
    auto* capaCaja = new QHBoxLayout(caja);
    capaCaja->setContentsMargins(0, 0, 0, 0);
    capaCaja->setSpacing(10);
    campo_ = new QPlainTextEdit;
    campo_->setObjectName(QStringLiteral("campoIdeas"));
    campo_->setPlaceholderText(QStringLiteral("Pide ideas o cuéntale una idea tuya para revisarla…"));
    campo_->setFrameShape(QFrame::NoFrame);
    Apariencia::seguirPaleta(campo_, QStringLiteral("hoja"), [c = campo_] {
        c->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; border-radius: 10px; padding: 10px; }")
                .arg(Apariencia::color(Apariencia::Color::primario, 0.05).name(QColor::HexArgb)));
    });
    campo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets eventFilter see the keys before the field turns Return into a new line.
    campo_->installEventFilter(this);
    connect(campo_, &QPlainTextEdit::textChanged, this, [this] {
        ajustarCampo();
        actualizarEnviar();
    });
    capaCaja->addWidget(campo_, 1, Qt::AlignBottom);
    enviar_ = new QToolButton;
    enviar_->setObjectName(QStringLiteral("enviarIdeas"));
    enviar_->setIcon(Simbolos::icono(QStringLiteral("arrow.up.circle.fill")));
    enviar_->setIconSize(QSize(22, 22));
    enviar_->setAutoRaise(true);
    enviar_->setToolTip(QStringLiteral("Enviar"));
    connect(enviar_, &QToolButton::clicked, this, &Ideas::enviar);
    capaCaja->addWidget(enviar_, 0, Qt::AlignBottom);
    filaEntrada->addStretch(0);
    filaEntrada->addWidget(caja, 1);
    filaEntrada->addStretch(0);
    capa->addWidget(entrada);
    // No text has changed yet, so the signal above has not set the field's height for its one
    // empty line.
    ajustarCampo();

    // Made without a parent because the window places it in its own toolbar. menu_ is a QPointer,
    // so it turns null if the toolbar's side destroys the button first, and both refrescar and the
    // destructor allow for that.
    menu_ = new QToolButton;
    menu_->setObjectName(QStringLiteral("menuIdeas"));
    menu_->setIcon(Simbolos::icono(QStringLiteral("ellipsis.circle")));
    menu_->setAutoRaise(true);
    menu_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menu_);
    auto* empezar = menu->addAction(QStringLiteral("Empezar de nuevo"));
    empezar->setObjectName(QStringLiteral("empezarDeNuevo"));
    connect(empezar, &QAction::triggered, this, [this] { store_.borrarConversacionIdeas(); });
    menu_->setMenu(menu);
    menu_->hide();

    // A request that failed gives its text back, unless something new has been typed since.
    connect(&store_, &Store::ideasSinRespuesta, this, [this](const QString& proyecto, const QString& texto) {
        // The project must match, or a failure in one project would put its text in the field of
        // another. The parameter hides the method texto(), hence the explicit this.
        if (store_.proyectoID() == proyecto && this->texto().trimmed().isEmpty())
            setTexto(texto);
    });

    refresco_ = new Refresco(this, [this] { refrescar(); });
    for (auto senal :
         {&Store::guiaCambiada, &Store::datosCambiados, &Store::proyectoIDCambiado, &Store::pensandoCambiado})
        connect(&store_, senal, refresco_, &Refresco::pedir);
    refrescar();
}

Ideas::~Ideas() {
    // The menu lives in the window's toolbar, outside this screen.
    delete menu_.data();
}

// Asks about the current project alone, so a wait in another project neither blocks the field here
// nor shows the thinking row.
bool Ideas::pensando() const {
    return store_.proyectoID() && store_.pensando().contains(*store_.proyectoID());
}

QString Ideas::texto() const {
    return campo_->toPlainText();
}

// Replaces what is in the field and leaves the cursor at the end, ready to go on typing. The
// change of text also updates the field's height and the send button.
void Ideas::setTexto(const QString& texto) {
    campo_->setPlainText(texto);
    campo_->moveCursor(QTextCursor::End);
}

// When a check stops the message, the text stays in the field; it is cleared only after the store
// has been given the request.
void Ideas::enviar() {
    const QString t = texto().trimmed();
    if (t.isEmpty())
        return;
    // One request per project at a time: a second one would share the thinking row and hide its wait.
    if (pensando())
        return;
    // The limit is in UTF-8 bytes, not characters: 10001 letters "ñ" take 20002 bytes and are
    // refused, while exactly 20000 bytes pass.
    if (t.toUtf8().size() > kMaximoBytes) {
        store_.setError(QStringLiteral("El mensaje es demasiado largo para Claude."));
        return;
    }
    store_.pedirIdeas(t);
    campo_->clear();
}

bool Ideas::eventFilter(QObject* objeto, QEvent* e) {
    if (objeto == campo_ && e->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(e);
        const bool intro = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
        // Return sends; Shift+Return breaks the line.
        if (intro && !(tecla->modifiers() & Qt::ShiftModifier)) {
            enviar();
            // The key is consumed even when enviar sends nothing, so Return never adds a line
            // break, whether the field is blank or an answer is awaited.
            return true;
        }
    }
    return QWidget::eventFilter(objeto, e);
}

void Ideas::ajustarCampo() {
    const QFontMetrics fm(campo_->font());
    int lineas = 0;
    // Counts lines as wrapped on screen, not paragraphs. A block that has not been laid out
    // reports no lines, so each counts as at least one.
    for (QTextBlock b = campo_->document()->begin(); b.isValid(); b = b.next())
        lineas += qMax(1, b.layout() ? b.layout()->lineCount() : 1);
    // Past the eighth line the field scrolls.
    campo_->setVerticalScrollBarPolicy(lineas > kLineasMax ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Clamped after the scroll bar was decided, since that needs the real count: 9 lines turn the
    // bar on and give the height of 8.
    lineas = qBound(1, lineas, kLineasMax);
    // The fixed 20 matches the style sheet's 10 pixels of padding above and below. With a line
    // spacing of 16 and a document margin of 4, three lines give 48 + 20 + 8 = 76.
    const int alto =
        lineas * fm.lineSpacing() + 20 + 2 * static_cast<int>(campo_->document()->documentMargin());
    if (campo_->height() != alto)
        campo_->setFixedHeight(alto);
}

// Repeats the blank and waiting checks of enviar, but not the size one, which is reported as an
// error on sending. It depends on both the text and the wait, so textChanged and refrescar both
// call it.
void Ideas::actualizarEnviar() {
    enviar_->setEnabled(!pensando() && !texto().trimmed().isEmpty());
}

void Ideas::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only the first showing jumps to the newest message; coming back to the screen later keeps
    // the reader's place.
    if (!mostrada_) {
        mostrada_ = true;
        if (!orden_.isEmpty())
            bajarA(filas_.value(orden_.last()));
    }
}

// Remembers one target at a time: a new one replaces a scroll still pending, and null cancels it.
void Ideas::bajarA(QWidget* destino) {
    // The content may not be laid out yet: the scroll is applied again as the range grows, until it fits.
    destino_ = destino;
    QMetaObject::invokeMethod(
        this, [this] { aplicarBajada(); }, Qt::QueuedConnection);
}

void Ideas::aplicarBajada() {
    if (!destino_)
        return;
    desplazable_->widget()->layout()->activate();
    auto* barra = desplazable_->verticalScrollBar();
    // In content coordinates. A row ending at 1500 in a 600 pixel viewport asks for 1500 - 600 +
    // 24 = 924, which leaves 24 pixels free below it.
    const int fondo = destino_->mapTo(desplazable_->widget(), QPoint(0, destino_->height())).y();
    const int valor = fondo - desplazable_->viewport()->height() + 24;
    barra->setValue(valor);
    // If the maximum is still 900, the bar stops there and the target is kept for the next range
    // change; once the maximum reaches 924 the scroll is complete and the target is forgotten, so
    // later growth does not move the reader.
    if (valor <= barra->maximum())
        destino_ = nullptr;
}

void Ideas::refrescar() {
    const QList<MensajeIdea> mensajes = store_.mensajesDelProyecto();
    const bool pensandoAhora = pensando();
    const auto nombre = nombreProyecto(store_);
    ponerTexto(
        inicio_->findChild<QLabel*>(QStringLiteral("explicaIdeas")),
        QStringLiteral("Claude conoce la guía de ") + nombre.value_or(QStringLiteral("este proyecto")) +
            QStringLiteral(" y lo que ya está en el tablero. Puedes pedirle ideas o traerle una tuya para "
                           "que te diga qué ajustar."));

    // Rows already made stay made; the first refresh makes the newest batch, reaching the top adds another.
    int n = static_cast<int>(mensajes.size());
    // n stands for "first row not found", as no message has that index.
    int desde = n;
    if (!primeraHecha_.isEmpty()) {
        for (int i = 0; i < n; ++i)
            if (mensajes[i].id == primeraHecha_) {
                desde = i;
                break;
            }
    }
    // Reached on the first refresh, or when the message that headed the rows is no longer in the
    // list. With 100 messages and no rows yet, it starts at 70. Otherwise the start stays on the
    // same message, so new arrivals add rows without dropping old ones.
    if (desde == n)
        desde = qMax(0, n - qMax(hechas_, kLote));
    // Adds a batch only when rows already exist, older messages remain and the number of messages
    // has not changed, so the arrival of a message is not taken for a request for older ones. With
    // rows from 70 on, the next batch starts at 40.
    const bool arriba = desplazable_->verticalScrollBar()->value() < 200 && desde > 0 && cuenta_ >= 0 &&
                        hechas_ > 0 && n == cuenta_;
    // Has to be measured before any row is added; the correction at the end depends on the
    // difference.
    const int alturaAntes = desplazable_->widget()->sizeHint().height();
    if (arriba)
        desde = qMax(0, desde - kLote);

    QHash<QString, FilaMensaje*> filas;
    QList<QString> orden;
    int posicion = 1; // after the welcome block
    for (int i = desde; i < n; ++i) {
        const MensajeIdea& m = mensajes[i];
        FilaMensaje* f = filas_.take(m.id);
        // A row is made again only if its text or its ideas differ; any other change is passed to
        // the existing row by actualizar.
        if (f && (f->mensaje().texto != m.texto || f->mensaje().ideas != m.ideas)) {
            f->hide();
            f->deleteLater();
            f = nullptr;
        }
        if (f)
            f->actualizar(m);
        else
            f = new FilaMensaje(store_, m);
        filas.insert(m.id, f);
        if (columna_->indexOf(f) != posicion) {
            columna_->removeWidget(f);
            columna_->insertWidget(posicion, f);
        }
        // On a hidden screen the rows show with it, laid out once at its width; showing each one now would
        // lay it out at once at a size it never keeps.
        if (isVisible())
            f->show();
        ++posicion;
    }
    // What is left had no match among the messages now shown, for example after a change of
    // project or once the conversation has been cleared.
    for (FilaMensaje* f : std::as_const(filas_)) {
        f->hide();
        f->deleteLater();
    }
    filas_ = filas;
    for (const MensajeIdea& m : mensajes)
        orden << m.id;
    orden_ = orden;
    hechas_ = n - desde;
    // Kept as an id rather than an index, because an index would point to another message if the
    // list changed before it.
    primeraHecha_ = desde < n ? mensajes[desde].id : QString();

    inicio_->setVisible(mensajes.isEmpty());
    pensandoFila_->setVisible(pensandoAhora);
    if (menu_)
        menu_->setVisible(!mensajes.isEmpty());
    actualizarEnviar();

    if (arriba) {
        // Rows added above: keep what was on screen where it was.
        desplazable_->widget()->layout()->activate();
        // Both heights are size hints, so they can be compared: growing from 3000 to 4800 asks the
        // bar to go from 150 to 1950.
        const int crecio = desplazable_->widget()->sizeHint().height() - alturaAntes;
        desplazable_->verticalScrollBar()->setValue(desplazable_->verticalScrollBar()->value() + crecio);
    } else if (cuenta_ >= 0 && n != cuenta_) {
        // The thinking row comes after the messages, so it is the target while an answer is
        // awaited. The first refresh does not get here, as cuenta_ is still -1; showEvent does
        // that first scroll.
        bajarA(pensandoAhora ? pensandoFila_ : (orden_.isEmpty() ? nullptr : filas_.value(orden_.last())));
    } else if (pensandoAhora && !pensaba_) {
        // Only when the wait begins; otherwise each refresh during it would drag down someone
        // reading further up.
        bajarA(pensandoFila_);
    }
    // Saved last, since the choices above compare this refresh with the one before.
    cuenta_ = n;
    pensaba_ = pensandoAhora;
}
