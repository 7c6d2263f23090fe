/*
 * Works out one batch of changes in two passes around a database check. planear matches the
 * changes to the subscriptions' bindings and gathers the distinct subjects to check as and the
 * rows to look up; componerTramas takes that plan with the check's answer, decides channel by
 * channel and appends the frames to the subscriptions. The passes are tied by position: changes,
 * subscriptions, subjects and entries are referred to by index, so lote and subs must keep their
 * order and size between the two calls.
 */
#include "realtime/Despacho.h"

#include <boost/json.hpp>
#include <optional>

namespace gateway::realtime {

namespace json = boost::json;

PlanDespacho planear(const std::vector<Cambio>& lote, const std::vector<Suscripcion>& subs) {
    PlanDespacho plan;
    plan.cambios.resize(lote.size());

    // Who each change concerns, by binding. Only the channels some change concerns are checked; those
    // with the same role and claims share a check.
    std::vector<std::optional<std::size_t>> sujetoDe(subs.size());
    std::map<std::string, std::size_t> sujetos;
    for (std::size_t k = 0; k < lote.size(); ++k) {
        const auto& cambio = lote[k];
        const auto& fila = cambio.fila ? *cambio.fila : cambio.clave;
        for (std::size_t j = 0; j < subs.size(); ++j) {
            std::string ids;
            for (const auto& e : *subs[j].enlaces) {
                if (coincide(e, cambio.esquema, cambio.tabla, cambio.tipo, fila)) {
                    // Matching ids gather in one list, so a channel whose bindings 1 and 3 both
                    // match a change gets a single Destino with "[1,3]", not one per binding. The
                    // closing bracket is added when the Destino is made.
                    ids += (ids.empty() ? "[" : ",") + std::to_string(e.id);
                }
            }
            if (ids.empty()) {
                continue;
            }
            // A subscription's subject is looked up once per batch, at the first change that
            // concerns it; later changes reuse the index.
            if (!sujetoDe[j]) {
                const auto& id = subs[j].identidad;
                // The size taken before the push is the index the new subject will get, so the
                // map's value is its place in plan.sujetos.
                auto [it, nuevo] = sujetos.try_emplace(id.rol + '\n' + id.claims, plan.sujetos.size());
                if (nuevo) {
                    plan.sujetos.push_back(Sujeto{id.rol, id.claims});
                }
                sujetoDe[j] = it->second;
            }
            plan.cambios[k].destinos.push_back(Destino{j, *sujetoDe[j], ids + "]"});
        }
    }

    // Rows to check: one entry per table and key however many changes of the batch share it; the
    // row itself comes back only where the change record could not carry it.
    std::map<std::string, std::size_t> entradas;
    for (std::size_t k = 0; k < lote.size(); ++k) {
        if (plan.cambios[k].destinos.empty()) {
            continue;
        }
        const auto& cambio = lote[k];
        // A delete makes no entry, and its entrada stays at 0, which refers to nothing in this
        // case; only its project is noted.
        if (cambio.tipo == "DELETE") {
            if (cambio.proyecto) {
                plan.proyectosBorrados.insert(*cambio.proyecto);
            }
            continue;
        }
        // Two updates of one row in a batch share an entry: the second try_emplace finds the index
        // the first one stored.
        auto [it, nueva] =
            entradas.try_emplace(cambio.relacion() + json::serialize(cambio.clave), plan.entradas.size());
        if (nueva) {
            json::object e{
                {"i", plan.entradas.size()}, {"s", cambio.esquema}, {"t", cambio.tabla}, {"k", cambio.clave}};
            if (cambio.proyecto) {
                e["p"] = *cambio.proyecto;
            }
            plan.entradas.push_back(std::move(e));
        }
        // Done outside the branch above because the change that lacks its row may be a later one
        // that shares an existing entry.
        if (!cambio.fila) {
            plan.entradas[it->second].as_object()["f"] = true;
        }
        plan.cambios[k].entrada = it->second;
    }
    return plan;
}

void componerTramas(const std::vector<Cambio>& lote, const PlanDespacho& plan,
                    const Comprobacion& comprobacion, std::vector<Suscripcion>& subs) {
    static const json::array sinColumnas;
    for (std::size_t k = 0; k < lote.size(); ++k) {
        const auto& planeado = plan.cambios[k];
        if (planeado.destinos.empty()) {
            continue;
        }
        const auto& cambio = lote[k];
        const bool borrado = cambio.tipo == "DELETE";
        auto cols = comprobacion.columnas.find(cambio.relacion());
        json::object datos{{"schema", cambio.esquema},
                           {"table", cambio.tabla},
                           {"commit_timestamp", cambio.marca},
                           {"type", cambio.tipo},
                           {"columns", cols != comprobacion.columnas.end() ? cols->second : sinColumnas},
                           {"errors", nullptr}};
        if (cambio.tipo == "UPDATE") {
            datos["old_record"] = cambio.claveAnterior;
        } else if (borrado) {
            datos["old_record"] = cambio.clave;
        }
        // The data part is serialised once per change (once per subject when the row had to be read)
        // and shared by every frame that carries it.
        using Cuerpo = std::shared_ptr<const std::string>;
        Cuerpo comun;
        std::map<std::size_t, Cuerpo> porSujeto;
        auto serializado = [&](std::size_t sujeto, const json::object* fila) -> const Cuerpo& {
            auto cuerpo = [&](const json::object* registro) {
                json::object d = datos;
                if (registro) {
                    d["record"] = *registro;
                }
                return std::make_shared<const std::string>(json::serialize(d));
            };
            // A delete, or a change that carries its row, reads the same for every subject. A row
            // taken from the check belongs to one subject's view, so its text is kept under that
            // subject and not handed to another.
            if (borrado || cambio.fila) {
                if (!comun) {
                    comun = cuerpo(borrado ? nullptr : &*cambio.fila);
                }
                return comun;
            }
            auto [it, nuevo] = porSujeto.try_emplace(sujeto);
            if (nuevo) {
                it->second = cuerpo(fila);
            }
            return it->second;
        };
        for (const auto& d : planeado.destinos) {
            auto& sub = subs[d.suscripcion];
            const auto& comprobado = comprobacion.sujetos[d.sujeto];
            const auto v =
                decidir(cambio, planeado.entrada, comprobado.vista,
                        comprobacion.existencias[comprobado.parte], sub.proyectos, sub.identidad.usuario);
            // Changes are decided in batch order against sub.proyectos, which is updated here, so
            // a later change is judged by what an earlier one added or removed. Both branches
            // dereference cambio.proyecto, so decidir must set these flags only for a change that
            // has a project.
            if (v.olvidar) {
                sub.proyectos.erase(*cambio.proyecto);
                sub.vistos.erase(*cambio.proyecto);
                sub.olvidados.insert(*cambio.proyecto);
            }
            // Cancels a loss recorded earlier in the batch, as the branch above cancels a gain, so
            // the last decision leaves the project in vistos or in olvidados, not in both.
            if (v.recordar) {
                sub.proyectos.insert(*cambio.proyecto);
                sub.vistos.insert(*cambio.proyecto);
                sub.olvidados.erase(*cambio.proyecto);
            }
            if (v.visible) {
                // With ids "[1,3]" the frame reads: the mould's head, {"ids":[1,3],"data":, the
                // shared body, a closing brace and the mould's tail. Only the outer parts are
                // built per channel.
                sub.tramas.push_back(
                    SocketRealtime::Saliente{sub.molde.cabeza + R"({"ids":)" + d.ids + R"(,"data":)",
                                             serializado(d.sujeto, v.fila), "}" + sub.molde.cola});
            }
        }
    }
}

} // namespace gateway::realtime
