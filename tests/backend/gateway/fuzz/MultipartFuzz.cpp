// Random uploads through what the storage service reads of one before any database work: the object's path,
// the Content-Type's boundary and the multipart body. None may crash; a path read never climbs out of its
// bucket, and the file part lies inside the body.
#include "Fuzz.h"
#include "storage/Multipart.h"
#include "storage/Ruta.h"
#include "storage/Tipos.h"

#include <cstdint>
#include <string_view>

using namespace gateway::storage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    // The path, the Content-Type, then the body.
    std::string_view resto(reinterpret_cast<const char*>(datos), largo);
    const auto ruta = fuzz::linea(resto);
    const auto tipo = fuzz::linea(resto);
    const auto cuerpo = resto;

    if (const auto r = leerRuta(ruta)) {
        fuzz::comprobar(cubetaValida(r->cubeta) && !r->objeto.empty());
        std::string_view objeto = r->objeto;
        while (true) {
            const auto fin = objeto.find('/');
            const auto segmento = objeto.substr(0, fin);
            fuzz::comprobar(!segmento.empty() && segmento != "." && segmento != ".." &&
                            segmento.find('\\') == std::string_view::npos);
            if (fin == std::string_view::npos) {
                break;
            }
            objeto.remove_prefix(fin + 1);
        }
    }
    (void)tipoEnLinea(tipoBase(tipo));

    // The body under the boundary its type names, or under "x" so that the search need not find one first.
    const auto frontera = fronteraDe(tipo);
    const auto f = leerFormulario(cuerpo, frontera ? std::string_view(*frontera) : std::string_view("x"));
    if (f) {
        fuzz::comprobar(f->archivo.data() >= cuerpo.data() &&
                        f->archivo.data() + f->archivo.size() <= cuerpo.data() + cuerpo.size());
    }
    return 0;
}
