#pragma once

#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port that refuses every connection for as long as this lives: bound but never listening, so that
// no other process takes it meanwhile (a port merely closed after a look may become the server of a test
// running beside this one).
class PuertoCerrado {
public:
    PuertoCerrado() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &largo) == 0)
            puerto_ = ntohs(a.sin_port);
    }
    ~PuertoCerrado() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PuertoCerrado(const PuertoCerrado&) = delete;
    PuertoCerrado& operator=(const PuertoCerrado&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(puerto_); }

private:
    int fd_ = -1;
    quint16 puerto_ = 0;
};
