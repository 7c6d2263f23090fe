#pragma once

#include "nucleo/Servicios.h"
#include "realtime/Cambio.h"
#include "realtime/Despacho.h"

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json/array.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gateway::realtime {

class SocketRealtime;

// The realtime service: the sockets, one LISTEN connection to the database, and the dispatch of
// each change to the subscribers allowed to read the row.
class ServicioRealtime {
public:
    explicit ServicioRealtime(Servicios& s);
    ~ServicioRealtime();

    // Stops the listener and the dispatch's thread (at shutdown, before the database pool's work ends).
    void parar();

    void agregar(const std::shared_ptr<SocketRealtime>& socket);
    void quitar(const SocketRealtime* socket);

    const Autenticador& autenticador() const { return autenticador_; }
    PoolBd& bd() { return bd_; }
    std::chrono::seconds silencioMaximo() const { return silencio_; }
    std::size_t colaMaxima() const { return colaMaxima_; }
    std::size_t canalesPorSocket() const { return canalesPorSocket_; }
    std::size_t enlacesPorCanal() const { return enlacesPorCanal_; }

    // Charges a channel to a person (anon: nobody), within the limit of channels per person.
    bool reservarCanal(const std::string& usuario);
    void liberarCanales(const std::string& usuario, std::size_t cuantos = 1);
    // A socket closed: memory its channels held goes back to the system now and then.
    void socketCerrado();

    // The projects a new subscriber can see, for deciding on later deletes.
    boost::asio::awaitable<std::set<std::string>> proyectosVisibles(const Identidad& identidad);

private:
    void escuchar(std::stop_token alto);
    void recibido(std::optional<std::string> carga);
    void descartarCanales();
    // One batch on its way out: taken in commit order, checked, then delivered.
    struct Etapa {
        std::vector<Cambio> lote;
        std::vector<Suscripcion> subs;
        PlanDespacho plan;
        Comprobacion comprobacion;
        bool fallida = false;
    };

    boost::asio::awaitable<void> drenar();
    boost::asio::awaitable<void> preparar();
    std::optional<Etapa> tomar();
    boost::asio::awaitable<void> comprobarEtapa(Etapa& etapa);
    boost::asio::awaitable<void> entregar(Etapa& etapa);
    std::vector<Suscripcion> instantanea(std::int64_t ahora);
    boost::asio::awaitable<Comprobacion> comprobar(const std::vector<Cambio>& lote, const PlanDespacho& plan);
    boost::asio::awaitable<boost::json::array> columnas(const Cambio& cambio);

    const Autenticador& autenticador_;
    PoolBd& bd_;
    std::string conninfo_;
    std::chrono::seconds silencio_;
    std::size_t colaMaxima_;
    std::size_t canalesPorSocket_;
    std::size_t enlacesPorCanal_;
    std::size_t canalesPorPersona_;
    std::size_t porcionesMaximas_;
    // The dispatch has a thread of its own: planning and composing a batch never wait behind the sockets
    // served on an I/O thread, nor hold them up.
    boost::asio::io_context despacho_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> trabajoDespacho_;
    boost::asio::strand<boost::asio::io_context::executor_type> estrand_;

    std::mutex cerrojo_;
    std::map<const SocketRealtime*, std::weak_ptr<SocketRealtime>> sockets_;
    std::map<std::string, std::size_t> canalesDe_; // per person

    // Set when a batch could not be checked: the listener opens its connection again, and every channel
    // hears that it may have missed changes.
    std::atomic<bool> reabrir_ = false;

    // Touched only on estrand_. Change records in commit order; an empty entry marks where the listener
    // started listening again.
    std::deque<std::optional<std::string>> pendientes_;
    bool drenando_ = false;
    std::map<std::string, boost::json::array> columnas_;
    std::unique_ptr<boost::asio::steady_timer> devolucion_; // memory handed back when it fires

    std::jthread hiloDespacho_;
    std::jthread escucha_;
};

} // namespace gateway::realtime
