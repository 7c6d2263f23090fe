#pragma once

#include "SocialData/Cancelacion.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

// A one-shot awaitable value: the first `dar` wins and resumes the waiting coroutine at once, in the
// caller's stack. Waits and fakes build on it so that a test drives every step synchronously.
template <typename T> class Promesa {
public:
    Promesa() : estado_(std::make_shared<Estado>()) {}

    bool dado() const { return estado_->valor.has_value(); }

    void dar(T valor) const {
        auto estado = estado_;
        if (estado->valor) {
            return;
        }
        estado->valor = std::move(valor);
        if (auto h = std::exchange(estado->esperando, nullptr)) {
            h.resume();
        }
    }

    auto operator co_await() const {
        struct Esperador {
            std::shared_ptr<typename Promesa::Estado> estado;
            bool await_ready() const noexcept { return estado->valor.has_value(); }
            void await_suspend(std::coroutine_handle<> h) noexcept { estado->esperando = h; }
            T await_resume() { return std::move(*estado->valor); }
        };
        return Esperador{estado_};
    }

private:
    struct Estado {
        std::optional<T> valor;
        std::coroutine_handle<> esperando;
    };
    std::shared_ptr<Estado> estado_;
};

// Gives `valor` to `promesa` when `token` is cancelled (at once if it already is), while `contexto` lives. A
// plain function, so that the waits written as coroutines make no capturing lambda in their own body
// (docs/corrutinas.md, rule 4).
template <typename T>
QMetaObject::Connection darAlCancelar(const Cancelacion& token, const QObject* contexto, Promesa<T> promesa,
                                      T valor) {
    return token.alCancelar(contexto, [promesa, valor] { promesa.dar(valor); });
}
