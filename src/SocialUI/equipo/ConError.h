#pragma once

#include "SocialData/Cancelado.h"
#include "SocialUI/store/Store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>

// Awaits a backend call a screen makes past the store. A failure goes into the store's error text (while the
// store still exists); a cancelled call says nothing. The answer, or none when the call did not succeed.
// vida a mano: the store is not this coroutine's owner, and its answer is the same whether the store lives.
template <typename T> QCoro::Task<std::optional<T>> conError(QCoro::Task<T> llamada, QPointer<Store> store) {
    try {
        co_return co_await std::move(llamada);
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        if (store)
            store->setError(QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// The same for a call without an answer: true when it succeeded.
// vida a mano: as above.
inline QCoro::Task<bool> conError(QCoro::Task<> llamada, QPointer<Store> store) {
    try {
        co_await std::move(llamada);
        co_return true;
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        if (store)
            store->setError(QString::fromUtf8(e.what()));
    }
    co_return false;
}
