#pragma once

#include "SocialData/Cancelacion.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <chrono>

// The store's clock: the wall time for new records and the monotonic waits of the debounced reload
// and the delayed card saves. Tests swap in a virtual one.
class Reloj {
public:
    virtual ~Reloj() = default;

    virtual QDateTime ahora() const = 0;

    // True when the whole time passed; false when the token cut the wait short.
    virtual QCoro::Task<bool> esperar(std::chrono::milliseconds tiempo, Cancelacion token = {}) = 0;
};
