#include "SocialUI/store/Notificaciones.h"

#include "SocialData/Servidor.h"
#include "SocialUI/store/Push.h"
#include "SocialUI/store/Store.h"

#include <QPointer>

namespace {
std::optional<QString> tokenActual;
QPointer<Store> storeActual;
} // namespace

QCoro::Task<> Notificaciones::activar(Store& store) {
    storeActual = &store;
    Servidor* servidor = store.servidor();
    if (!Push::disponible() || !servidor) {
        co_return;
    }
    Push::registrar();
    if (tokenActual && !store.yo().isEmpty()) {
        try {
            co_await servidor->registrarDispositivo(*tokenActual, QStringLiteral("macos"),
                                                    QStringLiteral("production"));
        } catch (...) {
            // Registration is retried at the next sign-in.
        }
    }
}

const std::optional<QString>& Notificaciones::token() {
    return tokenActual;
}

void Notificaciones::recibirToken(const QByteArray& token) {
    tokenActual = QString::fromLatin1(token.toHex());
}

Store* Notificaciones::store() {
    return storeActual.data();
}
