#pragma once

#include "SocialCore/IdeaPropuesta.h"

#include <QWidget>

class QPushButton;
class Store;

// One idea the model proposed: format, title, brief, first lines, why, and the button that turns it into a
// new card (or says it is on the board already).
class TarjetaIdea : public QWidget {
    Q_OBJECT
public:
    TarjetaIdea(Store& store, const IdeaPropuesta& idea, QWidget* parent = nullptr);

    const IdeaPropuesta& idea() const { return idea_; }
    // Follows the current project's cards: "Ya está en el tablero" while one has this title.
    void actualizar();

    // Whether a card of the current project has exactly this title (canonically equivalent texts match).
    static bool yaEnTablero(const Store& store, const QString& titulo);
    // The format's symbol, or "square" when the text names no format.
    static QString simboloDe(const QString& formato);
    // The format's name and the pillar, joined by " · ", each left out when it is missing.
    static QString pie(const IdeaPropuesta& idea);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Store& store_;
    IdeaPropuesta idea_;
    QPushButton* crear_;
};
