#pragma once

#include "realtime/Cambio.h"

#include <boost/json/object.hpp>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gateway::realtime {

// What one snapshot of the database says of a batch, whoever asks: the entries whose row still
// exists and, of the projects asked about (those of deletes and of gone rows), those that exist.
struct Existencia {
    std::vector<bool> entradas;
    std::set<std::string> proyectos;
};

// What the check found for one group of subscribers (one role and claims) in that snapshot.
struct Vista {
    bool fallida = false;                             // the check failed: the group gets nothing
    std::vector<bool> entradas;                       // entries whose row it can read
    std::map<std::size_t, boost::json::object> filas; // rows read back, where the record lacked them
    std::set<std::string> proyectos;                  // projects asked about that it can see now
};

// Whether a channel gets a change, and what it learns of the change's project.
struct Veredicto {
    bool visible = false;
    const boost::json::object* fila = nullptr; // the row read back, when the record did not carry it
    bool recordar = false; // shown a row of the project: its later removal goes to the channel too
    bool olvidar = false;  // the project exists and the channel can no longer see it
};

// Decides for one channel: its check (`vista`), the snapshot (`existe`), the projects it has been
// shown rows of (`conocidos`) and its person (`usuario`, empty for none). A row that is gone, and a
// delete, go to those who can see the project now; when the project itself is gone, to those it
// was shown to. A delete of one's own membership goes to oneself.
Veredicto decidir(const Cambio& cambio, std::size_t entrada, const Vista& vista, const Existencia& existe,
                  const std::set<std::string>& conocidos, std::string_view usuario);

} // namespace gateway::realtime
