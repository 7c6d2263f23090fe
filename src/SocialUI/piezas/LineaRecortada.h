#pragma once

#include <QLabel>

// One line of text cut at the label's own width with an ellipsis, cut again whenever the width changes; as a
// link it is escaped, never read as markup. `completo()` is the whole text.
class LineaRecortada : public QLabel {
    Q_OBJECT
public:
    explicit LineaRecortada(QWidget* parent = nullptr);

    void fijar(const QString& texto, bool enlace = false);
    const QString& completo() const { return texto_; }
    bool esEnlace() const { return enlace_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void recortar();

    QString texto_;
    bool enlace_ = false;
};
