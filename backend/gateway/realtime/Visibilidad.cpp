/*
 * Settles whether one channel gets one change by weighing its group's view, the snapshot and the
 * projects it already knows, changing none of them and returning what to remember or forget along
 * with the answer.
 */
#include "realtime/Visibilidad.h"

namespace gateway::realtime {

namespace {

bool propiaMembresia(const Cambio& cambio, std::string_view usuario) {
    if (usuario.empty() || cambio.esquema != "public" || cambio.tabla != "proyecto_miembros") {
        return false;
    }
    const auto* perfil = cambio.clave.if_contains("perfil_id");
    return perfil && perfil->is_string() && perfil->get_string() == usuario;
}

} // namespace

Veredicto decidir(const Cambio& cambio, std::size_t entrada, const Vista& vista, const Existencia& existe,
                  const std::set<std::string>& conocidos, std::string_view usuario) {
    Veredicto v;
    if (vista.fallida) {
        return v;
    }
    const bool borrado = cambio.tipo == "DELETE";
    const std::string* proyecto = cambio.proyecto ? &*cambio.proyecto : nullptr;
    const bool proyectoExiste = proyecto && existe.proyectos.contains(*proyecto);
    const bool veAhora = proyecto && vista.proyectos.contains(*proyecto);
    // If conocidos holds p1 and p1 is gone, the channel still counts as seeing it; if p1 exists
    // but is absent from the view, it does not, and olvidar is set.
    const bool veProyecto = veAhora || (proyecto && !proyectoExiste && conocidos.contains(*proyecto));
    v.olvidar = proyectoExiste && !veAhora && conocidos.contains(*proyecto);

    const bool legible = entrada < vista.entradas.size() && vista.entradas[entrada];
    const bool existeFila = entrada < existe.entradas.size() && existe.entradas[entrada];
    if (borrado) {
        v.visible = veProyecto || propiaMembresia(cambio, usuario);
    } else if (legible) {
        if (!cambio.fila) {
            // v.fila points into vista, which must outlive the verdict; with no row here either,
            // the entry stays hidden.
            auto it = vista.filas.find(entrada);
            v.fila = it != vista.filas.end() ? &it->second : nullptr;
        }
        v.visible = cambio.fila || v.fila;
    } else if (!existeFila && cambio.fila) {
        // Removed before it could be checked: shown as its delete is.
        v.visible = veProyecto;
    }
    // Set just on the first showing, since a known project needs no second record.
    v.recordar = v.visible && !borrado && proyecto && !conocidos.contains(*proyecto);
    return v;
}

} // namespace gateway::realtime
