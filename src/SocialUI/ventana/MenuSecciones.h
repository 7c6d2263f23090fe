#pragma once

#include "SocialUI/store/Pantalla.h"
#include "SocialUI/store/VistaProyecto.h"

#include <QList>
#include <QWidget>
#include <optional>

class QToolButton;
class QVariantAnimation;
class Store;

// The capsule of five buttons in the toolbar that switches between the calendar, the board, the ideas,
// the guide and the audits. The current place shows its title and a tinted pill that slides between
// buttons.
class MenuSecciones : public QWidget {
    Q_OBJECT
public:
    enum class Lugar { calendario, tablero, ideas, guia, auditorias };
    static QList<Lugar> lugares();
    static QString valor(Lugar lugar);
    static std::optional<Lugar> lugarDesdeTexto(const QString& texto);
    static QString titulo(Lugar lugar);
    static QString simbolo(Lugar lugar);
    static Lugar actual(Pantalla pantalla, VistaProyecto vista);

    explicit MenuSecciones(Store& store, QWidget* parent = nullptr);

    Lugar actual() const;
    void ir(Lugar lugar);
    QToolButton* boton(Lugar lugar) const;
    // Where the highlight is drawn now (it moves while the animation runs).
    QRectF pastilla() const { return pastilla_; }

    static constexpr int kAncho = 302;
    static constexpr int kAlto = 34;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void seguirStore(bool animar);
    void colocar();

    Store& store_;
    QList<QToolButton*> botones_;
    QVariantAnimation* animacion_;
    QRectF pastilla_;
    Lugar mostrado_ = Lugar::calendario;
};
