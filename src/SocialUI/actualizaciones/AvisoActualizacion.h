#pragma once

#include <QEasingCurve>
#include <QWidget>

class Actualizaciones;
class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QPushButton;
class QVariantAnimation;

// The update card at the foot of the sidebar: what the updater is doing, and the restart or the manual
// download. Takes no space while there is nothing to say. It rises from its bottom edge while fading in and
// leaves the same way; a change of state moves to the new size on a spring.
class AvisoActualizacion : public QWidget {
    Q_OBJECT
public:
    explicit AvisoActualizacion(QWidget* parent = nullptr);
    // On another updater than the shared one (tests).
    AvisoActualizacion(Actualizaciones& act, QWidget* parent = nullptr);

    // "42 %" for 0.424: the nearest whole percent, halves away from zero.
    static QString porcentaje(double avance);
    // The curve of every move of the card: a spring of 0.5 s response and 0.85 damping fraction.
    static QEasingCurve resorte();

    // Puts a running entrance, exit or change in its final state at once (tests, screenshots).
    void terminarAnimacion();
    bool animando() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void actualizar();
    // The height the current content asks for at the current width, background and gap below included.
    int altoNatural() const;
    void moverHacia(qreal alto, qreal opacidad);
    void aplicar(qreal alto, qreal opacidad);
    void colocar();
    void mostrarAvance();
    void terminado();
    void quitarContenido();
    QWidget* fila(const QString& texto);
    QWidget* tarjeta(const QString& texto, QPushButton* boton);
    QWidget* cabecera(const QString& simbolo, const QString& titulo, QLabel* segunda);

    Actualizaciones& act_;
    QWidget* contenido_ = nullptr;
    QLabel* avance_ = nullptr;
    QProgressBar* barra_ = nullptr;
    QVariantAnimation* animacion_;
    QGraphicsOpacityEffect* opacidadEfecto_ = nullptr;
    qreal alto_ = 0;
    qreal opacidad_ = 0;
    qreal altoDesde_ = 0, opacidadDesde_ = 0;
    qreal altoHasta_ = 0, opacidadHasta_ = 0;
};
