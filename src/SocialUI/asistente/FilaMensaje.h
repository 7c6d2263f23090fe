#pragma once

#include "SocialCore/MensajeIdea.h"

#include <QList>
#include <QWidget>

class Avatar;
class Markdown;
class QLabel;
class Store;
class TarjetaIdea;

// One message of the ideas conversation: a member's plain text beside their avatar, or the model's Markdown
// and proposed ideas beside its mark.
class FilaMensaje : public QWidget {
    Q_OBJECT
public:
    FilaMensaje(Store& store, const MensajeIdea& m, QWidget* parent = nullptr);

    const MensajeIdea& mensaje() const { return m_; }
    // Follows the store in place: the author's name and photo, and the ideas' buttons.
    void actualizar(const MensajeIdea& m);
    const QList<TarjetaIdea*>& ideas() const { return ideas_; }

private:
    Store& store_;
    MensajeIdea m_;
    Avatar* avatar_ = nullptr;
    QLabel* autor_ = nullptr;
    Markdown* markdown_ = nullptr;
    QList<TarjetaIdea*> ideas_;
};
