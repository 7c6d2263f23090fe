// The realtime bench's subscribers: many WebSocket clients read on a few threads, each change's arrival
// noted with its latency, and nothing else done with the frames. Reading 100,000 frames through a
// JavaScript WebSocket client took more CPU than the gateway and the database together, so the bench
// measured its own readers; here reading costs a small part of what the gateway spends writing.
//
//   bench_lectores_realtime HOST PORT PATH THREADS
// stdin: one line per subscriber, "INDEX JOIN-MESSAGE", then an empty line. Every socket connects, upgrades
// and sends its join; once all are joined it prints "listo". Then, for each line "espera N": it waits until
// N more changes of public.publicaciones have arrived (at most 120 s), prints "llegaron MS" (the wall clock
// of the last arrival, in ms), waits one second more for late or repeated frames, and prints one line per
// arrival, "INDEX TITLE LATENCY_MS" (commit timestamp to arrival), then "hecho". It ends at end of input.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Reloj = std::chrono::system_clock;

struct Llegada {
    int suscriptor;
    std::string titulo;
    double latenciaMs;
};

struct Lector {
    int fd = -1;
    int suscriptor = 0;
    std::string union_;
    std::string resto; // a frame cut between two reads
    bool abierto = false;
    bool unido = false;
};

[[noreturn]] void fallar(const char* que) {
    std::perror(que);
    std::exit(1);
}

double msDesdeEpoca(Reloj::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// "2026-12-17T15:20:28.324084Z" → ms since the epoch; NaN when it is not that shape.
double marcaMs(std::string_view m) {
    auto num = [&](std::size_t desde, std::size_t n) {
        int v = 0;
        for (std::size_t i = desde; i < desde + n; ++i) {
            v = v * 10 + (m[i] - '0');
        }
        return v;
    };
    if (m.size() < 20 || m[4] != '-' || m[10] != 'T') {
        return std::numeric_limits<double>::quiet_NaN();
    }
    using namespace std::chrono;
    const sys_days dia =
        year{num(0, 4)} / month{static_cast<unsigned>(num(5, 2))} / day{static_cast<unsigned>(num(8, 2))};
    double ms = static_cast<double>(duration_cast<milliseconds>(dia.time_since_epoch()).count()) +
                ((num(11, 2) * 60.0 + num(14, 2)) * 60.0 + num(17, 2)) * 1000.0;
    if (m[19] == '.') {
        double escala = 100.0;
        for (std::size_t i = 20; i < m.size() && m[i] >= '0' && m[i] <= '9'; ++i, escala /= 10) {
            ms += (m[i] - '0') * escala;
        }
    }
    return ms;
}

// A client's text frame: masked, as a client must send it.
std::string tramaCliente(std::string_view texto) {
    static thread_local std::mt19937 azar(std::random_device{}());
    std::string r;
    r.push_back(static_cast<char>(0x81));
    if (texto.size() < 126) {
        r.push_back(static_cast<char>(0x80 | texto.size()));
    } else {
        r.push_back(static_cast<char>(0x80 | 126));
        r.push_back(static_cast<char>((texto.size() >> 8) & 0xff));
        r.push_back(static_cast<char>(texto.size() & 0xff));
    }
    unsigned char mascara[4];
    for (auto& b : mascara) {
        b = static_cast<unsigned char>(azar());
        r.push_back(static_cast<char>(b));
    }
    for (std::size_t i = 0; i < texto.size(); ++i) {
        r.push_back(static_cast<char>(texto[i] ^ mascara[i & 3]));
    }
    return r;
}

// Small writes on a connected socket; the kernel takes them whole.
void escribirTodo(int fd, std::string_view s) {
    while (!s.empty()) {
        const auto n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            fallar("send");
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::atomic<long> unidos{0};
std::atomic<long> contadas{0};
std::atomic<double> ultimaMs{0};
std::atomic<bool> parar{false};

class Hilo {
public:
    explicit Hilo(std::vector<Lector*> lectores) : lectores_(std::move(lectores)), buffer_(1 << 20, 0) {
        // Written once now: the first round would otherwise pay the first use of each page of the list
        // (a page fault each, costly in a virtual machine) between its reads, and count it as latency.
        propias_.resize(200000);
        propias_.clear();
    }

    // Reads until told to stop; what arrived is handed over whenever the sockets go quiet.
    void correr(std::vector<Llegada>& todas, std::mutex& cerrojo) {
        const int ep = epoll_create1(0);
        if (ep < 0) {
            fallar("epoll_create1");
        }
        for (auto* l : lectores_) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.ptr = l;
            if (epoll_ctl(ep, EPOLL_CTL_ADD, l->fd, &ev) != 0) {
                fallar("epoll_ctl");
            }
        }
        auto latido = std::chrono::steady_clock::now();
        epoll_event eventos[64];
        while (!parar) {
            const int n = epoll_wait(ep, eventos, 64, 50);
            for (int k = 0; k < n; ++k) {
                leer(*static_cast<Lector*>(eventos[k].data.ptr));
            }
            if (n == 0 && !propias_.empty()) {
                std::lock_guard g(cerrojo);
                for (auto& e : propias_) {
                    todas.push_back(std::move(e));
                }
                propias_.clear();
            }
            // The gateway drops a socket that stays silent too long.
            if (std::chrono::steady_clock::now() - latido > std::chrono::seconds(15)) {
                latido = std::chrono::steady_clock::now();
                for (auto* l : lectores_) {
                    if (l->unido) {
                        escribirTodo(l->fd, tramaCliente(R"([null,"l","phoenix","heartbeat",{}])"));
                    }
                }
            }
        }
        close(ep);
    }

private:
    void leer(Lector& l) {
        const auto leido = ::recv(l.fd, buffer_.data(), buffer_.size(), 0);
        if (leido == 0) {
            std::fprintf(stderr, "subscriber %d: the gateway closed the socket\n", l.suscriptor);
            std::exit(1);
        }
        if (leido < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                return;
            }
            fallar("recv");
        }
        const auto llegada = Reloj::now();
        std::string_view datos(buffer_.data(), static_cast<std::size_t>(leido));
        std::string junto;
        if (!l.resto.empty()) {
            junto = std::move(l.resto);
            junto.append(datos);
            l.resto.clear();
            datos = junto;
        }
        std::size_t o = 0;
        if (!l.abierto) {
            const auto fin = datos.find("\r\n\r\n");
            if (fin == std::string_view::npos) {
                l.resto.assign(datos);
                return;
            }
            if (datos.substr(0, 12) != "HTTP/1.1 101") {
                std::fprintf(stderr, "subscriber %d: the upgrade was refused\n", l.suscriptor);
                std::exit(1);
            }
            l.abierto = true;
            o = fin + 4;
            escribirTodo(l.fd, tramaCliente(l.union_));
        }
        while (datos.size() - o >= 2) {
            const auto op = static_cast<unsigned char>(datos[o]) & 0x0f;
            std::uint64_t largo = static_cast<unsigned char>(datos[o + 1]) & 0x7f;
            std::size_t cabeza = 2;
            if (largo >= 126) {
                cabeza = largo == 126 ? 4 : 10;
                if (datos.size() - o < cabeza) {
                    break;
                }
                largo = 0;
                for (std::size_t i = 2; i < cabeza; ++i) {
                    largo = (largo << 8) | static_cast<unsigned char>(datos[o + i]);
                }
            }
            if (datos.size() - o < cabeza + largo) {
                break;
            }
            const auto carga = datos.substr(o + cabeza, largo);
            o += cabeza + largo;
            if (op == 1) {
                trama(l, carga, llegada);
            } else if (op == 8) {
                std::fprintf(stderr, "subscriber %d: the gateway closed the WebSocket\n", l.suscriptor);
                std::exit(1);
            }
        }
        l.resto.assign(datos.substr(o));
    }

    // Only the fields the bench counts are taken from a change: its table, title and commit timestamp.
    void trama(Lector& l, std::string_view carga, Reloj::time_point llegada) {
        constexpr std::string_view marca = R"("commit_timestamp":")";
        constexpr std::string_view titulo = R"("titulo":")";
        constexpr std::string_view tabla = R"("table":"publicaciones")";
        if (!l.unido) {
            if (carga.find(R"("system")") != std::string_view::npos) {
                l.unido = true;
                ++unidos;
            }
            return;
        }
        const auto m = carga.find(marca);
        if (m == std::string_view::npos || carga.find(tabla) == std::string_view::npos) {
            return;
        }
        const auto t = carga.find(titulo);
        if (t == std::string_view::npos) {
            return;
        }
        const auto mi = m + marca.size();
        const auto ti = t + titulo.size();
        const double ms = msDesdeEpoca(llegada);
        propias_.push_back(Llegada{l.suscriptor, std::string(carga.substr(ti, carga.find('"', ti) - ti)),
                                   ms - marcaMs(carga.substr(mi, carga.find('"', mi) - mi))});
        double antes = ultimaMs.load();
        while (ms > antes && !ultimaMs.compare_exchange_weak(antes, ms)) {
        }
        ++contadas;
    }

    std::vector<Lector*> lectores_;
    std::vector<char> buffer_;
    std::vector<Llegada> propias_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST PORT PATH THREADS\n", argv[0]);
        return 2;
    }
    const std::string host = argv[1];
    const int puerto = std::stoi(argv[2]);
    const std::string ruta = argv[3];
    const int hilos = std::max(1, std::stoi(argv[4]));

    std::vector<Lector> lectores;
    std::string linea;
    while (std::getline(std::cin, linea) && !linea.empty()) {
        const auto espacio = linea.find(' ');
        Lector l;
        l.suscriptor = std::stoi(linea.substr(0, espacio));
        l.union_ = linea.substr(espacio + 1);
        lectores.push_back(std::move(l));
    }
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_port = htons(static_cast<std::uint16_t>(puerto));
    if (inet_pton(AF_INET, host.c_str(), &direccion.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address: %s\n", host.c_str());
        return 2;
    }
    const std::string peticion =
        "GET " + ruta + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(puerto) +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    for (auto& l : lectores) {
        l.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (l.fd < 0 ||
            ::connect(l.fd, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0) {
            fallar("connect");
        }
        const int uno = 1;
        setsockopt(l.fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
        escribirTodo(l.fd, peticion);
    }

    std::vector<Llegada> todas;
    std::mutex cerrojo;
    std::vector<Hilo> trabajos;
    for (int h = 0; h < hilos; ++h) {
        std::vector<Lector*> suyos;
        for (std::size_t i = static_cast<std::size_t>(h); i < lectores.size();
             i += static_cast<std::size_t>(hilos)) {
            suyos.push_back(&lectores[i]);
        }
        trabajos.emplace_back(std::move(suyos));
    }
    std::vector<std::thread> corriendo;
    for (auto& t : trabajos) {
        corriendo.emplace_back([&t, &todas, &cerrojo] { t.correr(todas, cerrojo); });
    }
    const auto limiteUnion = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (unidos < static_cast<long>(lectores.size())) {
        if (std::chrono::steady_clock::now() > limiteUnion) {
            std::fprintf(stderr, "only %ld of %zu subscribers joined\n", unidos.load(), lectores.size());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::cout << "listo" << std::endl;

    long base = 0;
    while (std::getline(std::cin, linea) && linea.rfind("espera ", 0) == 0) {
        const long esperadas = std::stol(linea.substr(7));
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (contadas - base < esperadas && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::cout << "llegaron " << static_cast<long long>(ultimaMs.load()) << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<Llegada> ronda;
        {
            std::lock_guard g(cerrojo);
            ronda.swap(todas);
        }
        base = contadas;
        std::string salida;
        for (const auto& e : ronda) {
            salida +=
                std::to_string(e.suscriptor) + ' ' + e.titulo + ' ' + std::to_string(e.latenciaMs) + '\n';
        }
        std::cout << salida << "hecho" << std::endl;
    }
    parar = true;
    for (auto& t : corriendo) {
        t.join();
    }
    for (auto& l : lectores) {
        close(l.fd);
    }
    return 0;
}
