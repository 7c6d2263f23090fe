#pragma once

#include "SocialCore/SeccionGuia.h"

#include <QWidget>
#include <functional>

class Markdown;
class QLabel;
class QPushButton;
class QGraphicsOpacityEffect;
class Store;

// One guide section read: its title, "Editar" while the pointer is over it, the rendered content and who
// changed it last. A double click anywhere on it opens the editor.
class LecturaSeccion : public QWidget {
    Q_OBJECT
public:
    LecturaSeccion(Store& store, const SeccionGuia& seccion, std::function<void()> editar,
                   QWidget* parent = nullptr);

    // Updates the texts in place.
    void setSeccion(const SeccionGuia& seccion);
    bool encima() const { return encima_; }
    // "Actualizada …" for a section, or empty when it has no change time.
    static QString lineaActualizada(const Store& store, const SeccionGuia& seccion);

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* objeto, QEvent* e) override;

private:
    void setEncima(bool encima);

    Store& store_;
    SeccionGuia seccion_;
    std::function<void()> editar_;
    bool encima_ = false;
    QLabel* titulo_;
    QPushButton* editarBoton_;
    QGraphicsOpacityEffect* opacidad_;
    Markdown* contenido_;
    QLabel* actualizada_;
};
