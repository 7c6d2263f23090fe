#pragma once

#include "EmisorSesion.h"
#include "ErrorAuth.h"
#include "Limitador.h"
#include "ProveedorOidc.h"
#include "ProxiesConfiables.h"
#include "nucleo/Enrutador.h"
#include "nucleo/Servicios.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/value.hpp>
#include <map>
#include <memory>
#include <variant>

namespace gateway::auth {

// The sign-in service /auth/v1. Each request is checked here, then one database function does the
// work under the role auth_gateway; this class signs the access tokens and talks to the providers.
class ServicioAuth {
public:
    explicit ServicioAuth(Servicios& s);

    // `ruta` is the path below /auth/v1.
    boost::asio::awaitable<Respuesta> atender(Peticion& p, std::string_view ruta);

    const std::string& sitio() const { return sitio_; }

private:
    using Resultado = std::variant<boost::json::object, ErrorAuth>;
    struct Portador {
        std::string usuario;
        std::string sesion;
        std::string correo;
    };

    boost::asio::awaitable<Respuesta> configuracion();
    boost::asio::awaitable<Respuesta> registrarse(Peticion& p, const boost::json::object& cuerpo);
    boost::asio::awaitable<Respuesta> token(Peticion& p, const boost::json::object& cuerpo);
    boost::asio::awaitable<Respuesta> verificar(const boost::json::object& cuerpo);
    boost::asio::awaitable<Respuesta> enviarCodigo(Peticion& p, const boost::json::object& cuerpo,
                                                   bool recuperar);
    boost::asio::awaitable<Respuesta> usuario(Peticion& p, const boost::json::object* cambios);
    boost::asio::awaitable<Respuesta> salir(Peticion& p);
    boost::asio::awaitable<Respuesta> autorizar(Peticion& p);
    boost::asio::awaitable<Respuesta> volverDelProveedor(Peticion& p);

    // One database function; its jsonb answer, or the refusal it names. Not a coroutine, so that the
    // parameter list is built outside one (docs/corrutinas.md, rule 2: no temporaries inside a co_await
    // expression).
    template <class... A> boost::asio::awaitable<Resultado> llamar(std::string_view sql, A&&... argumentos) {
        return ejecutar(sql, Parametros{std::optional<std::string>(std::forward<A>(argumentos))...});
    }
    boost::asio::awaitable<Resultado> ejecutar(std::string_view sql, Parametros parametros);
    // The answer of a function that may open a session: the signed session, or its user alone.
    Respuesta sesionOUsuario(const Resultado& r, bool oauth) const;
    std::variant<Portador, ErrorAuth> portador(const Solicitud& s) const;
    ProveedorOidc* proveedor(std::string_view nombre);
    std::string callback() const { return sitio_ + "/auth/v1/callback"; }

    // Runs blocking work (outgoing HTTP) off the I/O threads.
    template <class F> boost::asio::awaitable<std::invoke_result_t<F&>> aparte(F f) {
        using R = std::invoke_result_t<F&>;
        // docs/corrutinas.md, rule 2: no temporaries inside a co_await expression.
        auto tarea = [f = std::move(f)]() mutable -> boost::asio::awaitable<R> { co_return f(); };
        co_return co_await boost::asio::co_spawn(trabajo_.get_executor(), std::move(tarea),
                                                 boost::asio::use_awaitable);
    }

    PoolBd& bd_;
    std::string secreto_;
    std::string clavePublica_;
    std::string sitio_;
    std::vector<std::string> redirecciones_;
    bool confirmar_ = true;
    EmisorSesion emisor_;
    std::map<std::string, std::unique_ptr<ProveedorOidc>, std::less<>> proveedores_;
    boost::asio::thread_pool trabajo_{2};
    // The client's network address behind the trusted proxies, for the limits per client.
    ProxiesConfiables proxies_;
    // Failed password sign-ins per address (a lock that grows while they go on) and per client; mail
    // requests per client (the database limits them per address).
    Limitador fallosCorreo_;
    Limitador fallosCliente_;
    Limitador correosCliente_;
};

} // namespace gateway::auth
