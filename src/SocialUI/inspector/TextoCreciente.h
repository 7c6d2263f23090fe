#pragma once

#include <QTextEdit>

// A plain-text field that wraps and grows with its text between a least and a greatest number of lines, and
// scrolls past the greatest. Return either submits (`enviado`; Shift+Return breaks the line), is ignored, or
// breaks the line, as the field is made.
class TextoCreciente : public QTextEdit {
    Q_OBJECT
public:
    enum class Retorno { salto, envia, nada };

    TextoCreciente(int minLineas, int maxLineas, Retorno retorno = Retorno::salto, QWidget* parent = nullptr);

    QString texto() const { return toPlainText(); }
    // Shows `texto` without emitting, only when it differs from what the field holds; while the field has the
    // focus its cursor keeps its place (or the nearest one left), else it goes to the end.
    void fijarTexto(const QString& texto);
    // Without frame or background of its own.
    void setLlano(bool llano);
    int alturaDeLineas(int lineas) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The text changed by the person (not by `fijarTexto`).
    void editado(const QString& texto);
    void enviado();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ajustar();

    int minLineas_;
    int maxLineas_;
    Retorno retorno_;
    int altura_ = 0;
};
