/*
 * Edits the person's notification flags, held in avisos_ as one map that is loaded and saved
 * whole. A click on a box goes to poner, which changes the map, redraws through refrescar and
 * hands the map to guardar; refrescar only copies state to the widgets and never changes a flag.
 * With a server, flags can change only after cargar has succeeded, so a save always starts from
 * the stored map. Without one the form still works, but changes stay in memory. Loads are numbered
 * and saves run one at a time, so late answers cannot undo newer state.
 */
#include "MisAvisos.h"

#include "ConError.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/store/Notificaciones.h"
#include "SocialUI/store/Store.h"

#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QLabel* nota(const QString& texto, const QString& objeto) {
    auto* l = new QLabel(texto);
    l->setObjectName(objeto);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(l, Apariencia::Color::secundario);
    return l;
}

// The layout comes back without a parent; the caller must add it to another layout, which takes
// ownership.
QHBoxLayout* sangrado(QWidget* w) {
    auto* fila = new QHBoxLayout;
    fila->addSpacing(18);
    fila->addWidget(w, 1);
    return fila;
}

// While the scroll bar is hidden its width stays free at the right of the content: when it appears (the
// e-mail kinds made the form taller than the tab) no row is rewrapped, so nothing moves under the pointer.
void reservarBarra(QScrollArea* area, QWidget* contenido) {
    QScrollBar* barra = area->verticalScrollBar();
    auto ajustar = [contenido, barra] {
        QMargins m = contenido->contentsMargins();
        // A range above zero means the bar is showing and takes its own width, so the margin goes
        // to 0. With a bar 14 px wide, the content loses 14 px on the right in both cases: as
        // margin while the bar is hidden, as the bar itself once it shows.
        m.setRight(barra->maximum() > barra->minimum() ? 0 : MisAvisos::anchoBarra());
        if (m != contenido->contentsMargins())
            contenido->setContentsMargins(m);
    };
    QObject::connect(barra, &QScrollBar::rangeChanged, contenido, ajustar);
    // rangeChanged reports only later changes, so the starting state is applied by hand.
    ajustar();
}

// The desktop's notification settings, when a known settings program is installed.
void abrirAjustes() {
    // Each entry is a program followed by its arguments, tried in this order. The first one found
    // on the path is started and the rest are skipped; if none is installed, nothing happens.
    const QList<QStringList> programas = {{"systemsettings", "kcm_notifications"},
                                          {"gnome-control-center", "notifications"},
                                          {"xfce4-notifyd-config"}};
    for (const QStringList& p : programas)
        if (!QStandardPaths::findExecutable(p.first()).isEmpty()) {
            QProcess::startDetached(p.first(), p.mid(1));
            return;
        }
}
} // namespace

// Each clave is the tail of two stored keys: "revision" gives "push_revision" and
// "correo_revision". Renaming one would leave the flags already saved under the old key unread,
// and the kind would fall back to its default.
const QList<MisAvisos::Tipo>& MisAvisos::tipos() {
    static const QList<Tipo> t = {
        {"asignaciones", "Me toca una tarjeta", "Te dejan como responsable"},
        {"revision", "Tarjeta para aprobar", "Llega a Revisión y tú apruebas"},
        {"comentarios", "Comentarios y cambios", "En tarjetas tuyas o que apruebas (también los de Claude)"},
        {"aprobadas", "Aprobaron mi tarjeta", "Ya se puede programar"}};
    return t;
}

int MisAvisos::anchoBarra() {
    // What a scroll area gives its vertical bar.
    return QScrollBar(Qt::Vertical).sizeHint().width();
}

MisAvisos::MisAvisos(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("misAvisos"));
    // The form scrolls when it is taller than the tab: squeezed, its rows would be cut and move.
    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    contenido_ = new QWidget;
    auto* capa = new QVBoxLayout(contenido_);
    capa->setContentsMargins(0, 0, 0, 0);
    desplazable_ = nuevoDesplazable(QStringLiteral("desplazableAvisos"), Qt::Vertical, contenido_);
    reservarBarra(desplazable_, contenido_);
    exterior->addWidget(desplazable_);
    // Back at the top, the height kept for rows that went away (see refrescar) is let go: nothing moves.
    connect(desplazable_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int valor) {
        if (valor == 0)
            contenido_->setMinimumHeight(0);
    });

    fallo_ = new QWidget;
    fallo_->setObjectName(QStringLiteral("falloAvisos"));
    auto* cfa = new QHBoxLayout(fallo_);
    cfa->setContentsMargins(0, 0, 0, 0);
    auto* textoFallo = new QLabel(QStringLiteral("No se pudieron cargar tus preferencias."));
    Apariencia::colorearTexto(textoFallo, Apariencia::Color::naranja);
    auto* reintentar = new QPushButton(QStringLiteral("Intentar de nuevo"));
    reintentar->setObjectName(QStringLiteral("reintentarAvisos"));
    reintentar->setAutoDefault(false);
    connect(reintentar, &QPushButton::clicked, this, &MisAvisos::cargar);
    cfa->addWidget(textoFallo, 1);
    cfa->addWidget(reintentar);
    capa->addWidget(fallo_);

    formulario_ = new QWidget;
    auto* cf = new QVBoxLayout(formulario_);
    cf->setContentsMargins(0, 0, 0, 0);
    auto interruptor = [this](const QString& texto, const QString& clave) {
        auto* c = new QCheckBox(texto);
        c->setObjectName(QStringLiteral("aviso_") + clave);
        // Uses clicked, not toggled: only the person's own action emits it, so the setChecked
        // calls in refrescar cannot loop back into poner and cause a save.
        connect(c, &QCheckBox::clicked, this, [this, clave](bool on) { poner(clave, on); });
        return c;
    };

    auto* seccionPush = new QGroupBox(QStringLiteral("Notificaciones"));
    auto* cp = new QVBoxLayout(seccionPush);
    push_ = interruptor(QStringLiteral("Notificaciones en este Mac y en el iPhone"), QStringLiteral("push"));
    cp->addWidget(push_);
    for (const Tipo& t : tipos()) {
        auto* c = interruptor(t.nombre, QStringLiteral("push_") + t.clave);
        // The detail as a second, smaller line under the kind's name.
        auto* detalle = nota(t.detalle, QStringLiteral("detalle_") + t.clave);
        // The left margin equals the box's indicator plus the gap before its label, so the detail
        // starts right under the name in any style.
        detalle->setContentsMargins(c->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                        c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                                    0, 0, 0);
        auto* fila = new QWidget;
        auto* cfila = new QVBoxLayout(fila);
        cfila->setContentsMargins(0, 0, 0, 0);
        cfila->setSpacing(0);
        cfila->addWidget(c);
        cfila->addWidget(detalle);
        cp->addLayout(sangrado(fila));
        pushTipos_.insert(t.clave, c);
        // The row holds both the box and its detail, so refrescar can hide the two together;
        // pushTipos_ keeps the box itself for its check mark.
        filasPush_.insert(t.clave, fila);
    }
    sinPush_ =
        nota(QStringLiteral("Esta copia de la app todavía no puede recibir notificaciones en el Mac. Tus "
                            "preferencias sí se guardan."),
             QStringLiteral("sinPush"));
    cp->addWidget(sinPush_);
    permitir_ = new QPushButton(QStringLiteral("Permitir notificaciones"));
    permitir_->setObjectName(QStringLiteral("permitirNotificaciones"));
    permitir_->setAutoDefault(false);
    cp->addWidget(permitir_, 0, Qt::AlignLeft);
    apagadas_ = new QWidget;
    apagadas_->setObjectName(QStringLiteral("notificacionesApagadas"));
    auto* cap = new QHBoxLayout(apagadas_);
    cap->setContentsMargins(0, 0, 0, 0);
    auto* textoApagadas =
        new QLabel(QStringLiteral("Las notificaciones están apagadas en Ajustes del Sistema."));
    textoApagadas->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(textoApagadas, Apariencia::Color::naranja);
    auto* abrir = new QPushButton(QStringLiteral("Abrir Ajustes"));
    abrir->setObjectName(QStringLiteral("abrirAjustes"));
    abrir->setAutoDefault(false);
    connect(abrir, &QPushButton::clicked, this, [] { abrirAjustes(); });
    cap->addWidget(textoApagadas, 1);
    cap->addWidget(abrir);
    cp->addWidget(apagadas_);
    cf->addWidget(seccionPush);

    auto* seccionCorreo = new QGroupBox(QStringLiteral("Correo"));
    auto* cc = new QVBoxLayout(seccionCorreo);
    correo_ = interruptor(QStringLiteral("También por correo"), QStringLiteral("correo"));
    cc->addWidget(correo_);
    for (const Tipo& t : tipos()) {
        auto* c = interruptor(t.nombre, QStringLiteral("correo_") + t.clave);
        cc->addLayout(sangrado(c));
        correoTipos_.insert(t.clave, c);
    }
    pieCorreo_ = nota(QString(), QStringLiteral("pieCorreo"));
    cc->addWidget(pieCorreo_);
    cf->addWidget(seccionCorreo);
    cf->addWidget(
        nota(QStringLiteral("Nunca te avisamos de lo que tú mismo hiciste."), QStringLiteral("notaAvisos")));
    capa->addWidget(formulario_);
    capa->addStretch();

    connect(permitir_, &QPushButton::clicked, this, [this] {
        QPointer<MisAvisos> vivo(this);
        // The widget pointer is passed as a parameter, not captured: the lambda object is gone
        // after this statement while the coroutine may still be suspended, and only parameters are
        // copied into its frame.
        QCoro::connect(hastaElFin([](QPointer<MisAvisos> vivo) -> QCoro::Task<> {
                           co_await Notificaciones::pedirPermiso();
                           // vivo is used after this await with no check of its own, so the wait
                           // has to stay inside tras, which is given the widget.
                           const auto permiso = co_await tras(vivo.data(), Notificaciones::permitidas());
                           vivo->permiso_ = permiso;
                           vivo->refrescar();
                       }(vivo)),
                       this, [] {});
    });

    refresco_ = new Refresco(this, [this] { refrescar(); });
    connect(&store_, &Store::datosCambiados, refresco_, &Refresco::pedir);
    // Last, because cargar calls refrescar straight away and that touches every widget built
    // above.
    cargar();
}

// A missing key is not an error: it takes the caller's default, which is not written to the map.
// With an empty map, refrescar shows push on and e-mail off.
bool MisAvisos::valor(const QString& clave, bool porDefecto) const {
    return avisos_.value(clave, porDefecto);
}

void MisAvisos::cargar() {
    // With a server, this disables the form until the answer arrives, so no flag can be changed on
    // a map about to be replaced.
    cargado_ = false;
    fallida_ = false;
    // If load 1 is still waiting when a retry makes carga_ 2, the answer to load 1 finds 1 != 2
    // and leaves without touching anything; only the newest load writes its result.
    const quint64 numero = ++carga_;
    refrescar();
    QPointer<MisAvisos> vivo(this);
    QCoro::connect(hastaElFin([](QPointer<MisAvisos> vivo, Servidor* servidor, QString yo,
                                 quint64 numero) -> QCoro::Task<> {
                       // Starts as an empty map, not as none: without a server nothing is read,
                       // and the load counts as successful with all flags at their defaults.
                       std::optional<Servidor::Avisos> leidos = Servidor::Avisos{};
                       if (servidor) {
                           try {
                               leidos = co_await servidor->avisos(yo);
                           } catch (...) {
                               // The read gives none on a failure; a cancelled one (sign-out) ends the same
                               // way.
                               leidos = std::nullopt;
                           }
                       }
                       const auto permiso = co_await tras(vivo.data(), Notificaciones::permitidas());
                       // An answer for an older load is dropped.
                       if (numero != vivo->carga_)
                           co_return;
                       // The permission is taken even when the read failed, as it does not depend
                       // on the server.
                       vivo->permiso_ = permiso;
                       if (leidos) {
                           vivo->avisos_ = *leidos;
                           vivo->cargado_ = true;
                       } else {
                           // avisos_ keeps its earlier map, but cargado_ stays false, so the form
                           // remains disabled and the row with the retry button appears.
                           vivo->fallida_ = true;
                       }
                       vivo->refrescar();
                   }(vivo, store_.servidor(), store_.yo(), numero)),
                   this, [] {});
}

void MisAvisos::poner(const QString& clave, bool valor) {
    // Saving sends the whole map. Before the load ends, that map could lack the stored flags and
    // would replace them.
    if (store_.servidor() && !cargado_)
        return;
    avisos_.insert(clave, valor);
    refrescar();
    guardar();
}

void MisAvisos::guardar() {
    if (!store_.servidor())
        return;
    // One save at a time, and the latest map after it: saves sent together could land out of order and
    // leave stored an older map than the screen shows.
    if (enviando_) {
        // Any number of changes during a save leads to one further save: after three quick clicks,
        // enviar sends the map once more with all three in it.
        otraVez_ = true;
        return;
    }
    enviando_ = true;
    QCoro::connect(hastaElFin(enviar()), this, [] {});
}

QCoro::Task<> MisAvisos::enviar() {
    // Store, server and user are read once, so every round of the loop saves to the same account
    // it started with.
    QPointer<Store> store = &store_;
    Servidor* servidor = store_.servidor();
    Servidor::Avisos mapa = avisos_;
    const QString yo = store_.yo();
    while (true) {
        co_await tras(this, conError(servidor->guardarAvisos(mapa, yo), store));
        if (!otraVez_)
            break;
        // Cleared before the map is copied, so a change made during the next save sets it again.
        // Nothing is awaited between the check of otraVez_ and the reset of enviando_, so no click
        // can fall between them and go unsaved.
        otraVez_ = false;
        mapa = avisos_;
    }
    enviando_ = false;
}

void MisAvisos::refrescar() {
    // Rows that go away while the form is scrolled down would pull what is on screen down with them (the
    // scroll range shrinks under the pointer): the form keeps its height until it is scrolled back up.
    if (desplazable_->verticalScrollBar()->value() > 0)
        contenido_->setMinimumHeight(contenido_->height());
    const bool conServidor = store_.servidor() != nullptr;
    fallo_->setVisible(fallida_);
    formulario_->setEnabled(!conServidor || cargado_);
    auto marcar = [](QCheckBox* c, bool on) {
        // Signals stay blocked while the box is redrawn, so the redraw is not announced as a
        // change.
        const QSignalBlocker b(c);
        c->setChecked(on);
    };
    const bool push = valor(QStringLiteral("push"), true);
    marcar(push_, push);
    for (const Tipo& t : tipos()) {
        // Turning push off hides the rows but keeps each kind's flag, so turning it on again
        // brings back the earlier choices.
        marcar(pushTipos_[t.clave], valor(QStringLiteral("push_") + t.clave, true));
        filasPush_[t.clave]->setVisible(push);
    }
    const bool correo = valor(QStringLiteral("correo"), false);
    marcar(correo_, correo);
    for (const Tipo& t : tipos()) {
        // The kinds default to on while e-mail itself defaults to off, so the first time it is
        // enabled all of them appear ticked.
        marcar(correoTipos_[t.clave], valor(QStringLiteral("correo_") + t.clave, true));
        correoTipos_[t.clave]->setVisible(correo);
    }
    const bool disponibles = Notificaciones::disponibles();
    sinPush_->setVisible(!disponibles);
    // permiso_ has three states. With no value, !permiso_ is true and the button to ask is shown;
    // a stored false makes !permiso_ false and shows the settings row instead; a stored true hides
    // both. An empty optional does not equal false, so the two never show together.
    permitir_->setVisible(disponibles && !permiso_);
    apagadas_->setVisible(disponibles && permiso_ == false);
    const auto yo = store_.yoMismo();
    // Until the store has a profile, a generic phrase stands in for the address, so the sentence
    // still reads whole.
    pieCorreo_->setText(QStringLiteral("Se manda a ") + (yo ? yo->correo : QStringLiteral("tu correo")) +
                        QStringLiteral("."));
}
