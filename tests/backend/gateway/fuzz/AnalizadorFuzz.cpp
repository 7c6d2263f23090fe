// Random requests through the parse and build stages of /rest/v1 and through the token check: neither
// may crash, and a refusal is always a 4xx.
#include "Fuzz.h"
#include "nucleo/Jwt.h"
#include "rest/Analizador.h"
#include "rest/Constructor.h"

#include <cstdint>
#include <string_view>

using namespace gateway;
using namespace gateway::rest;

namespace {

const Catalogo& catalogo() {
    static const Catalogo c = [] {
        Catalogo c;
        c.relaciones["t"] = Relacion{{{"id", "uuid"}, {"a", "text"}, {"b", "double precision"}}, {"id"}};
        c.relaciones["v"] = Relacion{{{"x", "text"}}, {}};
        c.funciones.emplace("f", Funcion{{{"p", "uuid"}, {"q", "text"}}, 1, true, false});
        c.funciones.emplace("g", Funcion{{}, 0, false, true});
        return c;
    }();
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const auto e = fuzz::entrada(datos, largo);
    if (!e) {
        return 0;
    }
    static const http::verb metodos[] = {http::verb::get,   http::verb::head,    http::verb::post,
                                         http::verb::patch, http::verb::delete_, http::verb::put};
    const auto metodo = metodos[e->modo % 6];
    std::string_view resto = e->texto;
    // Fields separated by newlines: path, query, Accept, Prefer, body.
    std::string_view campos[5];
    for (auto& campo : campos) {
        campo = fuzz::linea(resto);
    }
    const auto r = analizar(EntradaRest{metodo, campos[0], campos[1], campos[2], campos[3], campos[4]});
    if (const auto* err = std::get_if<ErrorRest>(&r)) {
        fuzz::comprobar(static_cast<int>(err->estado) >= 400 && static_cast<int>(err->estado) < 500);
    } else {
        const auto s = construir(std::get<Plan>(r), catalogo());
        if (const auto* e2 = std::get_if<ErrorRest>(&s)) {
            fuzz::comprobar(static_cast<int>(e2->estado) >= 400 && static_cast<int>(e2->estado) < 500);
        }
    }
    (void)Jwt::verificar(std::string_view(reinterpret_cast<const char*>(datos), largo), "secreto-de-prueba",
                         0);
    return 0;
}
