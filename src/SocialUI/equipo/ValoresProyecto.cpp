/*
 * Edits a project's defaults on the working copy held by copia_, never on the project itself. Each
 * control's handler changes the copy and then calls refrescar(), which rewrites all the controls
 * from the copy and tells the footer whether it differs and may be saved. The store gets the copy
 * only when the footer emits guardar; descartar hands the reset to copia_. Because refrescar()
 * sets controls from code, the handlers must react to the user alone: they listen to clicked and
 * activated, or have their signals blocked meanwhile.
 */
#include "ValoresProyecto.h"

#include "CopiaProyecto.h"
#include "PieAjustes.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/ProyectoActual.h"
#include "SocialUI/store/Store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QLabel* nota(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setWordWrap(true);
    l->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(l, Apariencia::Color::secundario);
    return l;
}
} // namespace

ValoresProyecto::ValoresProyecto(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("valoresProyecto"));
    // The callback uses formulario_, pie_ and the controls, so it must not run before the
    // constructor has created them.
    copia_ = new CopiaProyecto(
        store_, [this] { refrescar(); }, this);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    formulario_ = new QWidget;
    auto* cf = new QVBoxLayout(formulario_);
    cf->setContentsMargins(0, 0, 0, 0);

    auto* tarjeta = new QGroupBox(QStringLiteral("Cada tarjeta nueva"));
    auto* ct = new QFormLayout(tarjeta);
    responsable_ = new QComboBox;
    responsable_->setObjectName(QStringLiteral("responsable"));
    revisor_ = new QComboBox;
    revisor_->setObjectName(QStringLiteral("revisor"));
    ct->addRow(QStringLiteral("Responsable"), responsable_);
    ct->addRow(QStringLiteral("Aprueba"), revisor_);
    auto* filaEntrega = new QHBoxLayout;
    entrega_ = new QCheckBox;
    entrega_->setObjectName(QStringLiteral("entrega"));
    dias_ = new QSpinBox;
    dias_->setObjectName(QStringLiteral("dias"));
    dias_->setRange(0, 60);
    textoDias_ = new QLabel;
    textoDias_->setObjectName(QStringLiteral("textoEntrega"));
    filaEntrega->addWidget(entrega_);
    filaEntrega->addWidget(textoDias_, 1);
    filaEntrega->addWidget(dias_);
    ct->addRow(QStringLiteral("Entrega"), filaEntrega);
    ct->addRow(
        nota(QStringLiteral("La entrega se mueve sola cuando cambias la fecha de salida, salvo que alguien "
                            "la haya puesto a mano.")));
    cf->addWidget(tarjeta);

    auto* redes = new QGroupBox(QStringLiteral("Redes del proyecto"));
    auto* cr = new QVBoxLayout(redes);
    cr->setSpacing(2);
    // One row per network. The two maps let refrescar() find the boxes again, and the handlers
    // capture r by value because they outlive the loop.
    for (const Red r : todos<Red>()) {
        auto* fila = new QHBoxLayout;
        auto* activa = new QCheckBox(nombre(r));
        activa->setObjectName(QStringLiteral("red_") + valor(r));
        auto* marcada = new QCheckBox(QStringLiteral("Marcada al crear"));
        marcada->setObjectName(QStringLiteral("marcada_") + valor(r));
        marcada->setFont(Apariencia::fuente(Apariencia::Texto::caption));
        fila->addWidget(activa);
        fila->addStretch();
        fila->addWidget(marcada);
        cr->addLayout(fila);
        activas_.insert(r, activa);
        marcadas_.insert(r, marcada);
        // clicked is emitted for the user's clicks but not for setChecked(), so refrescar() cannot
        // set off an edit.
        connect(activa, &QCheckBox::clicked, this, [this, r](bool on) { activarRed(r, on); });
        connect(marcada, &QCheckBox::clicked, this, [this, r](bool on) { marcarRed(r, on); });
    }
    cr->addWidget(
        nota(QStringLiteral("Solo las redes activas aparecen en las tarjetas. «Marcada al crear» la deja "
                            "elegida en cada tarjeta nueva.")));
    cf->addWidget(redes);
    capa->addWidget(formulario_);
    capa->addStretch();
    pie_ = new PieAjustes(store_);
    capa->addWidget(pie_);

    // Connects one person combo to one optional field of the project. The pointer to member lets
    // the same code serve both fields, and combo and campo are captured by value because the
    // handler outlives this lambda.
    auto elegirPersona = [this](QComboBox* combo, std::optional<QString> Proyecto::*campo) {
        connect(combo, &QComboBox::activated, this, [this, combo, campo](int i) {
            if (!copia_->p)
                return;
            // The first option carries an empty id, which is stored as no value; any other option
            // stores that person's id.
            const QString id = combo->itemData(i).toString();
            (*copia_->p).*campo = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            refrescar();
        });
    };
    elegirPersona(responsable_, &Proyecto::responsableDefault);
    elegirPersona(revisor_, &Proyecto::revisorDefault);
    connect(entrega_, &QCheckBox::clicked, this, [this](bool on) {
        if (!copia_->p)
            return;
        // Turned on again it starts over at 3, not at the number chosen before.
        copia_->p->diasEntrega = on ? std::optional<qint64>(3) : std::nullopt;
        refrescar();
    });
    connect(dias_, &QSpinBox::valueChanged, this, [this](int n) {
        // Without a delivery rule in the copy there is no number to change, and the spin box must
        // not create one.
        if (!copia_->p || !copia_->p->diasEntrega)
            return;
        copia_->p->diasEntrega = n;
        refrescar();
    });
    connect(pie_, &PieAjustes::descartar, this, [this] {
        copia_->descartar();
        refrescar();
    });
    connect(pie_, &PieAjustes::guardar, this, [this] {
        if (!copia_->p)
            return;
        store_.guardarProyecto(*copia_->p);
        pie_->guardado();
        refrescar();
    });

    refrescar();
}

// Zero and one have their own wording; from there the number is put in front, so 3 gives "3 días
// antes de la salida".
QString ValoresProyecto::textoEntrega(qint64 dias) {
    if (dias == 0)
        return QStringLiteral("El mismo día de la salida");
    if (dias == 1)
        return QStringLiteral("1 día antes de la salida");
    return QString::number(dias) + QStringLiteral(" días antes de la salida");
}

// Rebuilds the options on each refresh: the "nobody" option first, then the members of the copy's
// project whose person the store can find. No value looks up the empty id and lands on that first
// option. An id that is not listed makes findData() return -1, which leaves the combo without a
// selection.
void ValoresProyecto::llenarPersonas(QComboBox* combo, const QString& ninguno,
                                     const std::optional<QString>& valor) {
    const QSignalBlocker b(combo);
    combo->clear();
    combo->addItem(ninguno, QString());
    for (const MiembroProyecto& m : store_.datos().miembros)
        if (copia_->p && m.proyectoID == copia_->p->id)
            if (const auto g = store_.persona(m.perfilID))
                combo->addItem(g->nombre, g->id);
    // A stored person who is not offered (left the project, not loaded) stays stored: nothing is shown
    // chosen, and nothing is written until someone picks an option.
    combo->setCurrentIndex(combo->findData(valor.value_or(QString())));
}

// Brings the whole tab in line with the copy and the current project. With no current project the
// form and the footer are hidden and nothing else is touched. With a project but no copy, the
// networks come from the project, while the people and the delivery rule show their empty state.
void ValoresProyecto::refrescar() {
    const auto actual = proyectoActual(store_);
    formulario_->setVisible(actual.has_value());
    pie_->setVisible(actual.has_value());
    if (!actual)
        return;
    const Proyecto& v = copia_->p ? *copia_->p : *actual;
    llenarPersonas(responsable_, QStringLiteral("Quien crea la tarjeta"),
                   copia_->p ? copia_->p->responsableDefault : std::nullopt);
    llenarPersonas(revisor_, QStringLiteral("Nadie"), copia_->p ? copia_->p->revisorDefault : std::nullopt);
    {
        // Blocking the signals matters most for dias_, whose valueChanged would write into the
        // copy. With 75 days stored, the spin box is set to 60 while the label says 75; unblocked,
        // that 60 would replace the 75. Taking the minimum before the cast also keeps a huge
        // number from overflowing int.
        const QSignalBlocker b1(entrega_);
        const QSignalBlocker b2(dias_);
        const bool conDias = copia_->p && copia_->p->diasEntrega.has_value();
        entrega_->setChecked(conDias);
        dias_->setVisible(conDias);
        // A stored number past the stepper's range is shown as stored, not clamped.
        if (conDias)
            dias_->setValue(int(std::min<qint64>(*copia_->p->diasEntrega, 60)));
        textoDias_->setText(conDias ? textoEntrega(*copia_->p->diasEntrega)
                                    : QStringLiteral("Sin fecha automática"));
        Apariencia::colorearTexto(textoDias_,
                                  conDias ? Apariencia::Color::primario : Apariencia::Color::secundario);
    }
    for (const Red r : todos<Red>()) {
        const QSignalBlocker b1(activas_[r]);
        const QSignalBlocker b2(marcadas_[r]);
        const bool activa = v.redes.contains(r);
        activas_[r]->setChecked(activa);
        // An inactive network cannot be preselected, so its second box is hidden.
        marcadas_[r]->setVisible(activa);
        marcadas_[r]->setChecked(v.redesDefault.contains(r));
    }
    const bool administro = store_.administro();
    formulario_->setEnabled(administro);
    // Saving needs at least one active network. If an administrator unticks the last one, the copy
    // differs but is not valid: "Descartar" is enabled and "Guardar" is not.
    pie_->seguir(administro, copia_->p && *copia_->p != *actual, copia_->p && !copia_->p->redes.isEmpty());
}

// Turning a network off also removes it from the preselected ones, so redesDefault does not keep a
// network that was just dropped. Turning it on appends it: with [A, B], switching A off and on
// again leaves [B, A]. The box mirrors the list, so a click that ticks it means the network was
// absent and no duplicate is added.
void ValoresProyecto::activarRed(Red red, bool activa) {
    if (!copia_->p)
        return;
    if (activa) {
        copia_->p->redes.append(red);
    } else {
        copia_->p->redes.removeAll(red);
        copia_->p->redesDefault.removeAll(red);
    }
    refrescar();
}

// Reached from a box that is shown only for active networks, which is why it does not check redes
// itself.
void ValoresProyecto::marcarRed(Red red, bool marcada) {
    if (!copia_->p)
        return;
    if (marcada)
        copia_->p->redesDefault.append(red);
    else
        copia_->p->redesDefault.removeAll(red);
    refrescar();
}

// Refers to the live copy, which later edits change; it is empty while there is no copy.
const std::optional<Proyecto>& ValoresProyecto::copia() const {
    return copia_->p;
}
