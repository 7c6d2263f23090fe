/*
 * Declares a checklist widget that holds one set of row widgets per to-do and reaches the list
 * itself through a Vinculo, with the index as the tie between the two.
 */
#pragma once

#include "SocialCore/Pendiente.h"
#include "Vinculo.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The card's checklist: tick, retype or remove a to-do; Return in the last field appends one.
class Pendientes : public QWidget {
    Q_OBJECT
public:
    Pendientes(Vinculo<QList<Pendiente>> pendientes, QWidget* parent = nullptr);

    // The list with the trimmed text added as an open to-do; none when trimming leaves nothing.
    static std::optional<QList<Pendiente>> agregado(QList<Pendiente> lista, const QString& nuevo);

    QCheckBox* casillaFila(int i) const;
    QLineEdit* campoFila(int i) const;
    QToolButton* quitarFila(int i) const;
    int filas() const { return static_cast<int>(filas_.size()); }
    void refrescar();

private:
    struct Fila {
        QWidget* widget;
        QCheckBox* hecho;
        QLineEdit* texto;
        QToolButton* quitar;
    };
    void cambiar(int i, const std::function<void(Pendiente&)>& cambio);

    Vinculo<QList<Pendiente>> pendientes_;
    QVBoxLayout* capaFilas_;
    // The position in this list is the entry's index, which the row's handlers capture when it is
    // made.
    QList<Fila> filas_;
    QLineEdit* nuevo_;
};
