// Loads, their merge, and the change listener with its debounced reload.

#include "SocialUI/store/StoreCargas.h"

#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/Escucha.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/StoreEscrituras.h"
#include "SocialUI/store/StoreInterno.h"

#include <QSettings>

using namespace store_interno;

void Store::soltarCargas() {
    if (cargas_->recarga) {
        cargas_->recarga->cancelar();
    }
    for (const auto& carga : std::exchange(cargas_->enCurso, {})) {
        carga.cancelar();
    }
}

quint64 Store::cargasIniciadas() const {
    return cargas_->iniciadas;
}

QCoro::Task<> Store::cargar() {
    Cancelacion token;
    token.seguir(fin_);
    return hastaElFin(cargar(token));
}

QCoro::Task<> Store::cargar(Cancelacion token) {
    // The demo never signs in, so it never loads: its data set is already in memory.
    if (!sesionAbierta_ || token.cancelada()) {
        co_return;
    }
    Servidor* servidor = fachada_;
    const quint64 numero = ++cargas_->iniciadas;
    cargas_->enCurso.push_back(token);
    Cancelacion tokenGuia;
    tokenGuia.seguir(token);

    auto tareaGuia = servidor->cargarGuia(tokenGuia);
    std::optional<DatosSocial> social;
    try {
        social = co_await vivo(servidor->cargarSocial(token));
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        // A load cut short by a newer change or by sign-out is no failure. One that found the backend away
        // is told by the window's notice, as the writes waiting for it are.
        if (!token.cancelada() && ErrorServidor::sinRespuesta(e)) {
            marcarConexion(true);
        } else if (!token.cancelada()) {
            fallo(e);
        }
    }
    const auto terminar = [this, &token] {
        std::erase_if(cargas_->enCurso,
                      [&token](const Cancelacion& c) { return c.emisor() == token.emisor(); });
    };
    // Results older than the last merged load would put back what that one replaced.
    if (!social || token.cancelada() || numero < cargas_->ultimaFusionada) {
        tokenGuia.cancelar();
        terminar();
        co_return;
    }
    marcarConexion(false);
    cargas_->ultimaFusionada = numero;
    fusionar(std::move(*social), numero);

    try {
        DatosGuia guia = co_await vivo(std::move(tareaGuia));
        if (!token.cancelada() && numero >= cargas_->ultimaGuia) {
            cargas_->ultimaGuia = numero;
            fusionarGuia(std::move(guia), numero);
        }
    } catch (const std::exception&) {
        // A failed guide load keeps the guide of before, without a message.
    }
    terminar();
    if (token.cancelada()) {
        co_return;
    }

    const auto& proyectos = datos_.proyectos;
    const auto cargado = [&proyectos](const QString& id) {
        return std::any_of(proyectos.begin(), proyectos.end(),
                           [&id](const Proyecto& p) { return p.id == id; });
    };
    if (!(proyectoID_ && cargado(*proyectoID_))) {
        const QVariant recordado = ajustes_->value(claveProyecto);
        if (recordado.isValid() && cargado(recordado.toString())) {
            setProyectoID(recordado.toString());
        } else if (!proyectos.isEmpty()) {
            setProyectoID(proyectos.first().id);
        } else {
            setProyectoID(std::nullopt);
        }
    }
    if (fase_ == Fase::sinProyectos && !proyectos.isEmpty()) {
        setFase(Fase::lista);
    }
    if (!cargas_->escucha) {
        escuchar();
    }
}

void Store::fusionar(DatosSocial cargados, quint64 numero) {
    // Rows written here keep their local version in the loads that started before the write ended, and rows
    // deleted here stay deleted until their deletion has ended.
    auto& e = *escrituras_;
    e.tarjetas.resguardo().aplicar(cargados.publicaciones, datos_.publicaciones, numero);
    e.comentarios.aplicar(cargados.comentarios, datos_.comentarios, numero);
    e.proyectos.aplicar(cargados.proyectos, datos_.proyectos, numero);
    e.miembros.aplicar(cargados.miembros, datos_.miembros, numero);
    e.gente.aplicar(cargados.gente, datos_.gente, numero);
    e.invitaciones.aplicar(cargados.invitaciones, datos_.invitaciones, numero);
    setDatos(std::move(cargados));
}

void Store::fusionarGuia(DatosGuia cargada, quint64 numero) {
    auto& e = *escrituras_;
    e.secciones.resguardo().aplicar(cargada.secciones, guia_.secciones, numero);
    e.auditorias.resguardo().aplicar(cargada.auditorias, guia_.auditorias, numero);
    e.mensajes.aplicar(cargada.mensajes, guia_.mensajes, numero);
    setGuia(std::move(cargada));
}

void Store::escuchar() {
    detenerEscucha();
    cargas_->retiradas.clear();
    auto activa = std::make_shared<EscuchaActiva>();
    cargas_->escucha = activa;
    lanzar(iniciarEscucha(activa));
}

QCoro::Task<> Store::iniciarEscucha(std::shared_ptr<EscuchaActiva> activa) {
    Servidor* servidor = fachada_;
    const auto alCambiar = [store = QPointer<Store>(this)] {
        if (store) {
            store->recargarPronto();
        }
    };
    // The social listener starts first, then the guide's.
    for (auto canal : {&EscuchaActiva::social, &EscuchaActiva::guia}) {
        std::shared_ptr<Escucha> escucha;
        if (canal == &EscuchaActiva::social) {
            escucha = co_await servidor->escucharSocial(alCambiar);
        } else {
            escucha = co_await servidor->escucharGuia(alCambiar);
        }
        // The start token ends with the store too (it stops its listeners when it goes): a listener that
        // started meanwhile is stopped here, and nothing of the store is touched.
        if (activa->inicio.cancelada()) {
            if (escucha) {
                escucha->detener();
            }
            co_return;
        }
        if (!escucha) {
            continue;
        }
        (*activa).*canal = escucha;
        connect(escucha.get(), &Escucha::terminada, this, [this, activa] {
            // Streams that ended leave the store deaf: drop the listener so the next load starts a new one.
            if (cargas_->escucha == activa) {
                detenerEscucha();
            }
        });
        // A channel that joins again says the backend answers: what waits for it goes now.
        connect(escucha.get(), &Escucha::reconectada, this, [this] {
            reintentarYa();
            recargarPronto();
        });
        // Changes made between the load and the channel's first join were not heard: reload once it has
        // joined (both channels' joins fall in one debounced reload).
        if (escucha->unida()) {
            recargarPronto();
        } else {
            connect(escucha.get(), &Escucha::seUnio, this, [this] {
                reintentarYa();
                recargarPronto();
            });
        }
    }
}

bool Store::escuchando() const {
    if (!cargas_->escucha) {
        return false;
    }
    const auto& canales = {cargas_->escucha->social, cargas_->escucha->guia};
    return std::all_of(canales.begin(), canales.end(),
                       [](const std::shared_ptr<Escucha>& e) { return e && e->activa() && e->unida(); });
}

void Store::detenerEscucha() {
    if (!cargas_->escucha) {
        return;
    }
    auto activa = std::move(cargas_->escucha);
    cargas_->escucha.reset();
    activa->inicio.cancelar();
    for (const auto& escucha : {activa->social, activa->guia}) {
        if (escucha) {
            disconnect(escucha.get(), nullptr, this, nullptr);
            escucha->detener();
        }
    }
    // Possibly inside a listener's own signal: release it later, not here.
    cargas_->retiradas.push_back(std::move(activa));
}

void Store::recargarPronto() {
    if (cargas_->recarga) {
        cargas_->recarga->cancelar();
    }
    cargas_->recarga = Cancelacion();
    cargas_->recarga->seguir(fin_);
    lanzar(recargaDiferida(*cargas_->recarga));
}

QCoro::Task<> Store::recargaDiferida(Cancelacion token) {
    const bool completa = co_await vivo(reloj_->esperar(esperaRecarga, token));
    if (!completa || token.cancelada()) {
        co_return;
    }
    co_await vivo(cargar(token));
}
