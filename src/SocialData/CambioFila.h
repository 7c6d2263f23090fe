#pragma once

#include "SocialData/Tablas.h"

#include <QJsonObject>
#include <QString>
#include <functional>

// One change event of a followed table, read as a load reads its rows. The rows of the tables kept without a
// load (`TablasSolas`) come with the row itself; a change of any other table, or an event that could not be
// read, comes without one and asks for a full load.
struct CambioFila {
    enum class Tipo { alta, cambio, baja };
    using Fila = TablasSolas::Variante;

    Tipo tipo = Tipo::cambio;
    QString tabla;
    QString id; // lower-case; of the old row for a deletion
    Fila fila;  // none for a deletion
    // False for an event that could not be read and for the tables whose rows are not kept alone.
    bool legible = false;

    // Reads the "data" part of a postgres_changes event: {"table", "type", "record", "old_record",
    // "errors", …}. Never throws: what cannot be read is returned with `legible` false.
    static CambioFila leer(const QJsonObject& datos);
};

// What a change listener calls for every change event, on the main thread.
using AlCambiar = std::function<void(const CambioFila&)>;
