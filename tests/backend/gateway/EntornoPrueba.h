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
        if (const auto igual = linea.find('='); igual != std::string::npos) {
            valores[linea.substr(0, igual)] = linea.substr(igual + 1);
        }
    }
    return valores;
}

} // namespace prueba
