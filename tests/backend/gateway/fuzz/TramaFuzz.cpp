// Random frames through what the realtime socket does with a client's text before any database work: the
// frame, a join's bindings and its access token. None may crash, and a frame written again reads back the
// same frame, its numbers as closely as the JSON reader keeps them (see mismoJson and finito).
#include "Fuzz.h"
#include "nucleo/Autenticador.h"
#include "realtime/Enlace.h"
#include "realtime/Trama.h"

#include <boost/json.hpp>
#include <cstdint>
#include <string_view>

using namespace gateway;
using namespace gateway::realtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const auto e = fuzz::entrada(datos, largo);
    if (!e) {
        return 0;
    }
    const auto version = (e->modo & 1) != 0 ? Version::v2 : Version::v1;
    auto trama = leerTrama(e->texto, version);
    if (!trama) {
        return 0;
    }
    const bool escribible = fuzz::finito(trama->payload);
    const auto escrita = escribirTrama(*trama, version);
    if (escribible && escrita.size() <= tramaMaxima) {
        const auto otra = leerTrama(escrita, version);
        fuzz::comprobar(otra && otra->joinRef == trama->joinRef && otra->ref == trama->ref &&
                        otra->topic == trama->topic && otra->event == trama->event &&
                        fuzz::mismoJson(otra->payload, trama->payload));
    }
    const auto molde = moldeTrama(trama->joinRef, trama->topic, trama->event, version);
    if (const auto otra = molde.con(boost::json::serialize(trama->payload));
        escribible && otra.size() <= tramaMaxima) {
        fuzz::comprobar(leerTrama(otra, version).has_value());
    }

    const auto enlaces = leerEnlaces(trama->payload);
    if (const auto* lista = std::get_if<std::vector<Enlace>>(&enlaces)) {
        (void)respuestaEnlaces(*lista);
        // The payload's own "record", if any, as the row of a change.
        const auto& payload = trama->payload.as_object();
        const auto* record = payload.if_contains("record");
        const boost::json::object vacia;
        const auto& fila = record && record->is_object() ? record->get_object() : vacia;
        for (const auto& e : *lista) {
            for (const char* tipo : {"INSERT", "UPDATE", "DELETE"}) {
                (void)coincide(e, "public", trama->topic, tipo, fila);
            }
        }
    }
    if (const auto* token = trama->payload.as_object().if_contains("access_token");
        token && token->is_string()) {
        static const Autenticador autenticador("secreto-de-prueba", "clave-publica");
        (void)autenticador.identificarToken(token->get_string(), 0);
    }
    return 0;
}
