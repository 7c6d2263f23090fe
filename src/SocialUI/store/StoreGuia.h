#pragma once

// The unit of the guide, ideas and audits: its state. Internal to the store.

#include "SocialUI/store/Promesa.h"
#include "SocialUI/store/Store.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

struct Store::EstadoGuia {
    // Changes being applied, as "audit id/position", and audits whose analysis request runs: neither starts
    // twice.
    QSet<QString> aplicando;
    QSet<QString> auditando;
};
