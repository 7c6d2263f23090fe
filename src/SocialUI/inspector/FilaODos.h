#pragma once

#include <QWidget>

// Lays its widgets out on one row when they fit the width, else on two rows, the first holding the extra one
// of an odd number; when two rows are still too wide, on as many rows as it takes, the first rows holding
// the extra ones, so that nothing stands past the width.
class FilaODos : public QWidget {
    Q_OBJECT
public:
    explicit FilaODos(int espacio, QWidget* parent = nullptr);

    // Replaces the widgets (the old ones are deleted later).
    void setElementos(const QList<QWidget*>& elementos);
    const QList<QWidget*>& elementos() const { return elementos_; }
    // Whether the current width needs more than one row.
    bool enDosFilas() const { return dosFilas(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    bool dosFilas(int ancho) const;
    // The rows needed at `ancho`, and how many widgets row `fila` of `filas` holds.
    qsizetype filas(int ancho) const;
    qsizetype enFila(qsizetype fila, qsizetype filas) const;
    int anchoDe(qsizetype desde, qsizetype hasta) const;
    int altoFila() const;
    void colocar();

    int espacio_;
    QList<QWidget*> elementos_;
};
