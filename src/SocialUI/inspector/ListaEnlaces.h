#pragma once

#include "SocialCore/Enlace.h"
#include "Vinculo.h"

#include <QWidget>

class LineaRecortada;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// A list of named links: each row opens its address when the desktop may, and an add row takes a name and a
// pasted address.
class ListaEnlaces : public QWidget {
    Q_OBJECT
public:
    ListaEnlaces(const QString& titulo, Vinculo<QList<Enlace>> enlaces, const QString& simbolo,
                 QWidget* parent = nullptr);

    // What a row shows: the title, or the address when the title is empty, and whether it is a link.
    struct Etiqueta {
        QString texto;
        bool enlace;
    };
    static Etiqueta etiqueta(const Enlace& e);
    // The link that `nombre` and `url` make, when the address has a full stop.
    static std::optional<Enlace> nuevo(const QString& nombre, const QString& url);
    // Adds the link of the add row; false (both fields kept) when the address is refused.
    bool agregar();

    QLabel* etiquetaFila(int i) const;
    QToolButton* quitarFila(int i) const;
    int filas() const { return static_cast<int>(filas_.size()); }
    void refrescar();

private:
    struct Fila {
        QWidget* widget;
        LineaRecortada* etiqueta;
        QToolButton* quitar;
        Enlace mostrado;
    };

    Vinculo<QList<Enlace>> enlaces_;
    QString simbolo_;
    QVBoxLayout* capaFilas_;
    QList<Fila> filas_;
    QLineEdit* nombre_;
    QLineEdit* url_;
    QPushButton* agregar_;
};
