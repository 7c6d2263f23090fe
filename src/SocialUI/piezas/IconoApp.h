#pragma once

#include <QImage>
#include <QWidget>

class QIcon;

// The application's icon drawn as shapes at any size: an orange tile with rounded corners carrying the white
// phone with its bolt, with two soft shadows. It takes exactly `tamano` × `tamano` in its layout; the shadows
// are painted past that square, over whatever lies around it.
class IconoApp : public QWidget {
    Q_OBJECT
public:
    explicit IconoApp(qreal tamano, QWidget* parent = nullptr);

    qreal tamano() const { return tamano_; }
    QSize sizeHint() const override;

    // How far the shadows reach past the tile on each side.
    static qreal margen(qreal tamano);
    // The tile with its shadows on a transparent square of side tamano + 2 × margen, at `escala` device
    // pixels per point (the image's device pixel ratio). Kept per size and scale.
    static QImage dibujo(qreal tamano, qreal escala = 1);
    // The whole drawing, shadows included, fitted into a `lado` × `lado` pixel square: the desktop's icon.
    static QImage imagen(int lado);
    // The window's icon, from the renderings at the usual desktop sizes.
    static QIcon icono();
    // Writes imagen() at 16 … 512 pixels as `nombre`.png into the hicolor theme under `temas` (the user's
    // icons folder). False when one could not be written.
    static bool instalarEnTema(const QString& temas, const QString& nombre);

private:
    class Pintor;
    qreal tamano_;
};
