#pragma once

#include <QWidget>

class QVBoxLayout;

// A titled group of editors: the symbol and heading in the headline style, then the content.
class Seccion : public QWidget {
    Q_OBJECT
public:
    Seccion(const QString& titulo, const QString& simbolo, QWidget* contenido, QWidget* parent = nullptr);
    QString titulo() const { return titulo_; }
    QString simbolo() const { return simbolo_; }
    void setTitulo(const QString& titulo);

private:
    QString titulo_;
    QString simbolo_;
    class QLabel* texto_;
};
