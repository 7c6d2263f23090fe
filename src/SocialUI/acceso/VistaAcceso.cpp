/*
 * Builds and drives the e-mail sign-in screen, a single widget whose mode decides which fields,
 * links and texts are shown. Typing, mode switches, messages and the busy flag all change member
 * state first and then call refrescar(), which pushes that state onto the widgets. continuar()
 * copies the state into the correr() coroutine, which talks to the backend and passes the
 * resulting profile to the store. The screen may be destroyed during those waits, so correr()
 * reaches it only through a guarded pointer. construir() must come first, because the other
 * methods use its widgets without checking them.
 */
#include "VistaAcceso.h"

#include "AccesoSocial.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialData/Cancelado.h"
#include "SocialData/FaltaCodigo.h"
#include "SocialData/Servidor.h"
#include "SocialData/Vida.h"
#include "SocialUI/piezas/Desplazable.h"
#include "SocialUI/piezas/IconoApp.h"
#include "SocialUI/piezas/Partir.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// Shared by the fields, the two messages and the main button, so their edges line up.
constexpr int anchoColumna = 320;

// Hints guide an input method but validate nothing: a code field can still receive letters or
// spaces, which is why digitos() filters the value later.
Qt::InputMethodHints pistas(VistaAcceso::TipoCampo tipo) {
    switch (tipo) {
    case VistaAcceso::TipoCampo::nombre:
        return Qt::ImhNoPredictiveText;
    case VistaAcceso::TipoCampo::correo:
        return Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    case VistaAcceso::TipoCampo::contrasena:
    case VistaAcceso::TipoCampo::contrasenaNueva:
        return Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    case VistaAcceso::TipoCampo::codigo:
        return Qt::ImhPreferNumbers | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    }
    return Qt::ImhNone;
}

// Plain text matters here: these labels show backend messages and the address as typed, and
// neither may be interpreted as markup.
QLabel* texto(const QString& nombreObjeto, const QFont& fuente, Apariencia::Color color) {
    auto* l = new QLabel;
    l->setObjectName(nombreObjeto);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    l->setFont(fuente);
    Apariencia::colorearTexto(l, color);
    return l;
}

} // namespace

// The order counts. ponerSocial() looks up the position of a link that construir() made, and
// enfocar() chooses by the visibility that refrescar() has just set.
VistaAcceso::VistaAcceso(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("vistaAcceso"));
    construir();
    ponerSocial(true);
    refrescar();
    enfocar();
}

// ---- Derived values ------------------------------------------------------------------------------------

QString VistaAcceso::normalizado(const QString& correo) {
    // Two indexes close in from both ends over spaces and tabs only; other white space stays. For
    // " A@B\t" they stop at 1 and 4, giving "a@b". With nothing but blanks, inicio reaches fin and
    // the result is empty.
    qsizetype inicio = 0, fin = correo.size();
    const auto blanco = [&](qsizetype i) { return correo.at(i) == u' ' || correo.at(i) == u'\t'; };
    while (inicio < fin && blanco(inicio))
        ++inicio;
    while (fin > inicio && blanco(fin - 1))
        --fin;
    return correo.mid(inicio, fin - inicio).toLower();
}

// Other characters are dropped rather than refused, so a code pasted as "123 456" still counts as
// six digits, while "12-34" gives four and keeps the button disabled.
QString VistaAcceso::digitos(const QString& codigo) {
    // ASCII only: the backend refuses other numerals ("½", "²", Arabic-Indic digits).
    QString d;
    for (const QChar c : codigo)
        if (c >= u'0' && c <= u'9')
            d += c;
    return d;
}

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is one here, though size() says two. The finder starts at position 0 and reports only the
// boundaries after it, so "ab" gives 2 and an empty text 0.
int VistaAcceso::caracteres(const QString& texto) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, texto);
    int n = 0;
    while (f.toNextBoundary() != -1)
        ++n;
    return n;
}

// The single rule for whether the current mode can be submitted: refrescar() enables the button
// with it and continuar() tests it again. The address only needs an "@" here. The six-character
// minimum applies to signing in as well as to new passwords.
bool VistaAcceso::listo() const {
    const bool correo = correo_.contains(u'@');
    const bool contrasena = caracteres(contrasena_) >= 6;
    const bool codigo = digitos(codigo_).size() == 6;
    switch (modo_) {
    case Modo::entrar:
        return correo && contrasena;
    case Modo::crear:
        return Recorte::tieneTexto(nombre_) && correo && contrasena;
    case Modo::codigo:
        return codigo;
    case Modo::olvide:
        return correo;
    case Modo::restablecer:
        return codigo && contrasena;
    }
    return false;
}

// Shows the address as typed, whereas the requests carry the form that normalizado() returns.
QString VistaAcceso::subtitulo() const {
    switch (modo_) {
    case Modo::entrar:
        return QStringLiteral(
            "De la idea a la publicación:\ntablero, calendario y Claude para tu equipo de redes.");
    case Modo::crear:
        return QStringLiteral("Usa el correo con el que te invitaron\npara entrar a tus proyectos.");
    case Modo::codigo:
        return QStringLiteral("Te enviamos un código de 6 dígitos a\n") + correo_;
    case Modo::olvide:
        return QStringLiteral(
            "Escribe tu correo y te enviaremos un código\npara poner una contraseña nueva.");
    case Modo::restablecer:
        return QStringLiteral("Escribe el código de 6 dígitos que enviamos a\n") + correo_ +
               QStringLiteral(" y tu contraseña nueva.");
    }
    return {};
}

// ---- Actions ---------------------------------------------------------------------------------------------

void VistaAcceso::continuar() {
    // Return in a field lands here even when the button is disabled, so everything is checked
    // again. The facade test also covers correr(), which dereferences it at once.
    if (!listo() || trabajando_ || !store_.servidor())
        return;
    // Must precede the call below: a QCoro task starts running immediately and may finish before
    // it returns, and its final setTrabajando(false) would then be overwritten by this one.
    setTrabajando(true);
    setError(std::nullopt);
    // The values are passed as copies taken now. The fields and links stay usable during the
    // request, and later edits or a mode switch must not alter what was submitted.
    QCoro::connect(correr(QPointer<VistaAcceso>(this), &store_, modo_, Recorte::recortar(nombre_),
                          normalizado(correo_), contrasena_, digitos(codigo_)),
                   this, [] {});
}

// vida a mano: the sign-in goes on into the store when the screen gave way; only the screen's own lines
// are skipped then (docs/corrutinas.md).
QCoro::Task<> VistaAcceso::correr(QPointer<VistaAcceso> yo, Store* store, Modo modo, QString nombre,
                                  QString correo, QString contrasena, QString codigo) {
    // continuar() has already ruled out a null facade. From here on only the parameters are used
    // for the request, never the screen's members.
    Servidor& s = *store->servidor();
    std::optional<QString> fallo;
    bool faltaCodigo = false;
    try {
        QString perfil;
        switch (modo) {
        case Modo::entrar:
            perfil = co_await s.iniciarSesion(correo, contrasena);
            break;
        case Modo::crear:
            perfil = co_await s.registrarse(nombre, correo, contrasena);
            break;
        case Modo::codigo:
            perfil = co_await s.confirmar(correo, codigo);
            break;
        case Modo::olvide:
            // This step yields no profile, so it leaves before the store is involved. If the
            // screen is still there, it moves on to the reset mode.
            co_await s.recuperarContrasena(correo);
            if (yo) {
                // The switch empties the code and password but keeps correo_, which the reset
                // request needs again.
                yo->cambiar(Modo::restablecer);
                yo->setTrabajando(false);
            }
            co_return;
        case Modo::restablecer:
            perfil = co_await s.restablecerContrasena(correo, codigo, contrasena);
            break;
        }
        // The store's phase leaves the sign-in while it loads: the screen may be gone when this returns.
        co_await store->entrar(perfil);
    } catch (const FaltaCodigo&) {
        // Only noted here; the screen is touched after the pointer check below. A missing
        // confirmation is not shown as an error but leads to the code mode, where the address
        // already typed is reused.
        faltaCodigo = true;
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        fallo = QString::fromUtf8(e.what());
    }
    // Everything below belongs to the screen, so a destroyed one ends the coroutine here, whatever
    // the outcome was.
    if (!yo)
        co_return;
    // The two outcomes exclude each other, which matters because cambiar() wipes any error. A
    // cancellation matches neither and merely ends the busy state, with no message.
    if (faltaCodigo)
        yo->cambiar(Modo::codigo);
    else if (fallo)
        yo->setError(fallo);
    yo->setTrabajando(false);
}

// Runs beside continuar() without touching the busy flag, so a resend neither blocks the main
// button nor shows the progress bar.
QCoro::Task<> VistaAcceso::reenviar() {
    Servidor* s = store_.servidor();
    if (!s)
        co_return;
    // The address and the mode are read before the wait, as the person can edit the field or leave
    // the mode meanwhile.
    const QString correo = normalizado(correo_);
    const bool restablecer = modo_ == Modo::restablecer;
    std::optional<QString> fallo;
    try {
        if (restablecer)
            co_await tras(this, s->recuperarContrasena(correo));
        else
            co_await tras(this, s->reenviarCodigo(correo));
    } catch (const Cancelado&) {
        // A cancelled resend leaves both the error and the notice as they were.
        co_return;
    } catch (const std::exception& e) {
        fallo = QString::fromUtf8(e.what());
    }
    if (fallo) {
        // A notice sent earlier stays under the new error.
        setError(fallo);
        co_return;
    }
    // Set before setError(), whose refresh and signal serve both messages; set afterwards, the
    // notice would stay undrawn until some later refresh.
    aviso_ = QStringLiteral("Te enviamos un código nuevo.");
    setError(std::nullopt);
}

void VistaAcceso::cambiar(Modo modo) {
    // Both recovery steps start with an empty code and password. The other modes keep them, and
    // the name and address survive every switch.
    if (modo == Modo::olvide || modo == Modo::restablecer) {
        // The strings are emptied before the fields: the textChanged handler then finds both equal
        // and returns, instead of refreshing in the middle of the switch while modo_ still holds
        // the old mode.
        codigo_.clear();
        contrasena_.clear();
        campoCodigo_->clear();
        campoContrasena_->clear();
    }
    // Compared before modo_ is overwritten. Switching to the current mode still drops the messages
    // and rebuilds the social block, but does not announce a mode change.
    const bool otro = modo != modo_;
    modo_ = modo;
    error_.reset();
    aviso_.reset();
    // The Apple and Google block starts afresh each time a mode that shows it is entered.
    ponerSocial(modo == Modo::entrar || modo == Modo::crear);
    // Refresh first, then focus: enfocar() takes the first field that is not hidden, and
    // visibility is only right for the new mode after refrescar().
    refrescar();
    enfocar();
    if (otro)
        emit modoCambiado();
    emit mensajesCambiados();
}

// Also the callback given to the Apple and Google block, so both ways in share one error line. It
// leaves aviso_ alone; only cambiar() removes a notice.
void VistaAcceso::setError(const std::optional<QString>& error) {
    error_ = error;
    refrescar();
    emit mensajesCambiados();
}

void VistaAcceso::setTrabajando(bool trabajando) {
    // Repeated values stop here, so trabajandoCambiado marks real transitions only.
    if (trabajando == trabajando_)
        return;
    trabajando_ = trabajando;
    refrescar();
    emit trabajandoCambiado();
}

// ---- Widgets ---------------------------------------------------------------------------------------------

void VistaAcceso::campoMac(QLineEdit* campo) {
    // The colours are written into the style sheet as fixed text and do not follow the palette, so
    // changeEvent() calls this again for each field. The border uses HexArgb because its colour
    // carries an alpha.
    campo->setFrame(false);
    campo->setStyleSheet(QStringLiteral("QLineEdit { padding: 9px 12px; border-radius: 9px; background: %1; "
                                        "border: 1px solid %2; }")
                             .arg(Apariencia::color(Apariencia::Color::fondoVentana).name(QColor::HexRgb),
                                  Apariencia::color(Apariencia::Color::primario, 0.1).name(QColor::HexArgb)));
}

// The handler keeps a reference to `valor`, not a copy, so it must be a string that lives as long
// as the field, as this object's members do. A local variable passed here would dangle.
QLineEdit* VistaAcceso::campo(const QString& marcador, QString& valor, TipoCampo tipo,
                              const QString& nombreObjeto) {
    auto* c = new QLineEdit;
    c->setObjectName(nombreObjeto);
    c->setPlaceholderText(marcador);
    c->setInputMethodHints(pistas(tipo));
    c->setFixedWidth(anchoColumna);
    if (tipo == TipoCampo::contrasena || tipo == TipoCampo::contrasenaNueva)
        c->setEchoMode(QLineEdit::Password);
    campoMac(c);
    connect(c, &QLineEdit::textChanged, this, [this, &valor](const QString& t) {
        // Breaks the loop between field and state: when refrescar() writes a stored value into the
        // field, the signal comes back with an equal text and must not start another refresh.
        if (valor == t)
            return;
        valor = t;
        refrescar();
    });
    connect(c, &QLineEdit::returnPressed, this, &VistaAcceso::continuar);
    return c;
}

QPushButton* VistaAcceso::enlace(const QString& texto, const QString& nombreObjeto) {
    auto* b = new QPushButton(texto);
    b->setObjectName(nombreObjeto);
    // In a dialog, an auto-default button takes over Return when focused; the links must not
    // compete with the main button for it.
    b->setAutoDefault(false);
    b->setFont(Apariencia::fuente(Apariencia::Texto::cuerpo));
    darRol(b, RolBoton::enlace);
    return b;
}

// Creates each widget once, for all modes; nothing is chosen by mode here, since refrescar() hides
// what the current one does not use.
void VistaAcceso::construir() {
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoAcceso"));
    auto* fuera = new QVBoxLayout(contenido);
    fuera->setContentsMargins(40, 40, 40, 40);
    columna_ = new QVBoxLayout;
    columna_->setSpacing(22);
    // Equal stretches above and below keep the column vertically centred when the window is taller
    // than its content.
    fuera->addStretch(1);
    fuera->addLayout(columna_);
    fuera->addStretch(1);

    columna_->addWidget(new IconoApp(84), 0, Qt::AlignHCenter);

    auto* encabezado = new QVBoxLayout;
    encabezado->setSpacing(6);
    titulo_ =
        texto(QStringLiteral("titulo"), Apariencia::fuentePx(26, QFont::Bold), Apariencia::Color::primario);
    subtitulo_ = texto(QStringLiteral("subtitulo"), Apariencia::fuente(Apariencia::Texto::cuerpo),
                       Apariencia::Color::secundario);
    encabezado->addWidget(titulo_);
    encabezado->addWidget(subtitulo_);
    columna_->addLayout(encabezado);

    auto* campos = new QVBoxLayout;
    campos->setSpacing(10);
    campoNombre_ = campo(QStringLiteral("Tu nombre"), nombre_, TipoCampo::nombre, QStringLiteral("nombre"));
    campoCorreo_ = campo(QStringLiteral("Correo"), correo_, TipoCampo::correo, QStringLiteral("correo"));
    campoCodigo_ = campo(QStringLiteral("123456"), codigo_, TipoCampo::codigo, QStringLiteral("codigo"));
    // A fixed-pitch face gives each digit the same width. The placeholder shows the expected
    // length, but the field itself sets no limit.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(28);
    mono.setWeight(QFont::DemiBold);
    campoCodigo_->setFont(mono);
    campoCodigo_->setAlignment(Qt::AlignHCenter);
    campoContrasena_ =
        campo(QStringLiteral("Contraseña"), contrasena_, TipoCampo::contrasena, QStringLiteral("contrasena"));
    for (QLineEdit* c : {campoNombre_, campoCorreo_, campoCodigo_, campoContrasena_})
        campos->addWidget(c, 0, Qt::AlignHCenter);
    columna_->addLayout(campos);

    textoError_ = texto(QStringLiteral("error"), Apariencia::fuente(Apariencia::Texto::callout),
                        Apariencia::Color::rojo);
    textoAviso_ = texto(QStringLiteral("aviso"), Apariencia::fuente(Apariencia::Texto::callout),
                        Apariencia::Color::secundario);
    for (QLabel* l : {textoError_, textoAviso_}) {
        // The fixed width makes a long message wrap within the column instead of widening it.
        l->setFixedWidth(anchoColumna);
        columna_->addWidget(l, 0, Qt::AlignHCenter);
    }

    boton_ = new QPushButton;
    boton_->setObjectName(QStringLiteral("continuar"));
    boton_->setDefault(true);
    boton_->setFixedWidth(anchoColumna);
    boton_->setFont(Apariencia::fuentePx(15, QFont::DemiBold));
    darRol(boton_, RolBoton::prominente, {.tamano = AspectoRol::Tamano::grande});
    connect(boton_, &QPushButton::clicked, this, &VistaAcceso::continuar);
    // A layout inside the button puts the progress bar where the caption is drawn, so refrescar()
    // blanks the caption while the bar shows.
    auto* sobreBoton = new QHBoxLayout(boton_);
    sobreBoton->setContentsMargins(0, 0, 0, 0);
    girando_ = new QProgressBar;
    girando_->setObjectName(QStringLiteral("girando"));
    // An empty range puts the bar in Qt's busy mode, with no percentage.
    girando_->setRange(0, 0);
    girando_->setTextVisible(false);
    girando_->setFixedSize(64, 6);
    girando_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,0.35); border: none; "
                                           "border-radius: 3px; } QProgressBar::chunk { background: white; "
                                           "border-radius: 3px; }"));
    sobreBoton->addWidget(girando_, 0, Qt::AlignCenter);
    columna_->addWidget(boton_, 0, Qt::AlignHCenter);

    olvide_ = enlace(QStringLiteral("¿Olvidaste tu contraseña?"), QStringLiteral("olvide"));
    connect(olvide_, &QPushButton::clicked, this, [this] { cambiar(Modo::olvide); });
    crearCuenta_ = enlace(QStringLiteral("¿No tienes cuenta? Crear una"), QStringLiteral("crearCuenta"));
    connect(crearCuenta_, &QPushButton::clicked, this, [this] { cambiar(Modo::crear); });
    yaTengoCuenta_ = enlace(QStringLiteral("Ya tengo cuenta"), QStringLiteral("yaTengoCuenta"));
    connect(yaTengoCuenta_, &QPushButton::clicked, this, [this] { cambiar(Modo::entrar); });
    // One row serves three modes: both code modes show it whole, and the forgotten-password mode
    // shows only "Volver".
    filaCodigo_ = new QWidget;
    auto* fila = new QHBoxLayout(filaCodigo_);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    reenviar_ = enlace(QStringLiteral("Reenviar código"), QStringLiteral("reenviar"));
    // Each press sends another request, whatever runs.
    connect(reenviar_, &QPushButton::clicked, this,
            [this] { QCoro::connect(hastaElFin(reenviar()), this, [] {}); });
    auto* volver = enlace(QStringLiteral("Volver"), QStringLiteral("volver"));
    connect(volver, &QPushButton::clicked, this, [this] { cambiar(Modo::entrar); });
    fila->addWidget(reenviar_);
    fila->addWidget(volver);
    // The Apple and Google block goes right after the first link (its place in both modes that show it).
    for (QWidget* w : {static_cast<QWidget*>(olvide_), static_cast<QWidget*>(crearCuenta_),
                       static_cast<QWidget*>(yaTengoCuenta_), filaCodigo_})
        columna_->addWidget(w, 0, Qt::AlignHCenter);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(nuevoDesplazable(QStringLiteral("desplazableAcceso"), Qt::Vertical, contenido));
    // The scroll area fills what it holds; the screen's gradient must show through.
    contenido->setAutoFillBackground(false);
}

void VistaAcceso::ponerSocial(bool mostrar) {
    // Removing a widget from a layout neither hides nor deletes it. Without hide() the old block
    // would stay painted until the event loop deletes it, and the cleared pointer keeps later
    // calls away from it.
    if (social_) {
        columna_->removeWidget(social_);
        social_->hide();
        social_->deleteLater();
        social_ = nullptr;
    }
    if (!mostrar)
        return;
    // A new block asks the backend for its providers again and stays hidden until the answer names
    // one. Capturing `this` works because the insertion below makes the block a descendant of this
    // screen.
    social_ = new AccesoSocial(store_, [this](std::optional<QString> e) { setError(e); });
    // Icon, heading, fields, two messages and button fill places 0 to 5, so olvide_ is at 6 and
    // the block goes in at 7. Looking the index up keeps this right if rows are added above.
    columna_->insertWidget(columna_->indexOf(olvide_) + 1, social_, 0, Qt::AlignHCenter);
}

void VistaAcceso::enfocar() {
    // isHidden() reports the explicit flag set by refrescar(). isVisible() would be false for each
    // field while the window is not yet shown, as in the constructor, and nothing would get the
    // focus. In the create mode this picks the name, in the sign-in mode the address.
    for (QLineEdit* c : {campoNombre_, campoCorreo_, campoCodigo_, campoContrasena_})
        if (!c->isHidden()) {
            c->setFocus();
            return;
        }
}

// Rebuilds everything that depends on the mode, the texts or the busy flag, without remembering
// what was shown before, so it can be called after any change and repeated freely. New state that
// affects the view belongs here.
void VistaAcceso::refrescar() {
    const bool entrar = modo_ == Modo::entrar, crear = modo_ == Modo::crear;
    const bool conCodigo = modo_ == Modo::codigo || modo_ == Modo::restablecer;
    titulo_->setText(entrar || crear         ? QStringLiteral("Pelmaro Social")
                     : modo_ == Modo::olvide ? QStringLiteral("Recupera tu cuenta")
                                             : QStringLiteral("Revisa tu correo"));
    subtitulo_->setText(Partir::partible(subtitulo()));

    campoNombre_->setVisible(crear);
    campoCorreo_->setVisible(entrar || crear || modo_ == Modo::olvide);
    campoCodigo_->setVisible(conCodigo);
    campoContrasena_->setVisible(entrar || crear || modo_ == Modo::restablecer);
    campoContrasena_->setPlaceholderText(entrar  ? QStringLiteral("Contraseña")
                                         : crear ? QStringLiteral("Contraseña (mínimo 6)")
                                                 : QStringLiteral("Contraseña nueva (mínimo 6)"));
    campoContrasena_->setInputMethodHints(
        pistas(entrar ? TipoCampo::contrasena : TipoCampo::contrasenaNueva));
    // The fields show the state (the screen clears some on a mode switch).
    for (auto [c, v] : {std::pair{campoNombre_, &nombre_}, std::pair{campoCorreo_, &correo_},
                        std::pair{campoCodigo_, &codigo_}, std::pair{campoContrasena_, &contrasena_}})
        if (c->text() != *v)
            c->setText(*v);

    textoError_->setVisible(error_.has_value());
    textoError_->setText(Partir::partible(error_.value_or(QString())));
    textoAviso_->setVisible(aviso_.has_value());
    textoAviso_->setText(aviso_.value_or(QString()));

    // Indexed by the numeric value of the mode, so the order must match the enumerators of Modo,
    // and a new mode needs its own entry or the lookup runs past the end.
    static const QString textos[] = {QStringLiteral("Iniciar sesión"), QStringLiteral("Crear cuenta"),
                                     QStringLiteral("Confirmar"), QStringLiteral("Enviar código"),
                                     QStringLiteral("Guardar y entrar")};
    boton_->setText(trabajando_ ? QString() : textos[int(modo_)]);
    // Keeps the action's name for screen readers while the visible caption is blank.
    boton_->setAccessibleName(textos[int(modo_)]);
    girando_->setVisible(trabajando_);
    // Depends on the typed text, which is why each edit refreshes the screen.
    boton_->setEnabled(listo() && !trabajando_);

    olvide_->setVisible(entrar);
    crearCuenta_->setVisible(entrar);
    yaTengoCuenta_->setVisible(crear);
    filaCodigo_->setVisible(conCodigo || modo_ == Modo::olvide);
    reenviar_->setVisible(conCodigo);
}

void VistaAcceso::paintEvent(QPaintEvent*) {
    // Orange light from the top edge, fading out at the middle.
    QPainter p(this);
    // Past its end a gradient continues with its last colour, here fully transparent, so filling
    // the whole rectangle tints only the upper half. At a height of 800 the light ends at y = 400.
    QLinearGradient degradado(0, 0, 0, height() / 2.0);
    degradado.setColorAt(0, Apariencia::color(Apariencia::Color::naranja, 0.22));
    // The end stop is the same orange with alpha 0, so the fade changes only the opacity.
    QColor nada = Apariencia::color(Apariencia::Color::naranja);
    nada.setAlpha(0);
    degradado.setColorAt(1, nada);
    p.fillRect(rect(), degradado);
}

void VistaAcceso::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // boton_ also tells whether the interface has been built: a palette event arriving earlier has
    // nothing to restyle. The social block handles the same events itself.
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) && boton_) {
        // Light or dark: the named colours change with the palette.
        for (QLineEdit* c : {campoNombre_, campoCorreo_, campoCodigo_, campoContrasena_})
            campoMac(c);
        Apariencia::colorearTexto(titulo_, Apariencia::Color::primario);
        Apariencia::colorearTexto(subtitulo_, Apariencia::Color::secundario);
        Apariencia::colorearTexto(textoError_, Apariencia::Color::rojo);
        Apariencia::colorearTexto(textoAviso_, Apariencia::Color::secundario);
        refrescar();
    }
}
