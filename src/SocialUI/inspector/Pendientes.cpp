/*
 * Runs a checklist whose rows are matched to the to-dos by index, with the list itself read and
 * written through pendientes_. Ticking and typing go through cambiar, which changes one entry in a
 * fresh copy and writes the whole list back. Ticking, adding and removing then call refrescar,
 * because they alter how rows look or how many there are. refrescar must not set off those same
 * handlers while it fills the widgets, so it blocks the check box's signal.
 */
#include "Pendientes.h"

#include "Controles.h"
#include "EnSitio.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/Recorte.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

Pendientes::Pendientes(Vinculo<QList<Pendiente>> pendientes, QWidget* parent)
    : QWidget(parent), pendientes_(std::move(pendientes)) {
    auto* capa = columnaDeLista(this, 4, capaFilas_);
    nuevo_ = new QLineEdit;
    nuevo_->setObjectName(QStringLiteral("nuevoPendiente"));
    nuevo_->setPlaceholderText(QStringLiteral("Agregar pendiente"));
    hacerLlano(nuevo_);
    Apariencia::colorearTexto(nuevo_, Apariencia::Color::secundario);
    capa->addWidget(nuevo_);
    connect(nuevo_, &QLineEdit::returnPressed, this, [this] {
        if (auto lista = agregado(pendientes_.leer(), nuevo_->text())) {
            pendientes_.escribir(*lista);
            nuevo_->clear();
            refrescar();
        }
    });
    refrescar();
}

// The new entry starts as not done and goes last. Text that is empty after trimming gives none,
// and the caller then leaves the field as it is.
std::optional<QList<Pendiente>> Pendientes::agregado(QList<Pendiente> lista, const QString& nuevo) {
    const QString t = Recorte::recortar(nuevo);
    if (t.isEmpty()) {
        return std::nullopt;
    }
    lista.append(Pendiente(t, false));
    return lista;
}

QCheckBox* Pendientes::casillaFila(int i) const {
    return i < filas_.size() ? filas_[i].hecho : nullptr;
}

QLineEdit* Pendientes::campoFila(int i) const {
    return i < filas_.size() ? filas_[i].texto : nullptr;
}

QToolButton* Pendientes::quitarFila(int i) const {
    return i < filas_.size() ? filas_[i].quitar : nullptr;
}

// The change is applied before this returns, so callers may pass a lambda that captures by
// reference. An index past the end writes nothing.
void Pendientes::cambiar(int i, const std::function<void(Pendiente&)>& cambio) {
    QList<Pendiente> lista = pendientes_.leer();
    if (i < lista.size()) {
        cambio(lista[i]);
        pendientes_.escribir(lista);
    }
}

void Pendientes::refrescar() {
    const QList<Pendiente> lista = pendientes_.leer();
    quitarSobrantes(filas_, lista.size());
    while (filas_.size() < lista.size()) {
        const int i = static_cast<int>(filas_.size());
        Fila f;
        f.widget = new QWidget;
        auto* fila = new QHBoxLayout(f.widget);
        fila->setContentsMargins(0, 0, 0, 0);
        f.hecho = new QCheckBox;
        f.hecho->setObjectName(QStringLiteral("hecho%1").arg(i));
        f.texto = new QLineEdit;
        f.texto->setObjectName(QStringLiteral("pendiente%1").arg(i));
        hacerLlano(f.texto);
        f.quitar = botonQuitar(QStringLiteral("quitarPendiente%1").arg(i));
        fila->addWidget(f.hecho);
        fila->addWidget(f.texto, 1);
        fila->addWidget(f.quitar);
        connect(f.hecho, &QCheckBox::toggled, this, [this, i](bool hecho) {
            cambiar(i, [hecho](Pendiente& p) { p.hecho = hecho; });
            // The strike-out and colour of the text depend on the tick, so the row has to be
            // brought up to date after the write.
            refrescar();
        });
        // textEdited fires for the user's typing but not for setText, so filling the field from
        // code does not write the list again.
        connect(f.texto, &QLineEdit::textEdited, this,
                [this, i](const QString& t) { cambiar(i, [&t](Pendiente& p) { p.texto = t; }); });
        connect(f.quitar, &QToolButton::clicked, this, [this, i] {
            QList<Pendiente> actual = pendientes_.leer();
            if (i < actual.size()) {
                // Copied, since removeIf shifts entries in the list that holds the original id.
                const QString id = actual[i].id;
                actual.removeIf([&id](const Pendiente& p) { return p.id == id; });
                pendientes_.escribir(actual);
                refrescar();
            }
        });
        capaFilas_->addWidget(f.widget);
        filas_.append(f);
    }
    for (qsizetype i = 0; i < lista.size(); ++i) {
        Fila& f = filas_[i];
        if (f.hecho->isChecked() != lista[i].hecho) {
            // Without the blocker setChecked would emit toggled, which writes the list and calls
            // refrescar again from inside this loop.
            const QSignalBlocker b(f.hecho);
            f.hecho->setChecked(lista[i].hecho);
        }
        EnSitio::texto(f.texto, lista[i].texto);
        QFont fuente = f.texto->font();
        // The strike-out doubles as the record of the state last drawn, so font and colour change
        // together and only when the tick differs. A new row for an open to-do has no strike-out
        // and keeps its initial colour.
        if (fuente.strikeOut() != lista[i].hecho) {
            fuente.setStrikeOut(lista[i].hecho);
            f.texto->setFont(fuente);
            Apariencia::colorearTexto(f.texto, lista[i].hecho ? Apariencia::Color::secundario
                                                              : Apariencia::Color::primario);
        }
    }
}
