#pragma once

#include "realtime/Cambio.h"
#include "realtime/Enlace.h"
#include "realtime/SocketRealtime.h"
#include "realtime/Trama.h"
#include "realtime/Visibilidad.h"

#include <boost/json/array.hpp>
#include <cstddef>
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

// One role and claims to check under, shared by every channel that has them.
struct Sujeto {
    std::string rol;
    std::string claims;
};

// A channel that a change concerns: the subscription, the subject it is checked as, and the ids of its
// matching bindings ("[1,3]").
struct Destino {
    std::size_t suscripcion;
    std::size_t sujeto;
    std::string ids;
};

// What one change of the batch needs.
struct CambioPlaneado {
    std::vector<Destino> destinos; // empty when no channel follows it
    std::size_t entrada = 0;       // its row's entry, for an insert or update someone follows
};

// What the database is asked about a batch, and whom each change concerns.
struct PlanDespacho {
    std::vector<CambioPlaneado> cambios; // one per change of the batch, in its order
    std::vector<Sujeto> sujetos;         // only those of channels some change concerns
    // One entry per table and key of the batch's followed inserts and updates:
    // {"i": entry, "s": schema, "t": table, "k": key, "p": project, "f": true when the row is wanted}.
    boost::json::array entradas;
    std::set<std::string> proyectosBorrados;

    bool vacio() const { return entradas.empty() && proyectosBorrados.empty(); }
};

// What the check found for one subject, and the snapshot (of one slice of subjects) it was made in.
struct VistaSujeto {
    Vista vista;
    std::size_t parte = 0;
};

// What the check gave: a view per subject, and the snapshot each slice saw.
struct Comprobacion {
    std::vector<VistaSujeto> sujetos;                   // per subject of the plan
    std::vector<Existencia> existencias;                // per slice
    std::map<std::string, boost::json::array> columnas; // per relation
};

PlanDespacho planear(const std::vector<Cambio>& lote, const std::vector<Suscripcion>& subs);

// Decides every channel's share of the batch and writes its frames into the subscriptions, with
// the projects each learns of or loses.
void componerTramas(const std::vector<Cambio>& lote, const PlanDespacho& plan,
                    const Comprobacion& comprobacion, std::vector<Suscripcion>& subs);

} // namespace gateway::realtime
