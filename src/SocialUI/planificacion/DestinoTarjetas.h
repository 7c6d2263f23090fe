#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Makes a widget a drop target for card tiles: any plain-text drop is taken as a card id and handed on.
// While a drag hovers, `encima` is set and the widget repaints its highlight.
class DestinoTarjetas : public QObject {
    Q_OBJECT
public:
    DestinoTarjetas(QWidget* objetivo, std::function<void(const QString& id)> soltar);
    bool encima() const { return encima_; }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void setEncima(bool encima);

    QWidget* objetivo_;
    std::function<void(const QString&)> soltar_;
    bool encima_ = false;
};
