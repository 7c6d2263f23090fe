/*
 * Serves one WebSocket client from handshake to close. correr accepts the connection, starts the
 * watcher vigilar and runs leer, which handles one frame to its end before reading the next and
 * keeps the joined channels in canales_. Answers and changes all pass through encolar into cola_;
 * escribir, started when no writer is running, gathers waiting frames in a Junta and sends them
 * together. The dispatch thread reaches the channels too, so cerrojo_ guards them, while the queue
 * has no lock and is touched only on the socket's executor, to which enviar and descartarCanales
 * post. cortar ends everything by closing the TCP socket, which makes the pending reads and writes
 * fail.
 */
#include "realtime/SocketRealtime.h"

#include "nucleo/Bitacora.h"
#include "realtime/ServicioRealtime.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <cerrno>
#include <climits>
#include <functional>
#include <sys/socket.h>
#include <sys/uio.h>

namespace gateway::realtime {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace json = boost::json;
namespace websocket = beast::websocket;

namespace {

// Errors come back as the first element of a tuple instead of being thrown, so each co_await that
// uses this must look at it.
constexpr auto conTupla = asio::as_tuple(asio::use_awaitable);
// How long a full queue may go without a completed write before its client counts as stalled.
constexpr auto esperaEscritura = std::chrono::seconds(2);
const websocket::close_reason malaCarga(websocket::close_code::bad_payload);

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Zero stands for "does not expire": it is the result for claims that do not parse, are no object,
// or have no usable number in exp. A fractional exp is cut to whole seconds, 1700000000.9 to
// 1700000000.
std::int64_t expiraDe(const Identidad& id) {
    boost::system::error_code ec;
    auto v = json::parse(id.claims, ec);
    if (ec || !v.is_object()) {
        return 0;
    }
    auto* exp = v.get_object().if_contains("exp");
    if (exp && exp->is_int64()) {
        return exp->get_int64();
    }
    if (exp && exp->is_double()) {
        return static_cast<std::int64_t>(exp->get_double());
    }
    return 0;
}

json::object razon(std::string_view texto) {
    return json::object{{"reason", texto}};
}

} // namespace

// Beast finds this overload by the type of the layer under the WebSocket when it tears a
// connection down; the work is passed on to the TCP socket below the gatherer.
void teardown(beast::role_type papel, Junta& junta, boost::system::error_code& ec) {
    beast::websocket::teardown(papel, junta.next_layer().socket(), ec);
}

namespace {

// Sends every part, as many in one call as the system takes: asio's own writes take 64 at a time, and a
// gather holds two parts per frame, hundreds of frames in a burst.
asio::awaitable<boost::system::error_code> enviarTodo(asio::ip::tcp::socket& socket,
                                                      std::vector<iovec>& partes) {
    // Index of the first part not yet sent whole. The parts themselves are changed as bytes leave,
    // so the caller cannot use them again afterwards.
    std::size_t i = 0;
    while (i < partes.size()) {
        msghdr mensaje{};
        mensaje.msg_iov = partes.data() + i;
        // The system refuses a call with more than IOV_MAX parts, so the rest waits for the next
        // turn: with a limit of 1024, 2500 parts take at least three calls.
        mensaje.msg_iovlen = std::min<std::size_t>(partes.size() - i, IOV_MAX);
        // MSG_DONTWAIT turns a full send buffer into EAGAIN instead of blocking the thread and
        // every socket it serves; MSG_NOSIGNAL turns a vanished peer into an error instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::sendmsg(socket.native_handle(), &mensaje, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                co_return boost::system::error_code(errno, boost::system::system_category());
            }
            auto [e] = co_await socket.async_wait(asio::ip::tcp::socket::wait_write, conTupla);
            if (e) {
                co_return e;
            }
            continue;
        }
        // Past the parts sent whole, into the one sent in part.
        auto quedan = static_cast<std::size_t>(n);
        // With parts of 10, 20 and 30 bytes and 25 sent, the first is passed, 15 remain, and the
        // second now starts 15 bytes further on with 5 left to send.
        while (i < partes.size() && quedan >= partes[i].iov_len) {
            quedan -= partes[i].iov_len;
            ++i;
        }
        if (quedan > 0) {
            partes[i].iov_base = static_cast<char*>(partes[i].iov_base) + quedan;
            partes[i].iov_len -= quedan;
        }
    }
    co_return boost::system::error_code{};
}

} // namespace

// Takes the next bytes in stream order, either as a pointer into the lent body or as a copy.
// Copying is what lets the caller's short-lived buffers go before soltar sends them.
void Junta::agregar(const char* datos, std::size_t largo) {
    if (largo == 0) {
        return;
    }
    const auto* prestados = static_cast<const char*>(prestados_.data());
    // The built-in < gives no dependable order for pointers into different buffers; std::less
    // does.
    const std::less<const char*> antes;
    // Only a run lying wholly inside the lent body is kept by pointer. For a body of 1000 bytes at
    // P, the run from P+100 to P+600 is; one that starts before P is copied.
    if (!antes(datos, prestados) && !antes(prestados + prestados_.size(), datos + largo)) {
        tramos_.push_back(Tramo{datos, 0, largo});
        return;
    }
    // Joined to the copied run before it when nothing lent lies between.
    if (tramos_.empty() || tramos_.back().prestado) {
        // The place in copias_ is kept as an offset, because a later append may move the string's
        // memory. soltar turns it into an address once the string has stopped growing.
        tramos_.push_back(Tramo{nullptr, copias_.size(), 0});
    }
    tramos_.back().largo += largo;
    copias_.append(datos, largo);
}

// Sends what was gathered, round by round, and ends the gathering. After an error, whatever was
// gathered meanwhile is dropped with the rest.
asio::awaitable<boost::system::error_code> Junta::soltar() {
    boost::system::error_code ec;
    std::vector<Tramo> tramos;
    std::string copias;
    std::vector<iovec> partes;
    while (!tramos_.empty() && !ec) {
        // What gathers while these leave (a pong) goes in the next round.
        tramos.swap(tramos_);
        // Swapped out before addresses are taken: bytes added while enviarTodo is suspended go to
        // the other string and cannot move these.
        copias.swap(copias_);
        tramos_.clear();
        copias_.clear();
        partes.clear();
        for (const Tramo& t : tramos) {
            const char* datos = t.prestado ? t.prestado : copias.data() + t.desde;
            partes.push_back(iovec{const_cast<char*>(datos), t.largo});
        }
        ec = co_await enviarTodo(siguiente_.socket(), partes);
    }
    // Reached with nothing gathered, or after an error. There is no suspension between the loop's
    // last test and here, so no bytes can slip in and be lost.
    juntando_ = false;
    prestados_ = {};
    juntos_ = 0;
    // An idle socket keeps no buffer.
    tramos_ = {};
    copias_ = std::string();
    co_return ec;
}

SocketRealtime::SocketRealtime(ServicioRealtime& servicio, beast::tcp_stream stream, Version version)
    : servicio_(servicio), ws_(Junta(std::move(stream))), version_(version),
      ultimo_(std::chrono::steady_clock::now()) {}

asio::awaitable<void> SocketRealtime::correr(Solicitud solicitud) {
    ws_.read_message_max(tramaMaxima);
    // Thirty seconds bound the handshake and the closing, with no idle limit and no pings from
    // Beast: vigilar measures the client's silence itself.
    ws_.set_option(
        websocket::stream_base::timeout{std::chrono::seconds(30), websocket::stream_base::none(), false});
    auto [ec] = co_await ws_.async_accept(solicitud, conTupla);
    if (ec) {
        co_return;
    }
    asio::co_spawn(ws_.get_executor(), vigilar(), asio::detached);
    co_await leer();
    cerrado_ = true;
    {
        // The lock order is the socket's cerrojo_ first, then the service's, which liberarCanales
        // takes. The service must therefore never take a socket's lock while holding its own: it
        // copies the live sockets before reading their channels, and its descartarCanales only
        // posts.
        std::lock_guard l(cerrojo_);
        for (const auto& [topic, canal] : canales_) {
            servicio_.liberarCanales(canal.cargo);
        }
        canales_.clear();
    }
    servicio_.socketCerrado();
}

asio::awaitable<void> SocketRealtime::leer() {
    beast::flat_buffer buffer;
    while (!cerrado_) {
        auto [ec, n] = co_await ws_.async_read(buffer, conTupla);
        if (ec) {
            // Too large a frame: beast already failed the connection with 1009.
            break;
        }
        // Counted before the message is looked at, so a bare heartbeat is enough to keep the
        // socket from being cut for silence.
        ultimo_ = std::chrono::steady_clock::now();
        if (!ws_.got_text()) {
            buffer.consume(buffer.size());
            co_await ws_.async_close(malaCarga, conTupla);
            break;
        }
        auto texto = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        auto trama = leerTrama(texto, version_);
        if (!trama) {
            // Without a parsable frame there is no ref to answer to.
            co_await ws_.async_close(malaCarga, conTupla);
            break;
        }
        // A refused join gets an error reply and leaves the socket open. The checks that need no
        // database come first, and the charge to the person last of them, so the refusals before
        // it have nothing to give back.
        if (trama->event == "phx_join") {
            // Joining reads the person's projects from the database: wait for it, so that the
            // channel is in place before any later frame of this socket.
            Trama t = std::move(*trama);
            auto enlaces = leerEnlaces(t.payload);
            if (auto* motivo = std::get_if<std::string>(&enlaces)) {
                responder(t, razon(*motivo), false);
                continue;
            }
            Identidad identidad;
            if (auto* p = t.payload.as_object().if_contains("access_token"); p && p->is_string()) {
                auto r = servicio_.autenticador().identificarToken(p->get_string(), ahora());
                if (auto* error = std::get_if<Respuesta>(&r)) {
                    responder(t, razon("Invalid token: " + error->body()), false);
                    continue;
                }
                identidad = std::get<Identidad>(r);
            }
            if (!t.topic.starts_with("realtime:")) {
                responder(t, razon("unknown topic"), false);
                continue;
            }
            auto& enlacesPedidos = std::get<std::vector<Enlace>>(enlaces);
            if (enlacesPedidos.size() > servicio_.enlacesPorCanal()) {
                responder(t, razon("too many bindings in one channel"), false);
                continue;
            }
            // A rejoin of a topic keeps its place; a new one must fit the socket's and the person's
            // limits, charged before the database is asked anything.
            bool lleno;
            {
                std::lock_guard l(cerrojo_);
                // With a limit of 100, a socket holding 100 channels may rejoin one of them but
                // not open another. The answer still holds after the database wait below, since
                // channels are added only by this coroutine.
                lleno = !canales_.contains(t.topic) && canales_.size() >= servicio_.canalesPorSocket();
            }
            if (lleno) {
                responder(t, razon("too many channels on this socket"), false);
                continue;
            }
            // From here on, each way out without a channel must give the charge back. A rejoin
            // holds two charges until the old channel is replaced.
            if (!servicio_.reservarCanal(identidad.usuario)) {
                responder(t, razon("too many channels for this person"), false);
                continue;
            }
            Canal canal;
            // Whom the channel was charged to, kept apart from identidad: a later access_token may
            // bring another person's identity, and the release must go to the one who was charged.
            canal.cargo = identidad.usuario;
            canal.topic = t.topic;
            // A join that carries ref "3" but no join ref gets "3" as the channel's joinRef, which
            // its later frames bear.
            canal.joinRef = t.joinRef.value_or(t.ref.value_or(""));
            // Shared and const, so each batch's snapshot takes a pointer instead of copying the
            // list, and the dispatch thread can read it without the lock.
            canal.enlaces = std::make_shared<const std::vector<Enlace>>(std::move(enlacesPedidos));
            canal.expira = expiraDe(identidad);
            canal.identidad = identidad;
            // The projects serve to decide on deletes, which a channel without bindings never
            // receives, so such a join does not touch the database.
            if (!canal.enlaces->empty()) {
                try {
                    canal.proyectos = co_await servicio_.proyectosVisibles(identidad);
                } catch (const std::exception&) {
                    servicio_.liberarCanales(canal.cargo);
                    responder(t, razon("database unavailable"), false);
                    continue;
                }
            }
            // Made now because the channel is moved into the map just below.
            auto eco = respuestaEnlaces(*canal.enlaces);
            {
                std::lock_guard l(cerrojo_);
                // On a rejoin the entry exists already: the old channel's charge is released and
                // the new channel takes its place, leaving exactly one charge.
                auto [it, insertado] = canales_.try_emplace(canal.topic);
                if (!insertado) {
                    servicio_.liberarCanales(it->second.cargo);
                }
                it->second = std::move(canal);
            }
            // Nothing suspends between placing the channel and queueing these two frames. Changes
            // for it arrive through a post to this executor, so they line up behind the reply.
            responder(t, json::object{{"postgres_changes", std::move(eco)}});
            // The channel is named without its "realtime:" prefix, nine characters long:
            // "realtime:sala" gives "sala".
            json::object sistema{{"status", "ok"},
                                 {"extension", "postgres_changes"},
                                 {"message", "Subscribed to PostgreSQL"},
                                 {"channel", t.topic.substr(9)}};
            encolar(escribirTrama(Trama{t.joinRef, std::nullopt, t.topic, "system", std::move(sistema)},
                                  version_));
            continue;
        }
        atender(std::move(*trama));
    }
    cerrado_ = true;
}

// Handles the frames that are not joins. The "phoenix" topic belongs to no channel, so it is
// settled before the membership test; apart from heartbeats, its events go unanswered.
void SocketRealtime::atender(Trama t) {
    if (t.topic == "phoenix") {
        if (t.event == "heartbeat") {
            responder(t, json::object{});
        }
        return;
    }
    bool unido;
    {
        std::lock_guard l(cerrojo_);
        unido = canales_.contains(t.topic);
    }
    if (!unido) {
        responder(t, razon("unmatched topic"), false);
        return;
    }
    if (t.event == "phx_leave") {
        {
            std::lock_guard l(cerrojo_);
            if (auto it = canales_.find(t.topic); it != canales_.end()) {
                servicio_.liberarCanales(it->second.cargo);
                canales_.erase(it);
            }
        }
        responder(t, json::object{});
        encolar(escribirTrama(Trama{t.joinRef, t.ref, t.topic, "phx_close", json::object{}}, version_));
    } else if (t.event == "access_token") {
        cambiarToken(t);
    } else if (t.ref) {
        // Broadcast and presence are not offered; say so rather than leave the push waiting.
        responder(t, razon("unsupported event"), false);
    }
}

// Replaces the identity under which the channel's rows are checked, from the next snapshot on;
// bindings, known projects and charge stay as they were. A frame without a string token changes
// nothing, and success sends no reply.
void SocketRealtime::cambiarToken(const Trama& t) {
    auto* p = t.payload.as_object().if_contains("access_token");
    if (!p || !p->is_string()) {
        return;
    }
    auto r = servicio_.autenticador().identificarToken(p->get_string(), ahora());
    if (auto* id = std::get_if<Identidad>(&r)) {
        std::lock_guard l(cerrojo_);
        // at() finds the channel because atender has just seen it, and channels are removed on
        // this executor, with no suspension in between.
        auto& canal = canales_.at(t.topic);
        canal.identidad = *id;
        canal.expira = expiraDe(*id);
        return;
    }
    // A token that does not verify ends the channel: its client joins again with a good one.
    cerrarCanal(t.topic, "Invalid token");
}

// Closes channels from the very second of expiry: one that expires at 1000 is closed at 1000 with
// "0 seconds ago", at 1003 with "3 seconds ago". The topics are collected first, because
// cerrarCanal takes the same lock and erases from the map being walked.
void SocketRealtime::cerrarVencidos(std::int64_t t) {
    std::vector<std::pair<std::string, std::int64_t>> vencidos;
    {
        std::lock_guard l(cerrojo_);
        for (const auto& [topic, canal] : canales_) {
            if (canal.expira != 0 && canal.expira <= t) {
                vencidos.emplace_back(topic, canal.expira);
            }
        }
    }
    for (const auto& [topic, expira] : vencidos) {
        cerrarCanal(topic, "Token has expired " + std::to_string(std::max<std::int64_t>(0, t - expira)) +
                               " seconds ago");
    }
}

// The channel is moved out under the lock, and its charge and frames are dealt with after it. A
// topic already gone returns early, so no charge is released twice.
void SocketRealtime::cerrarCanal(const std::string& topic, const std::string& motivo) {
    Canal canal;
    {
        std::lock_guard l(cerrojo_);
        auto it = canales_.find(topic);
        if (it == canales_.end()) {
            return;
        }
        canal = std::move(it->second);
        canales_.erase(it);
    }
    servicio_.liberarCanales(canal.cargo);
    // substr(9) would throw on a shorter topic; joins accept only topics that start with
    // "realtime:", so the channels in the map are long enough.
    json::object sistema{
        {"status", "error"}, {"extension", "system"}, {"message", motivo}, {"channel", topic.substr(9)}};
    encolar(escribirTrama(Trama{canal.joinRef, std::nullopt, topic, "system", std::move(sistema)}, version_));
    encolar(escribirTrama(Trama{canal.joinRef, canal.joinRef, topic, "phx_close", json::object{}}, version_));
}

// The refs of the frame being answered are sent back, which is how the client matches the reply to
// its request.
void SocketRealtime::responder(const Trama& a, json::object respuesta, bool bien) {
    json::object payload{{"status", bien ? "ok" : "error"}, {"response", std::move(respuesta)}};
    encolar(escribirTrama(Trama{a.joinRef, a.ref, a.topic, "phx_reply", std::move(payload)}, version_));
}

// Called from the dispatch thread. One post for the whole vector keeps its frames together and in
// order, and self keeps the socket alive until it has run.
void SocketRealtime::enviar(std::vector<Saliente> tramas) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), tramas = std::move(tramas)]() mutable {
        for (auto& t : tramas) {
            self->encolar(std::move(t));
        }
    });
}

// Ends the channels that follow changes and leaves those without bindings alone. The service calls
// this holding its own lock, so everything that needs a lock happens in the posted function.
void SocketRealtime::descartarCanales() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] {
        std::vector<Canal> idos;
        {
            std::lock_guard l(self->cerrojo_);
            for (auto it = self->canales_.begin(); it != self->canales_.end();) {
                if (it->second.enlaces && !it->second.enlaces->empty()) {
                    idos.push_back(std::move(it->second));
                    it = self->canales_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& canal : idos) {
            self->servicio_.liberarCanales(canal.cargo);
            // phx_error, unlike phx_close, makes a Phoenix client join the channel again by
            // itself.
            self->encolar(
                escribirTrama(Trama{canal.joinRef, std::nullopt, canal.topic, "phx_error", json::object{}},
                              self->version_));
        }
    });
}

// A frame made for this socket alone goes whole in the first part, with no shared body.
void SocketRealtime::encolar(std::string texto) {
    encolar(Saliente{std::move(texto), nullptr, {}});
}

void SocketRealtime::encolar(Saliente trama) {
    if (cerrado_) {
        return;
    }
    // A full queue drops the client once nothing has gone out for a while; the hard cap bounds memory
    // however fast the client still reads.
    if (cola_.size() >= servicio_.colaMaxima() &&
        (estancado() || cola_.size() >= 8 * servicio_.colaMaxima())) {
        // With a limit of 1024, a stalled client is cut once 1024 frames wait, and one that still
        // reads once 8192 do.
        Bitacora::info("realtime: closing a socket whose client stopped reading");
        cortar();
        return;
    }
    cola_.push_back(std::move(trama));
    if (!escribiendo_) {
        // The clock starts with the writer; otherwise the idle time before this frame would count
        // as a stall.
        avance_ = std::chrono::steady_clock::now();
        escribiendo_ = true;
        asio::co_spawn(ws_.get_executor(), escribir(), asio::detached);
    }
}

// The waiting frames are gathered and leave in one write, up to a bound, so that a long queue neither
// waits whole for its first frame nor takes unbounded memory twice.
// The first frame of a gather is written asynchronously: that waits for whatever the WebSocket is still
// writing by itself (a pong, a close). The others join it synchronously, with no turn of the I/O thread
// between them: a turn per frame made every socket's gather wait for all the others served by its thread.
asio::awaitable<void> SocketRealtime::escribir() {
    constexpr std::size_t juntoMaximo = 256 * 1024;
    auto self = shared_from_this();
    while (!cola_.empty() && !cerrado_) {
        auto& junta = ws_.next_layer();
        junta.juntar();
        boost::system::error_code ec;
        bool primera = true;
        // The bodies the gather points at, alive until it has left.
        std::vector<std::shared_ptr<const std::string>> prestados;
        // The size is tested before a frame is taken, so the last one may carry the gather past
        // the bound. cerrado_ is tested again because cortar may have run, and emptied the queue,
        // while the first write was suspended.
        while (!cola_.empty() && !cerrado_ && junta.juntos() < juntoMaximo && !ec) {
            Saliente trama = std::move(cola_.front());
            cola_.pop_front();
            if (trama.cuerpo) {
                // Announced before the write so that agregar recognises the body's addresses and
                // keeps pointers to it. The frame's other two parts die with this turn of the loop
                // and are copied.
                junta.prestar(asio::buffer(*trama.cuerpo));
                prestados.push_back(trama.cuerpo);
            }
            ws_.text(true);
            std::array<asio::const_buffer, 3> partes{
                asio::buffer(trama.antes), trama.cuerpo ? asio::buffer(*trama.cuerpo) : asio::const_buffer(),
                asio::buffer(trama.despues)};
            if (primera) {
                auto [e, n] = co_await ws_.async_write(partes, conTupla);
                ec = e;
                primera = false;
            } else {
                ws_.write(partes, ec);
            }
        }
        // Awaited even after a failed write, since this is also what takes the Junta out of
        // gathering.
        auto escrito = co_await junta.soltar();
        if (ec || escrito) {
            cortar();
            break;
        }
        // Progress counts only when a whole gather has left, so one that takes more than two
        // seconds makes estancado true even if some of its bytes went out.
        avance_ = std::chrono::steady_clock::now();
    }
    // No suspension separates the loop's last test from this line, so a frame queued later finds
    // no writer and starts a new one.
    escribiendo_ = false;
}

bool SocketRealtime::estancado() const {
    return escribiendo_ && std::chrono::steady_clock::now() - avance_ > esperaEscritura;
}

asio::awaitable<void> SocketRealtime::vigilar() {
    auto self = shared_from_this();
    asio::steady_timer reloj(ws_.get_executor());
    const auto limite = servicio_.silencioMaximo();
    // limite / 4 is in whole seconds: a limit of 60 gives 15 and the step is one second, while a
    // limit of 2 gives 0 and the step is the added 100 ms, which keeps it from being zero.
    const auto paso = std::min<std::chrono::steady_clock::duration>(
        std::chrono::seconds(1), limite / 4 + std::chrono::milliseconds(100));
    while (!cerrado_) {
        reloj.expires_after(paso);
        co_await reloj.async_wait(conTupla);
        if (!cerrado_) {
            // May itself cut the socket, when its closing frames meet a full queue, hence the new
            // test of cerrado_ after it.
            cerrarVencidos(ahora());
        }
        if (!cerrado_ && std::chrono::steady_clock::now() - ultimo_ > limite) {
            cortar();
        } else if (!cerrado_ && cola_.size() >= servicio_.colaMaxima() && estancado()) {
            // encolar makes this test only when a frame arrives; here a stalled client is dropped
            // even if nothing more is sent to it.
            Bitacora::info("realtime: closing a socket whose client stopped reading");
            cortar();
        }
    }
}

// Ends the connection at once, without a closing handshake. The flag goes first so that no frame
// is queued any more, and errors are ignored because the socket may already be closed, which also
// makes a second call harmless.
void SocketRealtime::cortar() {
    cerrado_ = true;
    cola_.clear();
    boost::system::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
}

} // namespace gateway::realtime
