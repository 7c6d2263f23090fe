#pragma once

#include "funciones/Cifrado.h"
#include "funciones/ClienteModelo.h"
#include "nucleo/Enrutador.h"
#include "nucleo/PoolBd.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <string>

namespace gateway::funciones {

// The function "social": ideas, card reviews and audit analyses by the model on the project's own
// key, and the setting of that key. Reads run as the caller (row-level security decides what they
// reach); the function's own writes run as service_role with the caller's claims.
class FuncionSocial {
public:
    FuncionSocial(PoolBd& bd, std::optional<std::string> secretoClaves, ClienteModelo modelo,
                  std::string nombreModelo);

    boost::asio::awaitable<Respuesta> atender(Peticion& p);

private:
    struct Llamada;

    boost::asio::awaitable<Respuesta> ideas(const Peticion& p, const boost::json::object& cuerpo);
    boost::asio::awaitable<Respuesta> revisar(const Peticion& p, const boost::json::object& cuerpo);
    boost::asio::awaitable<Respuesta> auditar(const Peticion& p, const boost::json::object& cuerpo);
    boost::asio::awaitable<Respuesta> configurar(const Peticion& p, const boost::json::object& cuerpo);

    // The model's JSON answer for a request body, or the Spanish reason it could not be had.
    boost::asio::awaitable<Llamada> preguntar(const std::string& proyecto, const Identidad& quien,
                                              boost::json::object peticion);

    PoolBd& bd_;
    std::unique_ptr<Cifrado> cifrado_;
    ClienteModelo modelo_;
    std::string nombreModelo_;
    // Model calls block for seconds: they run here, never on the gateway's own threads.
    std::unique_ptr<boost::asio::thread_pool> hilos_;
};

} // namespace gateway::funciones
