#pragma once

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <string>

namespace gateway::funciones {

// The Messages API request bodies of the three model actions, in Spanish, built from the project's
// guide sections (rows with id, titulo, contenido, in guide order) and the card or audit row.
namespace indicaciones {

boost::json::object ideas(const std::string& modelo, const std::string& proyecto,
                          const boost::json::array& guia, const boost::json::array& historial,
                          const std::string& peticion);

boost::json::object revision(const std::string& modelo, const std::string& proyecto,
                             const boost::json::array& guia, const boost::json::object& tarjeta);

boost::json::object auditoria(const std::string& modelo, const std::string& proyecto,
                              const boost::json::array& guia, const boost::json::object& auditoria);

} // namespace indicaciones

} // namespace gateway::funciones
