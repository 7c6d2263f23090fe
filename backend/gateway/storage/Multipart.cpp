/*
 * Finds the boundary in a multipart/form-data header and cuts a body into its parts in one forward
 * pass. fronteraDe supplies the boundary that leerFormulario needs, and both read header
 * parameters through parametro. Text fields are copied into the result, but the file is a view
 * into the caller's body, so that body must stay alive and unchanged while the view is in use.
 */
#include "storage/Multipart.h"

#include <algorithm>
#include <boost/algorithm/string/case_conv.hpp>
#include <cctype>

namespace gateway::storage {

namespace {

std::string bajas(std::string_view s) {
    return boost::algorithm::to_lower_copy(std::string(s));
}

std::string_view recortar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The value of `clave=` among the `;`-separated parameters of a header, quotes removed.
std::optional<std::string> parametro(std::string_view cabecera, std::string_view clave) {
    std::size_t pos = 0;
    while (pos < cabecera.size()) {
        auto fin = cabecera.find(';', pos);
        auto trozo = recortar(cabecera.substr(pos, fin == std::string_view::npos ? fin : fin - pos));
        auto igual = trozo.find('=');
        // Only the name from the header is lower-cased, so clave must be passed in lower case; the
        // first match wins.
        if (igual != std::string_view::npos && bajas(recortar(trozo.substr(0, igual))) == clave) {
            auto valor = recortar(trozo.substr(igual + 1));
            // Needs two characters, so a lone quote is kept as it stands instead of counting as
            // both ends.
            if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') {
                valor = valor.substr(1, valor.size() - 2);
            }
            return std::string(valor);
        }
        if (fin == std::string_view::npos) {
            break;
        }
        pos = fin + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> fronteraDe(std::string_view contentType) {
    auto tipo = bajas(recortar(contentType.substr(0, contentType.find(';'))));
    if (tipo != "multipart/form-data") {
        return std::nullopt;
    }
    auto f = parametro(contentType, "boundary");
    // parametro yields an empty string for a bare "boundary=", which is refused like a missing
    // one.
    if (!f || f->empty() || f->size() > 200) {
        return std::nullopt;
    }
    return f;
}

std::optional<Formulario> leerFormulario(std::string_view cuerpo, std::string_view frontera) {
    const std::string delimitador = "--" + std::string(frontera);
    auto pos = cuerpo.find(delimitador);
    // Anything before the first delimiter is ignored.
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    Formulario f;
    bool hayArchivo = false;
    pos += delimitador.size();
    while (true) {
        // pos stands just past a delimiter here: two dashes end the form, CRLF opens another part
        // and anything else is malformed. pos never passes the end of the body, so substr cannot
        // throw.
        if (cuerpo.substr(pos, 2) == "--") {
            break; // closing delimiter
        }
        if (cuerpo.substr(pos, 2) != "\r\n") {
            return std::nullopt;
        }
        pos += 2;
        auto finCabeceras = cuerpo.find("\r\n\r\n", pos);
        if (finCabeceras == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view cabeceras = cuerpo.substr(pos, finCabeceras - pos);
        auto inicioDatos = finCabeceras + 4;
        // The CRLF before a delimiter belongs to the delimiter, not to the data. With boundary X,
        // the data in "hi\r\n--X--" is "hi", and pos then moves on by 2 + 3 to the closing dashes.
        auto siguiente = cuerpo.find("\r\n" + delimitador, inicioDatos);
        if (siguiente == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view datos = cuerpo.substr(inicioDatos, siguiente - inicioDatos);

        std::optional<std::string> nombre;
        std::optional<std::string> nombreArchivo;
        std::string tipo;
        std::size_t p = 0;
        while (p <= cabeceras.size()) {
            auto fin = cabeceras.find("\r\n", p);
            auto linea = cabeceras.substr(p, fin == std::string_view::npos ? fin : fin - p);
            auto dos = linea.find(':');
            if (dos != std::string_view::npos) {
                auto clave = bajas(recortar(linea.substr(0, dos)));
                auto valor = recortar(linea.substr(dos + 1));
                if (clave == "content-disposition") {
                    nombre = parametro(valor, "name");
                    nombreArchivo = parametro(valor, "filename");
                } else if (clave == "content-type") {
                    tipo = std::string(valor);
                }
            }
            if (fin == std::string_view::npos) {
                break;
            }
            p = fin + 2;
        }
        // A part without a name in its Content-Disposition refuses the whole form.
        if (!nombre) {
            return std::nullopt;
        }
        if (nombreArchivo || !tipo.empty()) {
            // Kept as a flag because an empty file leaves archivo empty too; a second file part
            // refuses the whole form.
            if (hayArchivo) {
                return std::nullopt;
            }
            hayArchivo = true;
            f.tipoArchivo = tipo;
            f.archivo = datos;
        } else {
            // A repeated field name keeps the last value.
            f.campos[*nombre] = std::string(datos);
        }
        pos = siguiente + 2 + delimitador.size();
    }
    if (!hayArchivo) {
        return std::nullopt;
    }
    return f;
}

} // namespace gateway::storage
