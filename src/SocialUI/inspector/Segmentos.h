#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

// A segmented picker: one checkable segment per text, exactly one chosen. Picking a segment emits
// `elegido`; `fijar` and `setTextos` never emit.
class Segmentos : public QWidget {
    Q_OBJECT
public:
    explicit Segmentos(const QStringList& textos = {}, QWidget* parent = nullptr);

    // Renames the segments in place (their number may change); the chosen one stays chosen.
    void setTextos(const QStringList& textos);
    QStringList textos() const;
    void fijar(int indice);
    int actual() const;
    QPushButton* segmento(int indice) const;
    // Segments take the full width instead of their natural size.
    void setEstirar(bool estirar);

signals:
    void elegido(int indice);

private:
    QButtonGroup* grupo_;
    QHBoxLayout* capa_;
    QList<QPushButton*> botones_;
};
