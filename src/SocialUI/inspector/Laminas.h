#pragma once

#include "SocialCore/Lamina.h"
#include "Vinculo.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TextoCreciente;

// The numbered slide (or scene) texts of a card, with a button that appends an empty one.
class Laminas : public QWidget {
    Q_OBJECT
public:
    Laminas(Vinculo<QList<Lamina>> laminas, QWidget* parent = nullptr);

    // 1 plus the position of the slide with that id; 1 when none has it.
    static int numero(const QList<Lamina>& laminas, const QString& id);
    static QList<Lamina> sin(QList<Lamina> laminas, const QString& id);

    TextoCreciente* campoFila(int i) const;
    QToolButton* quitarFila(int i) const;
    QLabel* numeroFila(int i) const;
    int filas() const { return static_cast<int>(filas_.size()); }
    void refrescar();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Puts each number on the first baseline of its slide's text.
    void alinearNumeros();

    struct Fila {
        QWidget* widget;
        QLabel* numero;
        TextoCreciente* campo;
        QToolButton* quitar;
    };

    Vinculo<QList<Lamina>> laminas_;
    QVBoxLayout* capaFilas_;
    QList<Fila> filas_;
    QPushButton* agregar_;
};
