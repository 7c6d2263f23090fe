#pragma once

#include "Plataforma/vistas/Apariencia.h"

#include <QStringList>
#include <QWidget>

// A titled list of an audit's result, each item with the list's symbol in its colour; nothing at all when
// it has no items.
class Lista : public QWidget {
    Q_OBJECT
public:
    Lista(const QString& titulo, const QString& simbolo, Apariencia::Color color, const QStringList& items,
          QWidget* parent = nullptr);
};
