#pragma once

#include "SocialCore/Proyecto.h"
#include "SocialCore/Red.h"

#include <QHash>
#include <QWidget>
#include <optional>

class CopiaProyecto;
class PieAjustes;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class Store;

// The "Por defecto" tab: who a new card starts with, its delivery-date rule and the project's networks,
// edited on a working copy that an administrator saves through the store.
class ValoresProyecto : public QWidget {
    Q_OBJECT
public:
    explicit ValoresProyecto(Store& store, QWidget* parent = nullptr);

    const std::optional<Proyecto>& copia() const;
    // The stepper's text for a number of days.
    static QString textoEntrega(qint64 dias);

private:
    void refrescar();
    void llenarPersonas(QComboBox* combo, const QString& ninguno, const std::optional<QString>& valor);
    void activarRed(Red red, bool activa);
    void marcarRed(Red red, bool marcada);

    Store& store_;
    CopiaProyecto* copia_;
    QWidget* formulario_;
    QComboBox* responsable_;
    QComboBox* revisor_;
    QCheckBox* entrega_;
    QSpinBox* dias_;
    QLabel* textoDias_;
    QHash<Red, QCheckBox*> activas_;
    QHash<Red, QCheckBox*> marcadas_;
    PieAjustes* pie_;
};
