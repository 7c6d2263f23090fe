#pragma once

#include "Plataforma/vistas/Apariencia.h"
#include "SocialCore/Comentario.h"
#include "SocialCore/EstadoPub.h"

#include <QWidget>
#include <optional>

class Avatar;
class LineaRecortada;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;
class Segmentos;
class Store;
class TextoCreciente;

// A card's thread of comments, change requests and approvals, oldest first, with the composer and, before
// the card is approved, the button that approves it.
class Conversacion : public QWidget {
    Q_OBJECT
public:
    class FilaComentario;

    Conversacion(Store& store, const QString& publicacion, QWidget* parent = nullptr);

    // ---- Rules
    static QString placeholder(Comentario::Tipo tipo);
    // Spaces and tabs do not count; line breaks do (they enable the button, but send nothing).
    static bool puedeEnviar(const QString& texto);
    // What is sent: the text without white space and line breaks at its ends; none when nothing is left.
    static std::optional<QString> aEnviar(const QString& texto);
    static bool muestraAprobar(EstadoPub estado);
    static QString autor(const Comentario& c, const Store& store);
    struct Marca {
        QString texto;
        Apariencia::Color color;
        bool capsula;
    };
    static std::optional<Marca> marca(const Comentario& c);
    static bool tachado(const Comentario& c);
    static std::optional<QString> tituloResolver(const Comentario& c);
    static bool puedeBorrar(const Comentario& c, const QString& yo);

    void enviar();
    void aprobar();
    void refrescar();

    FilaComentario* fila(int i) const { return filas_.value(i); }
    int filas() const { return static_cast<int>(filas_.size()); }
    Comentario::Tipo tipo() const { return tipoActual_; }

private:
    Store& store_;
    QString id_;
    QVBoxLayout* capaFilas_;
    QList<FilaComentario*> filas_;
    Segmentos* tipo_;
    TextoCreciente* campo_;
    QPushButton* enviar_;
    QPushButton* aprobar_;
    Comentario::Tipo tipoActual_ = Comentario::Tipo::comentario;
    // How many rows may be built: the first ones at once, all from the next turn on.
    qsizetype limite_ = 25;
};

// One entry of the thread: avatar, author, when, its badge, its text and, for change requests, the button
// that marks it done or reopens it. One's own entries can be deleted from the context menu.
class Conversacion::FilaComentario : public QWidget {
    Q_OBJECT
public:
    FilaComentario(Store& store, const Comentario& c, QWidget* parent = nullptr);

    // Shows another entry (or the same one changed) in place.
    void mostrar(const Comentario& c);
    const Comentario& comentario() const { return c_; }
    // The context menu as it opens now (empty for entries that are not one's own).
    QMenu* menuContextual();
    // Only change requests have one.

private:
    void crearResolver();

    Store& store_;
    Comentario c_;
    Avatar* avatar_;
    LineaRecortada* autor_;
    QLabel* fecha_;
    QWidget* insignia_ = nullptr;
    QLabel* texto_;
    QPushButton* resolver_ = nullptr;
    QVBoxLayout* cuerpo_;
    class QHBoxLayout* cabecera_;
};
