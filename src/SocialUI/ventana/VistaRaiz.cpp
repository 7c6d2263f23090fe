/*
 * Swaps one child widget per store phase into a stacked layout, under a connection band and behind
 * at most one error alert. The store drives it: its signals reach seguirFase, seguirError and
 * seguirConexion, which read the store's present state instead of taking it from the signal. The
 * store is started by the first show event, not by the constructor.
 */
#include "VistaRaiz.h"

#include "Plataforma/vistas/Apariencia.h"
#include "Principal.h"
#include "SocialData/Servidor.h"
#include "SocialUI/acceso/VistaAcceso.h"
#include "SocialUI/equipo/SinProyectos.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/PorHacer.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

VistaRaiz::VistaRaiz(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("vistaRaiz"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    // A band inside the window, never a dialog: while the backend is away the person may be typing, and
    // nothing may take the keyboard from the field they are in.
    aviso_ = new QLabel;
    aviso_->setObjectName(QStringLiteral("avisoSinConexion"));
    aviso_->setFocusPolicy(Qt::NoFocus);
    aviso_->setWordWrap(true);
    aviso_->setAlignment(Qt::AlignCenter);
    aviso_->setFont(Apariencia::fuente(Apariencia::Texto::callout));
    // The colours end up as fixed text in the style sheet, so it has to be built again for another
    // palette. HexArgb keeps the alpha, which the default name() would drop.
    Apariencia::seguirPaleta(aviso_, QStringLiteral("avisoSinConexion"), [a = aviso_] {
        a->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; padding: 6px 12px; }")
                             .arg(Apariencia::color(Apariencia::Color::naranja, 0.18).name(QColor::HexArgb),
                                  Apariencia::color(Apariencia::Color::primario).name(QColor::HexArgb)));
    });
    aviso_->hide();
    capa->addWidget(aviso_);
    pila_ = new QStackedLayout;
    capa->addLayout(pila_);
    // The phase decides the child at once; a queued switch would show a stale screen for one turn.
    connect(&store_, &Store::faseCambiada, this, &VistaRaiz::seguirFase);
    connect(&store_, &Store::errorCambiado, this, &VistaRaiz::seguirError);
    connect(&store_, &Store::sinConexionCambiada, this, &VistaRaiz::seguirConexion);
    // The band's text depends on whether writes are waiting, so a change in the saves refreshes it
    // too.
    connect(&store_, &Store::guardadosCambiados, this, &VistaRaiz::seguirConexion);
    // The signals report only later changes, so the present state is applied by hand. This also
    // fills hijo_ and titulo_, which the application reads right after construction.
    seguirFase();
    seguirError();
    seguirConexion();
}

QWidget* VistaRaiz::actual() const {
    return hijo_;
}

QString VistaRaiz::textoSinConexion(bool cambiosEnEspera) {
    const QString sinServidor = QStringLiteral("No hay conexión con el servidor.");
    return cambiosEnEspera
               ? sinServidor + QStringLiteral(" Tus cambios se enviarán cuando vuelva a responder.")
               : sinServidor;
}

void VistaRaiz::seguirConexion() {
    const bool mostrar = store_.sinConexion();
    if (mostrar) {
        aviso_->setText(textoSinConexion(store_.hayEscrituras()));
    }
    aviso_->setVisible(mostrar);
}

void VistaRaiz::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A show event comes again whenever the window is hidden and shown, but the store must start
    // once. The flag is set before the call, so a show event during the start is ignored as well.
    if (arrancado_)
        return;
    arrancado_ = true;
    QCoro::connect(store_.arrancar(), this, [] {});
}

void VistaRaiz::seguirFase() {
    const int fase = int(store_.fase());
    // A repeated signal for the same phase keeps the child, and with it whatever the person has
    // typed there.
    if (fase == faseMostrada_)
        return;
    faseMostrada_ = fase;
    if (hijo_) {
        // The old child may be inside the handler that changed the phase (a sign-out button).
        pila_->removeWidget(hijo_);
        // Removing it from the layout leaves it a visible child of this widget until the deferred
        // deletion runs, so it is hidden by hand.
        hijo_->hide();
        hijo_->deleteLater();
    }
    QString titulo = QStringLiteral("Pelmaro Social");
    switch (store_.fase()) {
    case Store::Fase::cargando: {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("cargando"));
        auto* capa = new QVBoxLayout(w);
        auto* barra = new QProgressBar;
        barra->setObjectName(QStringLiteral("progreso"));
        // An empty range makes the bar a busy indicator with no percentage.
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        barra->setMaximumWidth(200);
        capa->addStretch();
        capa->addWidget(barra, 0, Qt::AlignCenter);
        capa->addStretch();
        hijo_ = w;
        break;
    }
    case Store::Fase::acceso:
        hijo_ = new VistaAcceso(store_);
        break;
    case Store::Fase::sinProyectos:
        hijo_ = new SinProyectos(store_);
        break;
    case Store::Fase::lista: {
        auto* p = new Principal(store_);
        connect(p, &Principal::tituloCambiado, this, &VistaRaiz::setTitulo);
        // A title emitted inside the constructor of Principal would come before the connection
        // above, so the first one is read directly.
        titulo = Principal::titulo(store_);
        hijo_ = p;
        break;
    }
    }
    pila_->addWidget(hijo_);
    pila_->setCurrentWidget(hijo_);
    setTitulo(titulo);
    if (store_.fase() == Store::Fase::lista || store_.fase() == Store::Fase::sinProyectos)
        avisarSinLlavero();
}

void VistaRaiz::avisarSinLlavero() {
    // A store may have no server, as in the demo. The flag is set only when the notice is really
    // shown, so until then each entry into a signed-in phase checks again.
    if (llaveroAvisado_ || !store_.servidor() || !store_.servidor()->sesionSinLlavero())
        return;
    llaveroAvisado_ = true;
    auto* a = new QMessageBox(QMessageBox::Information, QStringLiteral("Tu sesión no se recordará"),
                              QStringLiteral("Tu sesión no se recordará"), QMessageBox::NoButton, this);
    a->setObjectName(QStringLiteral("avisoLlavero"));
    a->setAttribute(Qt::WA_DeleteOnClose);
    a->setInformativeText(QStringLiteral(
        "No se pudo guardar en el llavero del sistema (no hay uno disponible o se canceló su ventana). "
        "Puedes seguir trabajando, pero la próxima vez que abras Pelmaro Social tendrás que iniciar sesión "
        "otra vez. La sesión no se guarda en ningún otro lugar."));
    a->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole)
        ->setObjectName(QStringLiteral("avisoLlaveroOK"));
    // open() returns at once, so the phase change that led here finishes without a nested event
    // loop.
    a->open();
}

void VistaRaiz::setTitulo(const QString& titulo) {
    if (titulo == titulo_)
        return;
    titulo_ = titulo;
    emit tituloCambiado(titulo);
}

// A second error while the alert is open replaces its text instead of stacking another dialog, and
// an error cleared in the store closes it.
void VistaRaiz::seguirError() {
    const auto& error = store_.error();
    if (!error) {
        if (alerta_)
            alerta_->close();
        return;
    }
    if (!alerta_) {
        auto* a = new QMessageBox(QMessageBox::Warning, QStringLiteral("Algo salió mal"),
                                  QStringLiteral("Algo salió mal"), QMessageBox::NoButton, this);
        a->setObjectName(QStringLiteral("alertaError"));
        a->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* ok = a->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        ok->setObjectName(QStringLiteral("alertaOK"));
        // However the alert goes away, the error goes with it.
        connect(a, &QMessageBox::finished, this, [this] {
            // Cleared before setError, because the dialog still exists here: if the store signals
            // the change at once, seguirError must find no alert to close again.
            alerta_ = nullptr;
            store_.setError(std::nullopt);
        });
        alerta_ = a;
        a->setInformativeText(*error);
        a->open();
        return;
    }
    alerta_->setInformativeText(*error);
}
