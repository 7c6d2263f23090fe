#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSizePolicy>
#include <QVarLengthArray>
#include <optional>

// A wrapped plain-text label whose text can be selected. A selectable label lays its text out through a
// whole text document (twice for every question), and the layouts around it ask its height at the same few
// widths and its size hints again and again while a long list is built: what was already worked out for the
// current text, font and margins is remembered.
class EtiquetaSeleccionable : public QLabel {
    Q_OBJECT
public:
    explicit EtiquetaSeleccionable(Qt::TextInteractionFlags flags = Qt::TextSelectableByMouse |
                                                                    Qt::TextSelectableByKeyboard,
                                   QWidget* parent = nullptr);

    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    // What the height depends on besides the width.
    struct Clave {
        QString texto;
        QFont fuente;
        QMargins margenes;
        int margen = 0;
        int sangria = 0;
        bool ajuste = false;
        Qt::Alignment alineacion;
        Qt::TextFormat formato = Qt::PlainText;
        Qt::TextInteractionFlags interaccion;
        QSizePolicy politica;
        int anchoMaximo = 0;
        bool operator==(const Clave&) const = default;
    };
    struct Alto {
        int ancho;
        int alto;
    };
    // Forgets what was worked out for another text, font or margins.
    void alDia() const;

    mutable Clave clave_;
    // The widths asked while a list is laid out (half a dozen, asked in turn again and again).
    mutable QVarLengthArray<Alto, 8> altos_;
    mutable std::optional<QSize> sugerido_;
    mutable std::optional<QSize> minimo_;
};
