#include "NuevoProyecto.h"

#include "EleccionEstilo.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NuevoProyecto::NuevoProyecto(Store& store, QWidget* parent) : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("hoja_nuevoProyecto"));
    setWindowTitle(QStringLiteral("Nuevo proyecto"));
    // As wide as the symbols' grid and the margins: a narrower sheet cut its last column.
    setFixedWidth(480);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 20, 20, 20);
    capa->setSpacing(14);

    auto* titulo = new QLabel(QStringLiteral("Nuevo proyecto"));
    titulo->setFont(Apariencia::fuente(Apariencia::Texto::titulo3, QFont::Bold));
    capa->addWidget(titulo);

    nombre_ = new QLineEdit;
    nombre_->setObjectName(QStringLiteral("nombreProyecto"));
    nombre_->setPlaceholderText(QStringLiteral("Nombre (por ejemplo: «Lirae y Corvo»)"));
    capa->addWidget(nombre_);

    eleccion_ = new EleccionAspecto;
    eleccion_->mostrar(QStringLiteral("megaphone.fill"), ColorProyecto::naranja);
    capa->addWidget(eleccion_);

    auto* fila = new QHBoxLayout;
    fila->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    cancelar->setAutoDefault(false);
    guardar_ = new QPushButton(QStringLiteral("Guardar"));
    guardar_->setObjectName(QStringLiteral("guardar"));
    guardar_->setDefault(true);
    fila->addWidget(cancelar);
    fila->addWidget(guardar_);
    capa->addLayout(fila);

    auto habilitar = [this] { guardar_->setEnabled(Recorte::tieneTexto(nombre_->text())); };
    connect(nombre_, &QLineEdit::textChanged, this, habilitar);
    habilitar();
    // Escape rejects the dialog by itself; Return reaches the default button only while it is enabled.
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(guardar_, &QPushButton::clicked, this, &NuevoProyecto::crear);
}

void NuevoProyecto::crear() {
    if (!Recorte::tieneTexto(nombre_->text()))
        return;
    const QString nombre = Recorte::recortar(nombre_->text());
    const QString simbolo = eleccion_->simbolo();
    const ColorProyecto color = eleccion_->color();
    // Closed first: the new project switches the no-projects screen to the workspace, which must not find
    // the sheet still asked for and open one of its own.
    accept();
    store_.crearProyecto(nombre, simbolo, color);
}
