#pragma once

#include "SocialCore/Publicacion.h"
#include "Vinculo.h"

#include <QWidget>
#include <functional>
#include <optional>

class DatosTarjeta;
class MenuPub;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class Refresco;
class Segmentos;
class Store;
class TextoCreciente;

// The side panel that edits one card: its title, its key data and four tabs. Every editor reads the store's
// current copy of the card and hands the whole changed card to `Store::editar`; the panel refreshes in place
// from the store's change signals, coalesced.
class Inspector : public QWidget {
    Q_OBJECT
public:
    enum class Pestana { idea, texto, archivos, comentarios };
    static QList<Pestana> pestanas();
    static QString valor(Pestana p);
    static std::optional<Pestana> pestanaDesdeTexto(const QString& texto);

    Inspector(Store& store, const Publicacion& pub, QWidget* parent = nullptr);

    // ---- Rules
    static QString nombre(Pestana pestana, const Publicacion& p, const Store& store);
    // The tab of a card when none was picked: open change requests first, then by state.
    static Pestana pestanaPorRegla(const Publicacion& p, const Store& store);
    static QString tituloLaminas(FormatoPub formato);
    static bool muestraPublicado(const Publicacion& p);

    // The store's current copy of the card (valid until the store changes), or the last one seen when the
    // store no longer holds it.
    const Publicacion& p() const;
    // Changes the store's current card and hands it to `Store::editar`.
    void cambiar(const std::function<void(Publicacion&)>& cambio);
    template <typename T> Vinculo<T> campo(T Publicacion::*miembro) {
        return {[this, miembro] { return p().*miembro; },
                [this, miembro](const T& v) { cambiar([&](Publicacion& c) { c.*miembro = v; }); }};
    }

    QString nombre(Pestana pestana) const { return nombre(pestana, p(), store_); }
    // The picked tab, else the rule's.
    Pestana pestanaVisible() const;
    void setPestanaVisible(Pestana pestana);
    // The tab whose contents exist (the rule's switch waits while the person works in the shown tab).
    Pestana pestanaMostrada() const { return mostrada_; }

    // The card menu, built from the live card as it opens.
    MenuPub* nuevoMenu();
    void refrescar();

    // Ends the focus watch first: the widget's own teardown moves the focus while this part is already gone.
    ~Inspector() override;

private:
    QMetaObject::Connection enfoque_;
    void mostrar(Pestana pestana);
    QWidget* construir(Pestana pestana);
    bool focoEnContenido() const;

    Store& store_;
    QString id_;
    Publicacion ultima_;
    std::optional<Pestana> pestana_;
    Pestana mostrada_ = Pestana::idea;
    TextoCreciente* titulo_;
    DatosTarjeta* datos_;
    Segmentos* selector_;
    QVBoxLayout* capa_;
    QWidget* contenido_ = nullptr;
    std::vector<std::function<void()>> refrescos_;
    QToolButton* botonMenu_;
    QPushButton* cerrar_;
    QScrollArea* desplazable_;
    Refresco* refresco_;
};
