/*
 * Shows whether the current project has a Claude key and lets those who administer it set, replace
 * or remove that key. leer() asks the server for the state and guardar() sends a change; both
 * store the answer in estado_ and end in refrescar(), which alone decides what is visible and
 * enabled. Answers arrive later, so lectura_ numbers the reads and the project's id is compared on
 * saving, to keep a late answer from showing under another project.
 */
#include "ClaudeDelProyecto.h"

#include "Caracteres.h"
#include "ConError.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Plain text is forced because QLabel would otherwise guess, and could render a text that looks
// like HTML. The label has no parent until a layout takes it.
QLabel* texto(const QString& t, Apariencia::Texto estilo, const QString& objeto) {
    auto* l = new QLabel(t);
    l->setObjectName(objeto);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Apariencia::fuente(estilo));
    return l;
}
} // namespace

ClaudeDelProyecto::ClaudeDelProyecto(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("claudeDelProyecto"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);

    auto* titulo = new QHBoxLayout;
    auto* icono = new QLabel;
    icono->setPixmap(Simbolos::icono(QStringLiteral("sparkles")).pixmap(16, 16));
    titulo->addWidget(icono);
    titulo->addWidget(
        texto(QStringLiteral("Claude"), Apariencia::Texto::encabezado, QStringLiteral("tituloClaude")));
    titulo->addStretch();
    capa->addLayout(titulo);

    filaActivo_ = new QWidget;
    auto* fa = new QHBoxLayout(filaActivo_);
    fa->setContentsMargins(0, 0, 0, 0);
    activo_ = texto(QString(), Apariencia::Texto::callout, QStringLiteral("claveActiva"));
    fa->addWidget(activo_, 1);
    quitar_ = new QPushButton(QStringLiteral("Quitar clave"));
    quitar_->setObjectName(QStringLiteral("quitarClave"));
    // In a dialog, an auto-default button may be pressed by Return from another field, and this
    // one removes the key.
    quitar_->setAutoDefault(false);
    darRol(quitar_, RolBoton::destructivo);
    fa->addWidget(quitar_);
    capa->addWidget(filaActivo_);

    ayuda_ = texto(
        QStringLiteral("Para usar Ideas, Revisión de tarjetas y Auditorías, el equipo pone su propia clave "
                       "de Anthropic (") +
            consola() + QStringLiteral(" › API Keys). Lo que use este proyecto se cobra en esa cuenta."),
        Apariencia::Texto::callout, QStringLiteral("ayudaClave"));
    Apariencia::colorearTexto(ayuda_, Apariencia::Color::secundario);
    capa->addWidget(ayuda_);

    edicion_ = new QWidget;
    auto* ce = new QVBoxLayout(edicion_);
    ce->setContentsMargins(0, 0, 0, 0);
    ce->setSpacing(6);
    auto* fila = new QHBoxLayout;
    clave_ = new QLineEdit;
    clave_->setObjectName(QStringLiteral("clave"));
    clave_->setEchoMode(QLineEdit::Password);
    // Nothing typed here may reach the clipboard or an input method's history.
    clave_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    guardar_ = new QPushButton(QStringLiteral("Guardar"));
    guardar_->setObjectName(QStringLiteral("guardarClave"));
    guardar_->setAutoDefault(false);
    progreso_ = new QProgressBar;
    // An empty range makes the bar a busy indicator, as the call reports no progress.
    progreso_->setRange(0, 0);
    progreso_->setTextVisible(false);
    progreso_->setFixedWidth(40);
    fila->addWidget(clave_, 1);
    fila->addWidget(guardar_);
    fila->addWidget(progreso_);
    ce->addLayout(fila);
    auto* nota =
        texto(QStringLiteral("La clave se guarda en el servidor y nadie del equipo puede volver a verla."),
              Apariencia::Texto::caption, QStringLiteral("notaClave"));
    Apariencia::colorearTexto(nota, Apariencia::Color::secundario);
    ce->addWidget(nota);
    capa->addWidget(edicion_);

    pideselo_ = texto(QStringLiteral("Pídeselo a quien administra el proyecto."), Apariencia::Texto::caption,
                      QStringLiteral("pideselo"));
    Apariencia::colorearTexto(pideselo_, Apariencia::Color::secundario);
    capa->addWidget(pideselo_);

    connect(clave_, &QLineEdit::textChanged, this, &ClaudeDelProyecto::refrescar);
    // Return saves like the button, and only when the button may be pressed.
    connect(clave_, &QLineEdit::returnPressed, guardar_, &QPushButton::click);
    connect(guardar_, &QPushButton::clicked, this, [this] { guardar(false); });
    connect(quitar_, &QPushButton::clicked, this, [this] { guardar(true); });

    // A data change within the same project only repaints; the server is asked again only when the
    // project is no longer the one last read.
    refresco_ = new Refresco(this, [this] {
        if (store_.proyectoID() != leidoDe_)
            leer();
        refrescar();
    });
    connect(&store_, &Store::datosCambiados, refresco_, &Refresco::pedir);
    connect(&store_, &Store::proyectoIDCambiado, refresco_, &Refresco::pedir);
    // Must come after all the widgets are built: without a server, leer() calls refrescar() at
    // once, and that touches nearly all of them.
    leer();
    refrescar();
}

QString ClaudeDelProyecto::consola() {
    // QStringLiteral accepts only a literal, so the build must define this macro as a quoted
    // string; the same goes for the prefix below.
    return QStringLiteral(PELMARO_CONSOLA_MODELO);
}

QString ClaudeDelProyecto::prefijoClave() {
    return QStringLiteral(PELMARO_PREFIJO_CLAVE);
}

void ClaudeDelProyecto::leer() {
    leidoDe_ = store_.proyectoID();
    // Taken even when no request follows, so that an answer still on its way from an earlier read
    // is dropped.
    const quint64 numero = ++lectura_;
    Servidor* servidor = store_.servidor();
    if (!servidor || !store_.proyectoID()) {
        // Without a server the panel shows an active key with a demo ending; with a server but no
        // project it shows an inactive one.
        estado_ = Servidor::EstadoClaude{.activo = !servidor, .clave_fin = finDemo()};
        refrescar();
        return;
    }
    // Forgets the previous project's state before asking, so it is not shown while the answer is
    // pending. The callers repaint afterwards.
    estado_.reset();
    QCoro::connect(servidor->estadoClaude(*store_.proyectoID()), this,
                   [this, numero](std::optional<Servidor::EstadoClaude> e) {
                       // A read for a project left behind (or replaced by a newer read) is dropped.
                       if (numero != lectura_)
                           return;
                       estado_ = std::move(e);
                       refrescar();
                   });
}

// Saves the typed key, or removes the stored one when quitar is true; in that case no key is sent,
// whatever the field holds.
void ClaudeDelProyecto::guardar(bool quitar) {
    Servidor* servidor = store_.servidor();
    if (!servidor || !store_.proyectoID())
        return;
    // The repaint disables both buttons, so a second change cannot start before this one is
    // answered.
    trabajando_ = true;
    refrescar();
    // Copied now because the store may have moved to another project by the time the answer comes.
    const QString proyecto = *store_.proyectoID();
    std::optional<QString> clave;
    if (!quitar)
        clave = Recorte::recortar(clave_->text());
    // The key moves into the call: no other copy of it is kept here.
    auto llamada = servidor->configurarClaude(proyecto, std::move(clave), quitar, std::nullopt);
    QCoro::connect(conError(std::move(llamada), &store_), this,
                   [this, proyecto](std::optional<Servidor::EstadoClaude> nuevo) {
                       // Cleared whatever the outcome, or the buttons would stay disabled after a
                       // failure.
                       trabajando_ = false;
                       // An answer for a project left behind changes nothing here.
                       if (nuevo && store_.proyectoID() == proyecto) {
                           estado_ = nuevo;
                           // Makes any read begun before this answer stale, so it cannot put the
                           // old state back.
                           ++lectura_;
                           // Emptied only on success; after a failure the typed key stays for
                           // another try.
                           clave_->clear();
                       }
                       refrescar();
                   });
}

// Works out everything from the store, estado_, trabajando_ and the field, so it may be called at
// any time and repeatedly.
void ClaudeDelProyecto::refrescar() {
    const bool administro = store_.administro();
    const bool activa = activo();
    filaActivo_->setVisible(activa);
    // Reads estado_ directly, so activo() must be true only while estado_ holds a value.
    if (activa)
        activo_->setText(QStringLiteral("Activo con la clave del equipo terminada en ••••") +
                         estado_->clave_fin + QStringLiteral("."));
    // The button sits inside filaActivo_, so it is seen only when there is a key and the person
    // administers the project.
    quitar_->setVisible(administro);
    quitar_->setEnabled(!trabajando_);
    ayuda_->setVisible(!activa);
    edicion_->setVisible(administro);
    clave_->setPlaceholderText(activa ? QStringLiteral("Cambiar por otra clave")
                                      : QStringLiteral("Clave de Anthropic (") + prefijoClave() +
                                            QStringLiteral("…)"));
    // Trimmed the same way as in guardar(), so the length checked is that of the text sent. Return
    // goes through this button's click(), which does nothing while it is disabled.
    guardar_->setEnabled(!trabajando_ && caracteres(Recorte::recortar(clave_->text())) >= 20);
    progreso_->setVisible(trabajando_);
    pideselo_->setVisible(!administro && !activa);
}
