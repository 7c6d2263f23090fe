#pragma once

#include "SocialCore/Publicacion.h"

#include <QWidget>

class Avatar;
class EtiquetaEstado;
class QMimeData;
class Store;

// The tile of one card: the full form on the board and in the tray, the compact one in the calendar's
// day cells. A click toggles the selection, a drag carries the card's id as plain text, and the context
// menu offers the card's quick actions.
class TarjetaPub : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnchoMinimo = 20;
    struct Indicadores {
        int cambios = 0;
        int comentarios = 0;
        int hechos = 0;
        int pendientes = 0;
        int adjuntos = 0;
        bool operator==(const Indicadores&) const = default;
    };

    TarjetaPub(Store& store, Publicacion pub, bool compacta, bool mostrarEstado, QWidget* parent = nullptr);

    const Publicacion& pub() const { return pub_; }
    bool compacta() const { return compacta_; }
    void setPub(const Publicacion& pub);
    // On the board a tile is also a drop target: a card dropped on it goes just before it.
    void setAceptaSoltar(bool acepta);

    static QString tituloDe(const Publicacion& pub);
    // The title's text in at most two lines of `ancho`, each cut with an ellipsis where it does not fit.
    static QStringList lineasDelTitulo(const QString& titulo, const QFont& fuente, int ancho);
    // Whether a compact tile `ancho` wide shows at least a title's first letters and "…".
    static bool legible(int ancho);
    static QString textoFecha(const Publicacion& pub);
    static Indicadores indicadores(const Publicacion& pub, const Store& store);
    // Whether the full tile has a row of indicators at all.
    static bool conIndicadores(const Publicacion& pub, const Indicadores& ind);
    bool seleccionada() const;
    // What a drag of this tile carries.
    QMimeData* mimeArrastre() const;
    QPixmap vistaArrastre() const;
    // The tooltip text of the responsible person's badge (full form only).

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dragMoveEvent(QDragMoveEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    QFont fuenteTitulo() const;
    int altoTitulo(int anchoTexto) const;
    int anchoTextoTitulo(int ancho) const;
    void colocarHijos();
    void ajustarAlto();
    void sincronizarHijos();
    bool aceptable(const QMimeData* datos) const;

    Store& store_;
    Publicacion pub_;
    bool compacta_;
    bool mostrarEstado_;
    Avatar* avatar_ = nullptr;
    EtiquetaEstado* etiqueta_ = nullptr;
    mutable int cacheAncho_ = -1;
    mutable QString cacheTitulo_;
    mutable int cacheAlto_ = 0;
    QPoint inicio_;
    bool arrastrando_ = false;
};
