// Random requests through what the sign-in service reads of one before any database work: the JSON bodies of
// every route, a provider's form posted back to the callback, and the forwarded addresses of a request from
// a trusted proxy. None may crash, and what a reader accepts keeps its rules.
#include "Cuerpos.h"
#include "Fuzz.h"
#include "ProveedorOidc.h"
#include "ProxiesConfiables.h"
#include "ReglasAuth.h"
#include "nucleo/Url.h"

#include <boost/json.hpp>
#include <cstdint>
#include <string_view>

using namespace gateway;
using namespace gateway::auth;

namespace {

bool correoAdmitido(const std::string& correo) {
    return ReglasAuth::correoValido(correo) && ReglasAuth::minusculas(correo) == correo;
}

bool claveAdmitida(const std::string& clave) {
    return ReglasAuth::claveSuficiente(clave) && !ReglasAuth::claveInadmisible(clave);
}

void leerCuerpos(std::string_view texto) {
    auto leido = leerCuerpo(texto);
    const auto* cuerpo = std::get_if<boost::json::object>(&leido);
    if (!cuerpo) {
        return;
    }
    const auto registro = leerRegistro(*cuerpo);
    if (const auto* r = std::get_if<Registro>(&registro)) {
        fuzz::comprobar(correoAdmitido(r->correo) && claveAdmitida(r->clave) &&
                        boost::json::parse(r->datos).is_object());
    }
    (void)leerCredenciales(*cuerpo);
    const auto verificacion = leerVerificacion(*cuerpo);
    if (const auto* v = std::get_if<Verificacion>(&verificacion)) {
        fuzz::comprobar(correoAdmitido(v->correo) && v->codigo.size() == 6);
    }
    for (bool recuperar : {false, true}) {
        const auto envio = leerEnvio(*cuerpo, recuperar);
        if (const auto* correo = std::get_if<std::string>(&envio)) {
            fuzz::comprobar(correoAdmitido(*correo));
        }
    }
    const auto cambios = leerCambios(*cuerpo);
    if (const auto* c = std::get_if<CambiosUsuario>(&cambios)) {
        fuzz::comprobar(!c->clave || claveAdmitida(*c->clave));
    }
}

void leerFormulario(std::string_view texto) {
    const auto pares = parametrosConsulta(texto);
    if (!pares) {
        return;
    }
    ProveedorOidc::Identidad id;
    id.sub = "s";
    for (const auto& [clave, valor] : *pares) {
        if (clave == "user") {
            ProveedorOidc::anotarNombre(id, valor);
        }
    }
}

void leerReenviados(std::string_view texto) {
    static const ProxiesConfiables proxies("127.0.0.1, 10.0.0.0/8, fd00::/8");
    std::vector<std::string_view> valores;
    while (!texto.empty()) {
        valores.push_back(fuzz::linea(texto));
    }
    fuzz::comprobar(!proxies.cliente("203.0.113.9", valores).empty());
    (void)proxies.cliente("10.1.2.3", valores);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const auto e = fuzz::entrada(datos, largo);
    if (!e) {
        return 0;
    }
    switch (e->modo % 3) {
    case 0:
        leerCuerpos(e->texto);
        break;
    case 1:
        leerFormulario(e->texto);
        break;
    default:
        leerReenviados(e->texto);
        break;
    }
    return 0;
}
