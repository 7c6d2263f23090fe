/*
 * Arms a kernel timer in the constructor and turns its expiry into one `cumplida` through a
 * notifier on the event loop. If that timer cannot be created or armed, a single-shot QTimer emits
 * the same signal instead.
 */
#include "EsperaArranque.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

EsperaArranque::EsperaArranque(std::chrono::seconds espera, QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec cuando{};
    cuando.it_value.tv_sec = espera.count() > 0 ? espera.count() : 0;
    cuando.it_value.tv_nsec = espera.count() > 0 ? 0 : 1; // zero would disarm the timer
    if (fd_ >= 0 && ::timerfd_settime(fd_, 0, &cuando, nullptr) == 0) {
        aviso_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(aviso_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t veces = 0;
            [[maybe_unused]] const auto n = ::read(fd_, &veces, sizeof veces);
            aviso_->setEnabled(false);
            emit cumplida();
        });
        return;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    respaldo_ = new QTimer(this);
    respaldo_->setSingleShot(true);
    connect(respaldo_, &QTimer::timeout, this, &EsperaArranque::cumplida);
    respaldo_->start(std::chrono::duration_cast<std::chrono::milliseconds>(espera));
}

EsperaArranque::~EsperaArranque() {
    // The notifier must go before its descriptor is closed; left to QObject, the child would be
    // deleted only after this body had closed `fd_`.
    delete aviso_;
    if (fd_ >= 0)
        ::close(fd_);
}
