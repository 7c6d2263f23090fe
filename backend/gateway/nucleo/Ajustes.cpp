/*
 * Collects the settings into one map and derives the typed fields from it. cargar() gathers the
 * environment first, then the optional file, and hands the pairs to desde(), which does all the
 * checking. Whatever has no field of its own stays available through valor().
 */
#include "nucleo/Ajustes.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace gateway {

namespace {

// Blank lines, lines starting with # and lines without = are skipped. The split is at the first =,
// so a value may contain more of them. Spaces are kept.
void leerArchivo(const std::string& ruta, std::map<std::string, std::string>& valores) {
    std::ifstream archivo(ruta);
    if (!archivo) {
        throw std::runtime_error("cannot read the settings file named by PELMARO_CONFIG");
    }
    std::string linea;
    while (std::getline(archivo, linea)) {
        // Files with CRLF line ends would otherwise leave a carriage return at the end of every
        // value.
        if (!linea.empty() && linea.back() == '\r') {
            linea.pop_back();
        }
        if (linea.empty() || linea.front() == '#') {
            continue;
        }
        const auto igual = linea.find('=');
        if (igual == std::string::npos) {
            continue;
        }
        // emplace() keeps an existing entry, which is what lets the environment win; of two equal
        // keys in the file, the first counts.
        valores.emplace(linea.substr(0, igual), linea.substr(igual + 1));
    }
}

// An empty value counts as missing.
std::string requerido(const Ajustes& a, std::string_view clave) {
    auto v = a.valor(clave);
    if (!v || v->empty()) {
        throw std::runtime_error("missing setting " + std::string(clave));
    }
    return *v;
}

} // namespace

Ajustes Ajustes::cargar() {
    std::map<std::string, std::string> valores;
    for (char** e = environ; e && *e; ++e) {
        std::string_view par(*e);
        if (!par.starts_with("PELMARO_")) {
            continue;
        }
        const auto igual = par.find('=');
        if (igual != std::string_view::npos) {
            valores[std::string(par.substr(0, igual))] = std::string(par.substr(igual + 1));
        }
    }
    // The environment wins over the file.
    if (auto it = valores.find("PELMARO_CONFIG"); it != valores.end() && !it->second.empty()) {
        leerArchivo(it->second, valores);
    }
    return desde(std::move(valores));
}

Ajustes Ajustes::desde(std::map<std::string, std::string> valores) {
    Ajustes a;
    a.valores_.insert(valores.begin(), valores.end());
    const std::string escucha = a.valor("PELMARO_ESCUCHA", "127.0.0.1:54321");
    // The last colon separates the port, so an IPv6 host works: "[::1]:8080" gives "[::1]" and
    // 8080, and the brackets are then removed.
    const auto dosPuntos = escucha.rfind(':');
    if (dosPuntos == std::string::npos) {
        throw std::runtime_error("PELMARO_ESCUCHA must be host:port");
    }
    a.host = escucha.substr(0, dosPuntos);
    if (a.host.size() > 2 && a.host.front() == '[' && a.host.back() == ']') {
        a.host = a.host.substr(1, a.host.size() - 2);
    }
    try {
        const int puerto = std::stoi(escucha.substr(dosPuntos + 1));
        // Port 0 is allowed: main() then stores the port the system picked.
        if (puerto < 0 || puerto > 65535) {
            throw std::out_of_range("port");
        }
        a.puerto = static_cast<unsigned short>(puerto);
    } catch (const std::logic_error&) {
        // std::logic_error covers both failures of std::stoi and the range error thrown above.
        throw std::runtime_error("PELMARO_ESCUCHA must be host:port");
    }
    a.bd = requerido(a, "PELMARO_BD");
    a.jwtSecreto = requerido(a, "PELMARO_JWT_SECRETO");
    if (a.jwtSecreto.size() < 32) {
        throw std::runtime_error("PELMARO_JWT_SECRETO must be at least 32 characters");
    }
    a.clavePublica = requerido(a, "PELMARO_CLAVE_PUBLICA");
    return a;
}

std::optional<std::string> Ajustes::valor(std::string_view clave) const {
    auto it = valores_.find(clave);
    if (it == valores_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string Ajustes::valor(std::string_view clave, std::string_view porDefecto) const {
    auto v = valor(clave);
    return v ? *v : std::string(porDefecto);
}

} // namespace gateway
