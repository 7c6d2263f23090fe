/*
 * Shows and edits the signed-in person's photo, name and password, and lists their projects.
 * Everything on screen except the typed text is derived in refrescar from the store, subiendo_ and
 * aviso_, so an action changes that state and then calls refrescar instead of touching widgets one
 * by one. Changes go out as coroutines through the store or its server, and their results come
 * back in callbacks bound to this widget. Photo changes hold subiendo_ from start to end, which
 * keeps a second one from starting through the buttons.
 */
#include "MiCuenta.h"

#include "Caracteres.h"
#include "ConError.h"
#include "MisAvisos.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialData/Servidor.h"
#include "SocialUI/piezas/Avatar.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/Partir.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// Empty until fijarElector sets it; an empty function tests false, and elegirFoto then uses the
// real dialog. The static is shared by all instances.
MiCuenta::Elector& elector() {
    static MiCuenta::Elector e;
    return e;
}

// Blocks in the dialog's own event loop. None means the person cancelled or selected nothing, and
// elegirFoto then changes nothing.
std::optional<QString> elegirConDialogo(QWidget* padre) {
    const std::unique_ptr<QFileDialog> d = MiCuenta::dialogoFoto(padre);
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty())
        return std::nullopt;
    return d->selectedFiles().first();
}
} // namespace

std::unique_ptr<QFileDialog> MiCuenta::dialogoFoto(QWidget* padre) {
    auto d = std::make_unique<QFileDialog>(padre, QStringLiteral("Elegir foto"));
    d->setObjectName(QStringLiteral("elegirFoto"));
    d->setFileMode(QFileDialog::ExistingFile);
    QStringList tipos;
    for (const QByteArray& t : QImageReader::supportedMimeTypes())
        tipos << QString::fromLatin1(t);
    d->setMimeTypeFilters(tipos);
    // Any picture first, each kind after it; the person's pictures folder, not the program's own.
    const QMimeDatabase mimes;
    QStringList patrones;
    // Different image types can share a file pattern, so each pattern is added only once to the
    // combined filter.
    for (const QString& t : std::as_const(tipos))
        for (const QString& p : mimes.mimeTypeForName(t).globPatterns())
            if (!patrones.contains(p))
                patrones << p;
    const QString todas = QStringLiteral("Imágenes (%1)").arg(patrones.join(u' '));
    // Reads back the per-type filters that setMimeTypeFilters produced, so it has to come after
    // that call; the combined filter goes in front of them.
    d->setNameFilters(QStringList{todas} + d->nameFilters());
    d->selectNameFilter(todas);
    const QString fotos = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures location can be empty or name a folder that does not exist; the home folder
    // takes its place in both cases.
    d->setDirectory(!fotos.isEmpty() && QDir(fotos).exists() ? fotos : QDir::homePath());
    return d;
}

void MiCuenta::fijarElector(Elector e) {
    elector() = std::move(e);
}

MiCuenta::MiCuenta(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("miCuenta"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, MisAvisos::anchoBarra(), 0);

    auto* seccion1 = new QGroupBox;
    auto* c1 = new QVBoxLayout(seccion1);
    auto* filaFoto = new QHBoxLayout;
    auto* marcoFoto = new QWidget;
    marcoFoto->setFixedSize(72, 72);
    auto* pila = new QStackedLayout(marcoFoto);
    // StackAll keeps both widgets visible with the current one on top. The progress bar is added
    // first, which makes it the current one, so it is drawn over the avatar.
    pila->setStackingMode(QStackedLayout::StackAll);
    avatar_ = new Avatar(std::nullopt, 72);
    avatar_->setObjectName(QStringLiteral("avatarPerfil"));
    progreso_ = new QProgressBar;
    progreso_->setObjectName(QStringLiteral("subiendoFoto"));
    // An empty range makes the bar a busy indicator, as no upload percentage is available here.
    progreso_->setRange(0, 0);
    progreso_->setTextVisible(false);
    progreso_->setMaximumHeight(6);
    pila->addWidget(progreso_);
    pila->addWidget(avatar_);
    filaFoto->addWidget(marcoFoto);
    auto* columna = new QVBoxLayout;
    correo_ = new LineaRecortada;
    correo_->setObjectName(QStringLiteral("correoPerfil"));
    correo_->setTextFormat(Qt::PlainText);
    Apariencia::colorearTexto(correo_, Apariencia::Color::secundario);
    columna->addWidget(correo_);
    auto* botones = new QHBoxLayout;
    poner_ = new QPushButton;
    poner_->setObjectName(QStringLiteral("ponerFoto"));
    quitar_ = new QPushButton(QStringLiteral("Quitar"));
    quitar_->setObjectName(QStringLiteral("quitarFoto"));
    darRol(quitar_, RolBoton::destructivo);
    botones->addWidget(poner_);
    botones->addWidget(quitar_);
    botones->addStretch();
    columna->addLayout(botones);
    filaFoto->addLayout(columna, 1);
    c1->addLayout(filaFoto);
    auto* filaNombre = new QHBoxLayout;
    filaNombre->addWidget(new QLabel(QStringLiteral("Nombre")));
    nombre_ = new QLineEdit;
    nombre_->setObjectName(QStringLiteral("nombre"));
    guardar_ = new QPushButton(QStringLiteral("Guardar"));
    guardar_->setObjectName(QStringLiteral("guardarNombre"));
    filaNombre->addWidget(nombre_, 1);
    filaNombre->addWidget(guardar_);
    c1->addLayout(filaNombre);
    capa->addWidget(seccion1);

    auto* seccion2 = new QGroupBox(QStringLiteral("Contraseña"));
    auto* c2 = new QHBoxLayout(seccion2);
    contrasena_ = new QLineEdit;
    contrasena_->setObjectName(QStringLiteral("contrasena"));
    contrasena_->setEchoMode(QLineEdit::Password);
    contrasena_->setPlaceholderText(QStringLiteral("Contraseña nueva (6 o más caracteres)"));
    cambiar_ = new QPushButton(QStringLiteral("Cambiar"));
    cambiar_->setObjectName(QStringLiteral("cambiarContrasena"));
    c2->addWidget(contrasena_, 1);
    c2->addWidget(cambiar_);
    capa->addWidget(seccion2);

    auto* seccion3 = new QGroupBox(QStringLiteral("Proyectos"));
    auto* c3 = new QVBoxLayout(seccion3);
    proyectos_ = new QLabel;
    proyectos_->setObjectName(QStringLiteral("misProyectos"));
    proyectos_->setTextFormat(Qt::PlainText);
    proyectos_->setWordWrap(true);
    Apariencia::colorearTexto(proyectos_, Apariencia::Color::secundario);
    c3->addWidget(proyectos_);
    capa->addWidget(seccion3);
    capa->addStretch();

    barraAviso_ = new QWidget;
    barraAviso_->setObjectName(QStringLiteral("barraAviso"));
    auto* ca = new QHBoxLayout(barraAviso_);
    ca->setContentsMargins(0, 0, 0, 0);
    auto* marca = new QLabel;
    marca->setPixmap(Simbolos::icono(QStringLiteral("checkmark.circle.fill")).pixmap(12, 12));
    textoAviso_ = new QLabel;
    textoAviso_->setObjectName(QStringLiteral("aviso"));
    textoAviso_->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(textoAviso_, Apariencia::Color::verde);
    ca->addWidget(marca);
    ca->addWidget(textoAviso_, 1);
    barraAviso_->hide();
    capa->addWidget(barraAviso_);

    // Return belongs to the field it is typed in: no button of the tab is the sheet's default.
    for (QPushButton* b : {poner_, quitar_, guardar_, cambiar_})
        b->setAutoDefault(false);
    // click() does nothing on a disabled button, so Return obeys the same conditions that
    // refrescar sets for the mouse.
    connect(nombre_, &QLineEdit::returnPressed, guardar_, &QPushButton::click);
    connect(contrasena_, &QLineEdit::returnPressed, cambiar_, &QPushButton::click);
    connect(poner_, &QPushButton::clicked, this, &MiCuenta::elegirFoto);
    connect(quitar_, &QPushButton::clicked, this, &MiCuenta::quitarFoto);
    connect(guardar_, &QPushButton::clicked, this, &MiCuenta::guardarNombre);
    connect(cambiar_, &QPushButton::clicked, this, &MiCuenta::cambiar);
    connect(nombre_, &QLineEdit::textChanged, this, &MiCuenta::refrescar);
    connect(contrasena_, &QLineEdit::textChanged, this, &MiCuenta::refrescar);

    // The name is filled in only here: refrescar leaves the field alone, so a store change cannot
    // overwrite what is being typed. Setting a non-empty name already triggers refrescar through
    // textChanged, so every widget it uses must exist by this point.
    const auto yo = store_.yoMismo();
    nombre_->setText(yo ? yo->nombre : QString());
    refresco_ = new Refresco(this, [this] { refrescar(); });
    connect(&store_, &Store::datosCambiados, refresco_, &Refresco::pedir);
    refrescar();
}

void MiCuenta::refrescar() {
    const auto yo = store_.yoMismo();
    const bool conServidor = store_.servidor() != nullptr;
    const bool conFoto = yo && yo->foto;
    avatar_->setGente(yo);
    progreso_->setVisible(subiendo_);
    correo_->fijar(yo ? yo->correo : QString());
    poner_->setText(conFoto ? QStringLiteral("Cambiar foto…") : QStringLiteral("Poner foto…"));
    quitar_->setVisible(conFoto);
    poner_->setEnabled(!subiendo_ && conServidor);
    quitar_->setEnabled(!subiendo_ && conServidor);
    // Saving needs some text that differs from the stored name; with no profile at hand, any text
    // will do. The raw text is compared, before the Recorte::recortar that guardarNombre applies.
    guardar_->setEnabled(Recorte::tieneTexto(nombre_->text()) && (!yo || nombre_->text() != yo->nombre));
    cambiar_->setEnabled(conServidor && caracteres(contrasena_->text()) >= 6);
    QStringList nombres;
    // Projects drive the outer loop, so the names follow the store's project order. The break
    // lists a project once even if the person has several membership rows in it.
    for (const Proyecto& p : store_.datos().proyectos)
        for (const MiembroProyecto& m : store_.datos().miembros)
            if (m.proyectoID == p.id && m.perfilID == store_.yo()) {
                nombres << p.nombre;
                break;
            }
    proyectos_->setText(Partir::partible(nombres.join(QStringLiteral(", "))));
    // aviso_ has no value until an action first succeeds, so the bar starts hidden; each later
    // message replaces the one before.
    barraAviso_->setVisible(aviso_.has_value());
    textoAviso_->setText(aviso_.value_or(QString()));
}

void MiCuenta::avisar(const QString& texto) {
    aviso_ = texto;
    refrescar();
}

// Crops the centred square, shrinks it if needed and encodes it. A 1200 x 800 image gives s = 800
// and o = 512: the crop starts at x = 200, y = 0 and is scaled down to 512 x 512. A 300 x 200
// image gives s = o = 200, is cropped from x = 50 and keeps its size, since nothing is ever
// enlarged.
std::optional<QByteArray> MiCuenta::reducir(const QString& ruta) {
    // The reader keeps its allocation limit: a forged header cannot make it reserve unbounded memory.
    QImageReader lector(ruta);
    QImage imagen = lector.read();
    if (imagen.isNull())
        return std::nullopt;
    const int w = imagen.width();
    const int h = imagen.height();
    const int s = std::min(w, h);
    const int o = std::min(s, 512);
    QImage cuadrado = imagen.copy((w - s) / 2, (h - s) / 2, s, s);
    if (o != s)
        cuadrado = cuadrado.scaled(o, o, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency, so the alpha channel is dropped before encoding. The null check
    // after it also covers a failed copy or scaling, because a null image stays null through these
    // steps.
    cuadrado = cuadrado.convertToFormat(QImage::Format_RGB32);
    if (cuadrado.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!cuadrado.save(&buffer, "JPEG", 85) || jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

void MiCuenta::elegirFoto() {
    // Checked before the chooser opens, so nobody picks a file that could not be sent.
    if (subiendo_ || !store_.servidor())
        return;
    const auto ruta = elector() ? elector()(this) : elegirConDialogo(this);
    if (ruta)
        cambiarFoto(*ruta);
}

void MiCuenta::cambiarFoto(const QString& ruta) {
    const auto jpeg = reducir(ruta);
    // Over the bucket's limit the upload would only fail later, with a less useful message.
    if (!jpeg || jpeg->size() > kMaximoFoto) {
        // An unreadable file and a result over kMaximoFoto (5,242,880 bytes) share this message.
        // subiendo_ is still false here, so there is nothing to undo.
        store_.setError(QStringLiteral("No se pudo leer esa imagen."));
        return;
    }
    subiendo_ = true;
    refrescar();
    // With this as the context, the callback is dropped if the tab is destroyed first, which
    // happens when the person switches tabs during the upload. The busy state ends on success and
    // on failure; only success sets a notice.
    QCoro::connect(store_.cambiarFoto(*jpeg), this, [this](bool hecho) {
        subiendo_ = false;
        if (hecho)
            aviso_ = QStringLiteral("Foto guardada.");
        refrescar();
    });
}

void MiCuenta::quitarFoto() {
    if (subiendo_ || !store_.servidor())
        return;
    subiendo_ = true;
    refrescar();
    // Passing no image is how the store is told to remove the photo. The result only ends the busy
    // state: the avatar and the buttons follow the store's profile in refrescar.
    QCoro::connect(store_.cambiarFoto(std::nullopt), this, [this](bool) {
        subiendo_ = false;
        refrescar();
    });
}

void MiCuenta::guardarNombre() {
    // Repeats the button's text condition because this method is public and can be called without
    // the button.
    if (!Recorte::tieneTexto(nombre_->text()))
        return;
    QCoro::connect(store_.ponerMiNombre(Recorte::recortar(nombre_->text())), this, [this](bool hecho) {
        if (hecho)
            avisar(QStringLiteral("Nombre guardado."));
    });
}

// The six-character minimum is applied only where refrescar enables the button; a direct call
// sends the text as it stands.
void MiCuenta::cambiar() {
    Servidor* servidor = store_.servidor();
    if (!servidor)
        return;
    QCoro::connect(conError(servidor->cambiarContrasena(contrasena_->text()), &store_), this,
                   [this](bool hecho) {
                       if (!hecho)
                           return;
                       // Cleared only on success, so a failed change leaves the text there for
                       // another try. Clearing also runs refrescar through textChanged, which
                       // disables the button again.
                       contrasena_->clear();
                       avisar(QStringLiteral("Contraseña cambiada."));
                   });
}
