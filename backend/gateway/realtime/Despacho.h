#pragma once

#include "realtime/Cambio.h"
#include "realtime/Enlace.h"
#include "realtime/SocketRealtime.h"
#include "realtime/Trama.h"
#include "realtime/Visibilidad.h"

#include <boost/json/array.hpp>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The stages of delivering one batch of changes: the subscribers' snapshot, the plan of checks,
// the database check (in ServicioRealtime), the decision per channel and the frames.
namespace gateway::realtime {

// A live joined channel as one batch sees it.
struct Suscripcion {
    std::shared_ptr<SocketRealtime> socket;
    std::string topic;
    std::shared_ptr<const std::vector<Enlace>> enlaces;
    Identidad identidad;
    std::set<std::string> proyectos; // projects it has been shown rows of
    Molde molde;
    std::vector<SocketRealtime::Saliente> tramas; // what this batch sends it, in order
    std::set<std::string> vistos;                 // projects it is first shown rows of in this batch
    std::set<std::string> olvidados;              // projects it can no longer see
};

// A subscription that a change concerns, with the ids of its matching bindings ("[1,3]").
struct Destino {
    std::size_t suscripcion;
    std::string ids;
};

// One role and claims to check under.
struct Sujeto {
    std::string rol;
    std::string claims;
};

inline constexpr std::size_t sinGrupo = std::numeric_limits<std::size_t>::max();

// What the database is asked about a batch.
struct PlanDespacho {
    std::vector<std::vector<Destino>> destinos; // per change
    std::vector<std::size_t> grupo;             // per subscription: its subject, or sinGrupo
    std::vector<Sujeto> sujetos;                // only those of subscriptions some change concerns
    // One entry per table and key of the batch's inserts and updates:
    // {"i": entry, "s": schema, "t": table, "k": key, "p": project, "f": true when the row is wanted}.
    boost::json::array cambios;
    std::vector<std::size_t> entrada; // per change, its entry
    std::set<std::string> proyectosBorrados;

    bool vacio() const { return cambios.empty() && proyectosBorrados.empty(); }
};

// What the check gave: a view per subject, and the snapshot each saw.
struct Comprobacion {
    std::vector<Vista> vistas;                          // per subject
    std::vector<Existencia> existencias;                // per slice of subjects
    std::vector<std::size_t> parte;                     // per subject, its slice
    std::map<std::string, boost::json::array> columnas; // per relation
};

PlanDespacho planear(const std::vector<Cambio>& lote, const std::vector<Suscripcion>& subs);

// Decides every channel's share of the batch and writes its frames into the subscriptions, with
// the projects each learns of or loses.
void componerTramas(const std::vector<Cambio>& lote, const PlanDespacho& plan,
                    const Comprobacion& comprobacion, std::vector<Suscripcion>& subs);

} // namespace gateway::realtime
