/*
 * Turns a file of KEY=VALUE lines into a map and splits a base URL into host and port, throwing
 * when the file cannot be opened.
 */
#pragma once

// The throwaway backend's settings, read from the file named by PELMARO_PRUEBA_ENTORNO.

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace prueba {

inline std::map<std::string, std::string> entornoPrueba() {
    const char* ruta = std::getenv("PELMARO_PRUEBA_ENTORNO");
    std::ifstream archivo(ruta ? ruta : "");
    if (!archivo) {
        throw std::runtime_error("PELMARO_PRUEBA_ENTORNO names no readable file");
    }
    std::map<std::string, std::string> valores;
    std::string linea;
    while (std::getline(archivo, linea)) {
        // Splits at the first '=', so a value may hold more of them; a line without one is
        // skipped, and a repeated key keeps its last value.
        if (const auto igual = linea.find('='); igual != std::string::npos) {
            valores[linea.substr(0, igual)] = linea.substr(igual + 1);
        }
    }
    return valores;
}

// Where the fixture's gateway listens, from its base URL ("http://host:port").
struct Direccion {
    std::string host;
    unsigned short puerto = 0;
};

inline Direccion direccionGateway(const std::string& url) {
    const auto inicio = url.find("://");
    const auto dosPuntos = url.rfind(':');
    if (inicio == std::string::npos || dosPuntos <= inicio + 3) {
        throw std::runtime_error("not a gateway address: " + url);
    }
    return {url.substr(inicio + 3, dosPuntos - inicio - 3),
            static_cast<unsigned short>(std::stoi(url.substr(dosPuntos + 1)))};
}

} // namespace prueba
