#pragma once

#include "Vinculo.h"

#include <QWidget>

class TextoCreciente;

// A multi-line text of the card, 3 to 12 lines tall, on a faint rounded background.
class CampoLargo : public QWidget {
    Q_OBJECT
public:
    CampoLargo(Vinculo<QString> texto, const QString& ayuda, QWidget* parent = nullptr);
    void refrescar();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Vinculo<QString> texto_;
    TextoCreciente* campo_;
};
