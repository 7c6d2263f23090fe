/*
 * Hands out the push layer in use: the one set by `fijar`, or a built-in one that does nothing.
 */
#include "SocialUI/store/Push.h"

namespace {
class PushAusente final : public Push {
public:
    bool disponible() const override { return false; }
    void registrar() override {}
    QCoro::Task<std::optional<bool>> permiso() override { co_return std::nullopt; }
    QCoro::Task<> pedirPermiso() override { co_return; }
};

Push* fijado = nullptr;
} // namespace

Push& Push::actual() {
    static PushAusente ausente;
    return fijado ? *fijado : ausente;
}

// Keeps the bare pointer: the caller owns the layer and must outlast its use.
void Push::fijar(Push* push) {
    fijado = push;
}
