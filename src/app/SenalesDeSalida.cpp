#include "SenalesDeSalida.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// In the order of the handlers kept in `anteriores_`.
constexpr int senales[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no instance listens.
volatile sig_atomic_t escritura = -1;

extern "C" void alRecibir(int senal) {
    const int guardado = errno;
    const char byte = static_cast<char>(senal);
    // Non-blocking: with the pipe full, the signals already waiting in it say enough.
    [[maybe_unused]] const ssize_t escrito = ::write(escritura, &byte, 1);
    errno = guardado;
}

} // namespace

SenalesDeSalida::SenalesDeSalida(QObject* parent) : QObject(parent) {
    int par[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, par) != 0) {
        qWarning("No se pudieron atender las señales de salida: %s", strerror(errno));
        return;
    }
    lectura_ = par[0];
    escritura = par[1];
    notificador_ = new QSocketNotifier(lectura_, QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, &SenalesDeSalida::leer);
    struct sigaction accion = {};
    accion.sa_handler = alRecibir;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(senales); ++i) {
        ::sigaction(senales[i], nullptr, &anteriores_[i]);
        // One ignored by whoever started the application (nohup, a background job) stays ignored.
        if (anteriores_[i].sa_handler != SIG_IGN) {
            ::sigaction(senales[i], &accion, nullptr);
        }
    }
}

SenalesDeSalida::~SenalesDeSalida() {
    if (lectura_ < 0) {
        return;
    }
    for (std::size_t i = 0; i < std::size(senales); ++i) {
        ::sigaction(senales[i], &anteriores_[i], nullptr);
    }
    const int fin = escritura;
    escritura = -1;
    ::close(fin);
    ::close(lectura_);
}

void SenalesDeSalida::leer() {
    char bytes[16];
    ssize_t leidos = 0;
    while ((leidos = ::read(lectura_, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < leidos; ++i) {
            emit recibida(bytes[i]);
        }
    }
}
