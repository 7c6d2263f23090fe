#pragma once

#include "nucleo/Autenticador.h"
#include "nucleo/Enrutador.h"
#include "nucleo/PoolBd.h"
#include "storage/Almacen.h"
#include "storage/Ruta.h"

#include <memory>

namespace gateway::storage {

// /storage/v1: uploads into buckets (the row and the file written in one transaction, under the caller's
// role) and public reads (the row found as anon, the file sent in pieces).
class ServicioStorage {
public:
    ServicioStorage(const Autenticador& autenticador, PoolBd& bd, std::shared_ptr<Almacen> almacen);

    boost::asio::awaitable<Respuesta> atender(Peticion& p);

private:
    struct Subida {
        Ruta ruta;
        std::string tipo;
        std::string cache;
        std::string datos;
        bool reemplazar = false;
    };

    boost::asio::awaitable<Respuesta> subir(ContextoBd ctx, Subida s);
    // The body goes from the file in pieces (Peticion::porPartes); the database connection is back in the
    // pool before the first byte is sent, so a slow reader holds nothing but its own socket.
    boost::asio::awaitable<Respuesta> leerPublico(Ruta ruta, std::unique_ptr<CuerpoPorPartes>& cuerpo);

    const Autenticador& autenticador_;
    PoolBd& bd_;
    std::shared_ptr<Almacen> almacen_;
};

} // namespace gateway::storage
