/*
 * Offers a way forward to someone without a project and keeps one dialog in step with the sheet
 * named in the store. The create button does not open the dialog itself: it sets the store's
 * sheet, the store's signal reaches refresco_, and seguirHoja() then opens or closes the dialog.
 * When the dialog finishes, it clears the store's sheet, so both sides end up agreeing.
 */
#include "SinProyectos.h"

#include "NuevoProyecto.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/IconoApp.h"
#include "SocialUI/piezas/PreguntaSinGuardar.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SinProyectos::SinProyectos(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("sinProyectos"));
    auto* capa = new QVBoxLayout(this);
    capa->setSpacing(16);
    capa->addStretch();

    icono_ = new IconoApp(72);
    icono_->setObjectName(QStringLiteral("iconoApp"));
    capa->addWidget(icono_, 0, Qt::AlignHCenter);

    auto* titulo = new QLabel(QStringLiteral("Todavía no estás en ningún proyecto"));
    titulo->setObjectName(QStringLiteral("tituloSinProyectos"));
    titulo->setFont(Apariencia::fuente(Apariencia::Texto::titulo2, QFont::Bold));
    capa->addWidget(titulo, 0, Qt::AlignHCenter);

    explicacion_ = new QLabel;
    explicacion_->setObjectName(QStringLiteral("explicacionSinProyectos"));
    explicacion_->setTextFormat(Qt::PlainText);
    explicacion_->setAlignment(Qt::AlignCenter);
    Apariencia::colorearTexto(explicacion_, Apariencia::Color::secundario);
    capa->addWidget(explicacion_, 0, Qt::AlignHCenter);

    auto* botones = new QHBoxLayout;
    auto* crear = new QPushButton(QStringLiteral("Crear proyecto"));
    crear->setObjectName(QStringLiteral("crearProyecto"));
    crear->setDefault(true);
    darRol(crear, RolBoton::prominente);
    auto* revisar = new QPushButton(QStringLiteral("Volver a revisar"));
    revisar->setObjectName(QStringLiteral("volverARevisar"));
    botones->addStretch();
    botones->addWidget(crear);
    botones->addWidget(revisar);
    botones->addStretch();
    capa->addLayout(botones);

    auto* salir = new QPushButton(QStringLiteral("Cerrar sesión"));
    salir->setObjectName(QStringLiteral("cerrarSesion"));
    darRol(salir, RolBoton::enlace);
    capa->addWidget(salir, 0, Qt::AlignHCenter);
    capa->addStretch();

    connect(crear, &QPushButton::clicked, this, [this] { store_.setHoja(Store::Hoja::nuevoProyecto); });
    // The store is the context of the continuation, not this widget, so it does not depend on this
    // screen still being there when loading ends.
    connect(revisar, &QPushButton::clicked, this,
            [this] { QCoro::connect(store_.cargar(), &store_, [] {}); });
    connect(salir, &QPushButton::clicked, this,
            [this] { QCoro::connect(PreguntaSinGuardar::cerrarSesion(store_, window()), &store_, [] {}); });

    refresco_ = new Refresco(this, [this] {
        explicacion_->setText(explicacion(store_));
        seguirHoja();
    });
    connect(&store_, &Store::datosCambiados, refresco_, &Refresco::pedir);
    connect(&store_, &Store::yoCambiado, refresco_, &Refresco::pedir);
    connect(&store_, &Store::hojaCambiada, refresco_, &Refresco::pedir);
    explicacion_->setText(explicacion(store_));
    // The refresh also runs seguirHoja(), which picks up a sheet the store already named before
    // the signals above were connected.
    refresco_->pedir();
}

QString SinProyectos::explicacion(const Store& store) {
    const auto yo = store.yoMismo();
    return QStringLiteral("Pide a quien administra Pelmaro Social que te invite con tu correo (") +
           (yo ? yo->correo : QString()) + QStringLiteral("),\no crea tu propio proyecto.");
}

void SinProyectos::seguirHoja() {
    if (!store_.hoja()) {
        if (hoja_)
            hoja_->reject();
        return;
    }
    // Refreshes also come from data changes, so an open dialog must be left as it is rather than
    // joined by a second one.
    if (hoja_)
        return;
    // Whatever sheet the store names (an option may have asked for the profile), here it is a new project.
    auto* d = new NuevoProyecto(store_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Runs on accept and on reject alike. hoja_ is emptied by hand because the closed dialog is
    // deleted later, and until then the QPointer would still be set and block the next request. It
    // is emptied before the store is told, so a refresh caused by setHoja() finds no dialog to
    // reject.
    connect(d, &QDialog::finished, this, [this] {
        hoja_ = nullptr;
        store_.setHoja(std::nullopt);
    });
    hoja_ = d;
    d->open();
}
