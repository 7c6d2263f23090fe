#pragma once

#include "Vinculo.h"

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QVBoxLayout;
class TextoCreciente;

// An editable list of short texts (the hook options): one row per entry, identified by its position, and a
// field whose Return appends the trimmed text.
class ListaTextos : public QWidget {
    Q_OBJECT
public:
    ListaTextos(const QString& titulo, Vinculo<QStringList> textos, const QString& ayuda,
                QWidget* parent = nullptr);

    // The list with `nuevo` appended, trimmed of spaces and tabs; none when nothing is left after trimming.
    static std::optional<QStringList> agregado(QStringList textos, const QString& nuevo);

    TextoCreciente* campoFila(int i) const;
    QToolButton* quitarFila(int i) const;
    int filas() const { return static_cast<int>(filas_.size()); }
    void refrescar();

private:
    struct Fila {
        QWidget* widget;
        TextoCreciente* campo;
        QToolButton* quitar;
    };
    void agregar();

    Vinculo<QStringList> textos_;
    QVBoxLayout* capaFilas_;
    QList<Fila> filas_;
    QLineEdit* nuevo_;
};
