/*
 * Prints timestamped UTC lines to standard error; the shared mutex keeps messages from different
 * threads from mixing.
 */
#include "nucleo/Bitacora.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace gateway {

namespace {
std::mutex cerrojo;

void escribir(const char* nivel, std::string_view mensaje) {
    const std::time_t ahora = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&ahora, &utc);
    char fecha[32];
    std::strftime(fecha, sizeof fecha, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard bloqueo(cerrojo);
    // The explicit length is needed because a string_view need not end in a zero byte.
    std::fprintf(stderr, "%s %s %.*s\n", fecha, nivel, static_cast<int>(mensaje.size()), mensaje.data());
    std::fflush(stderr);
}
} // namespace

void Bitacora::info(std::string_view mensaje) {
    escribir("info", mensaje);
}
void Bitacora::error(std::string_view mensaje) {
    escribir("error", mensaje);
}

} // namespace gateway
