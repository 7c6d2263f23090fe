#pragma once

#include <QWidget>

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

// A disclosure group: a label row that opens and closes it when clicked anywhere, and the content below it,
// shown only while open. `fijarAbierto` never emits.
class Desplegable : public QWidget {
    Q_OBJECT
public:
    explicit Desplegable(QWidget* contenido, QWidget* parent = nullptr);

    // The label row, after the disclosure arrow; the caller fills it.
    QHBoxLayout* etiqueta() const { return etiqueta_; }
    bool abierto() const { return abierto_; }
    void fijarAbierto(bool abierto);
    // As a click on the label does.
    void alternar();

signals:
    void alternado(bool abierto);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* cabecera_;
    QToolButton* flecha_;
    QHBoxLayout* etiqueta_;
    QWidget* contenido_;
    bool abierto_ = false;
};
