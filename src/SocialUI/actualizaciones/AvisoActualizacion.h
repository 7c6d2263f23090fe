#pragma once

#include <QWidget>

class Actualizaciones;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The update card at the foot of the sidebar: what the updater is doing, and the restart or the manual
// download. Takes no space while there is nothing to say.
class AvisoActualizacion : public QWidget {
    Q_OBJECT
public:
    explicit AvisoActualizacion(QWidget* parent = nullptr);
    // On another updater than the shared one (tests).
    AvisoActualizacion(Actualizaciones& act, QWidget* parent = nullptr);

    // "42 %" for 0.424: the nearest whole percent, halves away from zero.
    static QString porcentaje(double avance);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void actualizar();
    QWidget* fila(const QString& texto);
    QWidget* tarjeta(const QString& texto, QPushButton* boton);
    QWidget* cabecera(const QString& simbolo, const QString& titulo, QLabel* segunda);

    Actualizaciones& act_;
    QVBoxLayout* capa_;
    QWidget* contenido_ = nullptr;
    QLabel* avance_ = nullptr;
    QProgressBar* barra_ = nullptr;
};
