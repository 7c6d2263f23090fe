/*
 * Shows a sheet for the current project whose tabs come from crearPestana, and runs the people tab
 * itself: member rows, pending invitations and a form to invite by mail. Store changes go through
 * refresco_, which updates the title and rebuilds the rows. An invitation is cleaned, checked
 * against the store's data and sent as a coroutine, whose answer frees the button and, on success,
 * may empty the form. The tab's widgets are held in QPointers that turn null when they are
 * destroyed, so methods that can run without the tab test them first.
 */
#include "Equipo.h"

#include "ClaudeDelProyecto.h"
#include "EstiloProyecto.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Avatar.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/ProyectoActual.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"
#include "ValoresProyecto.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* secundaria(const QString& texto, const QString& objeto = {}) {
    auto* l = new QLabel(texto);
    l->setObjectName(objeto);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(l, Apariencia::Color::secundario);
    return l;
}

// A name or an address in a row: it ends in "…" before the role beside it, which always shows.
LineaRecortada* linea(const QString& texto, const QString& objeto, bool secundario) {
    auto* l = new LineaRecortada;
    l->setObjectName(objeto);
    l->fijar(texto);
    if (secundario) {
        l->setFont(Apariencia::fuente(Apariencia::Texto::caption));
        Apariencia::colorearTexto(l, Apariencia::Color::secundario);
    }
    return l;
}
} // namespace

Equipo::Equipo(Store& store, int pestana, QWidget* parent)
    : HojaPestanas({{QStringLiteral("Proyecto"), proyecto},
                    {QStringLiteral("Personas"), personas},
                    {QStringLiteral("Por defecto"), defecto},
                    {QStringLiteral("Claude"), claude}},
                   0, parent),
      store_(store) {
    setObjectName(QStringLiteral("hoja_equipo"));
    setWindowTitle(QStringLiteral("Equipo"));
    setFixedSize(560, 620);
    // Both a data change and a change of project end here, because either can alter the title and
    // the rows. With another tab on show, refrescarPersonas returns at once and only the title is
    // updated.
    refresco_ = new Refresco(this, [this] {
        const auto p = proyectoActual(store_);
        titulo()->fijar(p ? p->nombre : QString());
        refrescarPersonas();
    });
    connect(&store_, &Store::datosCambiados, refresco_, &Refresco::pedir);
    connect(&store_, &Store::proyectoIDCambiado, refresco_, &Refresco::pedir);
    const auto p = proyectoActual(store_);
    titulo()->fijar(p ? p->nombre : QString());
    iniciar(pestana);
}

int Equipo::pestanaInicial(const QStringList& argumentos) {
    if (argumentos.contains(QStringLiteral("--defaults")))
        return defecto;
    if (argumentos.contains(QStringLiteral("--aspecto")))
        return proyecto;
    return personas;
}

QWidget* Equipo::crearPestana(int pestana) {
    switch (pestana) {
    case personas:
        return pestanaPersonas();
    case defecto:
        return new ValoresProyecto(store_);
    case proyecto:
        return new AspectoProyecto(store_);
    // Takes the claude value. The stretch below the panel keeps it at the top of the tab instead
    // of spreading it over the full height.
    default: {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("pestanaClaude"));
        auto* c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(new ClaudeDelProyecto(store_));
        c->addStretch();
        return w;
    }
    }
}

// Builds the people tab and stores its widgets in the members that refrescarPersonas,
// seguirFormulario and invitar use. The closing refresh fills the rows and sets the form's
// visibility and button, so it has to come after all the widgets exist.
QWidget* Equipo::pestanaPersonas() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("personas"));
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);

    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("listaPersonas"));
    area->setWidgetResizable(true);
    area->setMinimumHeight(220);
    // The rows take the list's width: long names end in "…", nothing scrolls sideways.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* interior = new QWidget;
    lista_ = new QVBoxLayout(interior);
    lista_->setSpacing(6);
    area->setWidget(interior);
    capa->addWidget(area, 1);

    auto* formulario = new QWidget;
    formulario->setObjectName(QStringLiteral("formularioInvitar"));
    auto* cf = new QVBoxLayout(formulario);
    cf->setContentsMargins(0, 0, 0, 0);
    auto* encabezado = new QLabel(QStringLiteral("Invitar por correo"));
    encabezado->setFont(Apariencia::fuente(Apariencia::Texto::encabezado, QFont::DemiBold));
    cf->addWidget(encabezado);
    auto* fila = new QHBoxLayout;
    correo_ = new QLineEdit;
    correo_->setObjectName(QStringLiteral("correoInvitar"));
    correo_->setPlaceholderText(QStringLiteral("nombre@ejemplo.com"));
    admin_ = new QCheckBox(QStringLiteral("Admin"));
    admin_->setObjectName(QStringLiteral("adminInvitar"));
    invitar_ = new QPushButton(QStringLiteral("Invitar"));
    invitar_->setObjectName(QStringLiteral("invitar"));
    // In a dialog an auto-default button also answers Return. Turning that off leaves Return to
    // the field's own returnPressed connection.
    invitar_->setAutoDefault(false);
    fila->addWidget(correo_, 1);
    fila->addWidget(admin_);
    fila->addWidget(invitar_);
    cf->addLayout(fila);
    auto* nota =
        secundaria(QStringLiteral("Si ya tiene cuenta, entra al proyecto de inmediato. Si no, entrará "
                                  "cuando cree su cuenta con ese correo. No se le envía ningún correo: "
                                  "avísale tú."));
    nota->setWordWrap(true);
    cf->addWidget(nota);
    capa->addWidget(formulario);

    connect(correo_, &QLineEdit::textChanged, this, &Equipo::seguirFormulario);
    // Return sends even while an invitation is on its way; only the button waits.
    connect(correo_, &QLineEdit::returnPressed, this, &Equipo::invitar);
    connect(invitar_, &QPushButton::clicked, this, &Equipo::invitar);
    refrescarPersonas();
    return w;
}

void Equipo::seguirFormulario() {
    // Only a light test while typing: an "@" is enough to enable the button, and objecion judges
    // the whole address when it is sent.
    if (invitar_)
        invitar_->setEnabled(!enviando_ && correo_->text().contains(QLatin1Char('@')));
}

// Rebuilds the whole list from the store: first the members of the current project, then its
// invitations. Without a current project both loops skip every entry and the list stays empty.
void Equipo::refrescarPersonas() {
    if (!lista_)
        return;
    // takeAt hands over the layout item, so it is deleted here, but the row widget is separate.
    // The row is deleted later because the refresh may have begun in a click on one of its own
    // buttons, and it is hidden now so that it does not show beside the new rows until then. The
    // stretch at the end has no widget and only its item goes.
    while (QLayoutItem* item = lista_->takeAt(0)) {
        if (QWidget* v = item->widget()) {
            v->hide();
            v->deleteLater();
        }
        delete item;
    }
    const bool administro = store_.administro();
    const auto proyecto = store_.proyectoID();
    for (const MiembroProyecto& m : store_.datos().miembros) {
        if (!proyecto || m.proyectoID != *proyecto)
            continue;
        // The member's profile may not be in the store; the row then shows a dash for the name and
        // an empty address, and can still be removed by its id.
        const auto persona = store_.persona(m.perfilID);
        auto* fila = new QWidget;
        fila->setObjectName(QStringLiteral("miembro_") + m.perfilID);
        auto* cf = new QHBoxLayout(fila);
        cf->setContentsMargins(4, 2, 4, 2);
        cf->addWidget(new Avatar(persona, 26));
        auto* lineas = new QVBoxLayout;
        lineas->setSpacing(0);
        lineas->addWidget(
            linea(persona ? persona->nombre : QStringLiteral("—"), QStringLiteral("nombre"), false));
        lineas->addWidget(linea(persona ? persona->correo : QString(), QStringLiteral("correo"), true));
        cf->addLayout(lineas, 1);
        cf->addWidget(secundaria(m.esAdmin ? QStringLiteral("Admin") : QStringLiteral("Editor"),
                                 QStringLiteral("rol")));
        // Administrators can remove others from here, but their own row gets no button.
        if (administro && m.perfilID != store_.yo()) {
            auto* quitar = botonSimbolo(QStringLiteral("minus.circle"), QStringLiteral("quitar"));
            quitar->setToolTip(QStringLiteral("Quitar del proyecto"));
            // The button keeps its own copy of the id, since m refers to store data that may be
            // replaced before the click.
            const QString id = m.perfilID;
            connect(quitar, &QToolButton::clicked, this, [this, id] { store_.quitarMiembro(id); });
            cf->addWidget(quitar);
        }
        lista_->addWidget(fila);
    }
    bool encabezado = false;
    for (const Invitacion& inv : store_.datos().invitaciones) {
        if (!proyecto || inv.proyectoID != *proyecto)
            continue;
        // The heading is added with the first invitation that matches, so a project without any
        // shows no heading.
        if (!encabezado) {
            auto* t = new QLabel(QStringLiteral("Invitaciones pendientes"));
            t->setObjectName(QStringLiteral("invitacionesPendientes"));
            t->setFont(Apariencia::fuente(Apariencia::Texto::encabezado, QFont::DemiBold));
            lista_->addWidget(t);
            encabezado = true;
        }
        auto* fila = new QWidget;
        fila->setObjectName(QStringLiteral("invitacion_") + inv.id);
        auto* cf = new QHBoxLayout(fila);
        cf->setContentsMargins(4, 2, 4, 2);
        auto* sobre = new QLabel;
        sobre->setPixmap(Simbolos::icono(QStringLiteral("envelope")).pixmap(16, 16, QIcon::Disabled));
        cf->addWidget(sobre);
        cf->addWidget(linea(inv.correo, QStringLiteral("correo"), false), 1);
        cf->addWidget(secundaria(inv.esAdmin ? QStringLiteral("Admin") : QStringLiteral("Editor"),
                                 QStringLiteral("rol")));
        if (administro) {
            auto* quitar = botonSimbolo(QStringLiteral("xmark.circle"), QStringLiteral("cancelar"));
            const QString id = inv.id;
            connect(quitar, &QToolButton::clicked, this, [this, id] { store_.cancelarInvitacion(id); });
            cf->addWidget(quitar);
        }
        lista_->addWidget(fila);
    }
    // Takes the spare height so that short lists stay at the top. The clearing loop removes it
    // with the rows, so it is added again on each rebuild.
    lista_->addStretch();
    // The field's parent is the form's container, so this hides or shows the heading, field,
    // checkbox, button and note together.
    if (correo_)
        correo_->parentWidget()->setVisible(administro);
    seguirFormulario();
}

QString Equipo::limpiar(const QString& correo) {
    return Recorte::recortar(correo).toLower();
}

// Checks the shape of the address first, then looks for it among the project's invitations and
// members. It expects the result of limpiar: only the stored addresses are lowered in the
// comparisons, so an address with capitals would miss its match.
std::optional<QString> Equipo::objecion(const Store& store, const QString& limpio) {
    const qsizetype arroba = limpio.indexOf(QLatin1Char('@'));
    const QString dominio = limpio.mid(arroba + 1);
    const bool conBlancos = std::any_of(limpio.begin(), limpio.end(), [](QChar c) { return c.isSpace(); });
    if (arroba <= 0 || limpio.count(QLatin1Char('@')) != 1 || dominio.isEmpty() || !dominio.contains('.') ||
        dominio.startsWith('.') || dominio.endsWith('.') || conBlancos || limpio.size() > 254)
        return QStringLiteral("Escribe un correo válido.");
    // The backend takes a member's address without complaint and changes nothing, so it is caught here.
    const auto proyecto = store.proyectoID();
    // Without a current project there is nothing to compare with, so a well-formed address raises
    // no objection.
    if (!proyecto)
        return std::nullopt;
    for (const Invitacion& i : store.datos().invitaciones)
        if (i.proyectoID == *proyecto && i.correo.toLower() == limpio)
            return QStringLiteral("Eso ya existe.");
    for (const MiembroProyecto& m : store.datos().miembros)
        if (m.proyectoID == *proyecto)
            if (const auto g = store.persona(m.perfilID); g && g->correo.toLower() == limpio)
                return QStringLiteral("Eso ya existe.");
    return std::nullopt;
}

void Equipo::invitar() {
    if (!correo_)
        return;
    const QString limpio = limpiar(correo_->text());
    // Return gets here even when the button is disabled, so a text without "@" is dropped quietly;
    // other bad addresses get a message through the store's error.
    if (!limpio.contains(QLatin1Char('@')))
        return;
    if (const auto por = objecion(store_, limpio)) {
        store_.setError(*por);
        return;
    }
    // Set before the call starts, so the button is already disabled while the answer is awaited.
    enviando_ = true;
    seguirFormulario();
    // Remembers which project the invitation was sent for, because the user may switch to another
    // before the answer comes.
    const auto proyecto = store_.proyectoID();
    // With this as the context, the callback is not run once the sheet is destroyed. A refused
    // invitation leaves the typed address in place for another try. The tab may be gone by then,
    // hence the test of correo_; admin_ belongs to the same form and lives as long.
    QCoro::connect(store_.invitar(limpio, admin_->isChecked()), this, [this, proyecto](bool hecho) {
        enviando_ = false;
        // An answer for another project leaves this form as it is.
        if (hecho && correo_ && store_.proyectoID() == proyecto) {
            correo_->clear();
            admin_->setChecked(false);
        }
        seguirFormulario();
    });
}
