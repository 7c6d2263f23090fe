#pragma once

#include "SocialUI/asistente/lectura/LecturaMarkdown.h"

#include <QTextBrowser>
#include <QVarLengthArray>
#include <optional>

class QLabel;

// Renders Markdown from people and the model: one selectable document of blocks 6 px apart, built from the
// parsed runs only (never from markup in the text). A link opens only through `Enlaces`, which refuses
// anything but web and mail addresses.
class Markdown : public QTextBrowser {
    Q_OBJECT
public:
    explicit Markdown(const QString& texto = {}, QWidget* parent = nullptr);

    const QString& texto() const { return texto_; }
    // Rebuilds only when the text changed.
    void setTexto(const QString& texto);

    // The blocks shown, in order.
    const QList<LecturaMarkdown::Bloque>& bloques() const { return bloques_; }
    // Link targets of the whole text; a link's anchor is its index here.
    const QStringList& enlaces() const { return enlaces_; }
    // Opens the link at `indice` as a click would; false when it was refused.
    bool abrirEnlace(int indice) const;

    // One line of inline Markdown as a label (rich text made from the runs, every text escaped).
    static QLabel* enLinea(const QString& texto, QWidget* parent = nullptr);
    // The label's rich text for a parsed line; exposed for the tests of escaping.
    static QString html(const LecturaMarkdown::Linea& linea);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void construir();
    // A long text is laid out only as far as it is painted: its height is first an estimate, and the whole
    // layout runs on the next turn of the event loop, which makes the height exact.
    bool largo() const;
    int estimado(int ancho) const;
    std::optional<int> exacto(int ancho) const;
    void pedirCompleto(int ancho) const;
    void completar();
    // The text view sets its scroll range from the laid-out text.
    void ajustarDesplazamiento();

    QString texto_;
    QList<LecturaMarkdown::Bloque> bloques_;
    QStringList enlaces_;
    int altoCalculado_ = -1;
    // Exact heights of a long text by width, and the width whose whole layout is awaited.
    mutable QVarLengthArray<QPair<int, int>, 8> exactos_;
    mutable std::optional<int> pendiente_;
};
