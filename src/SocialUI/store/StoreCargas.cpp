// Loads, their merge, and the change listener with its debounced reload.

#include "SocialUI/store/StoreCargas.h"

#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/Escucha.h"
#include "SocialData/Servidor.h"
#include "SocialData/Tablas.h"
#include "SocialUI/store/StoreEscrituras.h"
#include "SocialUI/store/StoreInterno.h"

#include <QPointer>
#include <QSettings>
#include <functional>

using namespace store_interno;

namespace {

enum class Efecto { nada, cambio, retenida, recarga };

// The table's list in the store's data.
template <typename Fila, typename Social, typename Guia> auto& listaDe(Social& social, Guia& guia) {
    if constexpr (deLaGuia<Fila>()) {
        return guia.*Tabla<Fila>::lista;
    } else {
        return social.*Tabla<Fila>::lista;
    }
}

// Whether the table read by this name is one of the guide's.
bool tablaDeLaGuia(const QString& tabla) {
    bool guia = false;
    TablasSolas::conNombre(tabla, [&guia]<typename F>() { guia = deLaGuia<F>(); });
    return guia;
}

// What one event does to the rows of its table, by the rules a load follows: a row written or deleted here
// keeps what the person has done; a row goes where the table's order puts it (after the rows it does not
// come before; with no order of its own, at the end, as the backend gives rows); a table that keeps a number
// of rows keeps the last of its order. `duenio`: whether the store holds the row the event's row belongs to.
template <typename Fila>
Efecto incorporarEn(QList<Fila>& lista, const Resguardo<Fila>& resguardo, const CambioFila& c, bool duenio) {
    constexpr qsizetype maximo = Tabla<Fila>::maximo;
    const auto antes = [](const Fila& a, const Fila& b) {
        if constexpr (conOrden<Fila>) {
            return Tabla<Fila>::orden(a, b);
        } else {
            return false;
        }
    };
    if (resguardo.escribiendo(c.id) || resguardo.borradaAqui(c.id)) {
        return Efecto::retenida;
    }
    const auto it = std::find_if(lista.begin(), lista.end(), [&c](const Fila& f) { return f.id == c.id; });
    const qsizetype i = it == lista.end() ? -1 : std::distance(lista.begin(), it);
    if (c.tipo == CambioFila::Tipo::baja) {
        if (i < 0) {
            return Efecto::nada;
        }
        // A load would bring in the next row past the limit, which the store does not have.
        if (maximo >= 0 && lista.size() >= maximo) {
            return Efecto::recarga;
        }
        lista.removeAt(i);
        return Efecto::cambio;
    }
    const Fila& fila = std::get<Fila>(c.fila);
    if (!duenio || (i < 0 && c.tipo == CambioFila::Tipo::cambio)) {
        return Efecto::recarga;
    }
    if (i >= 0) {
        // A row the event leaves as it was may still stand out of its place (a merge adds a guarded row a
        // load lacks at the end): the event puts it back where a load would.
        const bool enSuSitio = (i == 0 || !antes(fila, lista.at(i - 1))) &&
                               (i + 1 == lista.size() || !antes(lista.at(i + 1), fila));
        if (enSuSitio) {
            if (lista.at(i) == fila) {
                return Efecto::nada;
            }
            lista[i] = fila;
            return Efecto::cambio;
        }
        lista.removeAt(i);
    }
    const auto despues =
        std::find_if(lista.begin(), lista.end(), [&](const Fila& f) { return antes(fila, f); });
    lista.insert(std::distance(lista.begin(), despues), fila);
    if (maximo >= 0 && lista.size() > maximo) {
        lista.removeFirst();
    }
    return Efecto::cambio;
}

// A merge adds the guarded rows a load lacks at the end: they go where the table's order puts them, the
// loaded rows keeping theirs.
template <typename Fila> void ponerEnOrden(QList<Fila>& filas) {
    if constexpr (conOrden<Fila>) {
        if (!std::is_sorted(filas.begin(), filas.end(), Tabla<Fila>::orden)) {
            std::stable_sort(filas.begin(), filas.end(), Tabla<Fila>::orden);
        }
    }
}

// The guards' rule over each table of one load's result (`Datos`): rows written here keep their local
// version in the loads that started before the write ended, and rows deleted here stay deleted until their
// deletion has ended.
template <typename Datos, typename Escrituras>
void resguardarCarga(Escrituras& e, Datos& cargados, const Datos& locales, quint64 numero) {
    const auto una = [&]<typename F>() {
        if constexpr (deLaGuia<F>() == std::is_same_v<Datos, DatosGuia>) {
            auto& filas = cargados.*Tabla<F>::lista;
            e.template resguardo<F>().resguardar(filas, locales.*Tabla<F>::lista, numero);
            ponerEnOrden(filas);
        }
    };
    TablasSolas::paraCada(una);
    TablasEnteras::paraCada(una);
}

} // namespace

void Store::soltarCargas() {
    if (cargas_->recarga) {
        cargas_->recarga->cancelar();
    }
    for (const auto& carga : std::exchange(cargas_->enCurso, {})) {
        carga.cancelar();
    }
    // What was heard belongs to the session that ends.
    cargas_->oidos.clear();
    cargas_->inicioOidos.clear();
    cargas_->retenidas.clear();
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
    cargas_->inicioOidos[numero] = cargas_->oidosTotal;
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
    // Results older than the last merged load would put back what that one replaced.
    if (!social || token.cancelada() || numero < cargas_->ultimaFusionada) {
        tokenGuia.cancelar();
        cargaTerminada(numero, token);
        co_return;
    }
    marcarConexion(false);
    cargas_->ultimaFusionada = numero;
    fusionar(std::move(*social), numero);
    repetirOidos(numero, false);

    try {
        DatosGuia guia = co_await vivo(std::move(tareaGuia));
        if (!token.cancelada() && numero >= cargas_->ultimaGuia) {
            cargas_->ultimaGuia = numero;
            fusionarGuia(std::move(guia), numero);
            repetirOidos(numero, true);
        }
    } catch (const std::exception&) {
        // A failed guide load keeps the guide of before, without a message.
    }
    cargaTerminada(numero, token);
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

void Store::cargaTerminada(quint64 numero, const Cancelacion& token) {
    std::erase_if(cargas_->enCurso, [&token](const Cancelacion& c) { return c.emisor() == token.emisor(); });
    auto& c = *cargas_;
    c.inicioOidos.erase(numero);
    // Only the events heard since the oldest load still under way started can be needed again.
    const quint64 desde = c.inicioOidos.empty() ? c.oidosTotal : c.inicioOidos.begin()->second;
    while (!c.oidos.empty() && c.oidos.front().numero <= desde) {
        c.oidos.pop_front();
    }
}

void Store::fusionar(DatosSocial cargados, quint64 numero) {
    resguardarCarga(*escrituras_, cargados, datos_, numero);
    setDatos(std::move(cargados));
}

void Store::fusionarGuia(DatosGuia cargada, quint64 numero) {
    resguardarCarga(*escrituras_, cargada, guia_, numero);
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
    const auto alCambiar = [store = QPointer<Store>(this)](const CambioFila& cambio) {
        if (store) {
            store->oirCambio(cambio);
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

void Store::oirCambio(const CambioFila& cambio) {
    // A load under way may have read the row before this change: its result gets the event again.
    if (!cargas_->enCurso.empty()) {
        cargas_->oidos.push_back({++cargas_->oidosTotal, cambio});
    }
    if (!incorporar(cambio)) {
        recargarPronto();
    }
}

bool Store::incorporar(const CambioFila& c) {
    if (!c.legible) {
        return false;
    }
    Efecto efecto = Efecto::recarga;
    bool guia = false;
    const qsizetype tarjetas = datos_.publicaciones.size();
    // What the event changes for the views: a card, or the threads of the comment's card before and after it.
    CambioDatos que;
    TablasSolas::conNombre(c.tabla, [&]<typename F>() {
        using T = Tabla<F>;
        guia = deLaGuia<F>();
        const F* fila = std::get_if<F>(&c.fila);
        if constexpr (std::is_same_v<F, Publicacion>) {
            que = CambioDatos::deTarjeta(c.id);
        } else if constexpr (std::is_same_v<F, Comentario>) {
            if (const auto antes = buscarPorId(datos_.comentarios, c.id)) {
                que.hilos.insert(antes->publicacionID);
            }
            if (fila) {
                que.hilos.insert(fila->publicacionID);
            }
        }
        bool duenio = true;
        if (fila) {
            const QString& id = (*fila).*T::duenio;
            if constexpr (std::is_same_v<typename T::De, Publicacion>) {
                duenio = publicacion(id) != nullptr;
            } else {
                duenio = buscarPorId(listaDe<typename T::De>(datos_, guia_), id).has_value();
            }
        }
        efecto = incorporarEn(listaDe<F>(datos_, guia_), escrituras_->resguardo<F>(), c, duenio);
    });
    switch (efecto) {
    case Efecto::nada:
        return true;
    case Efecto::retenida:
        cargas_->retenidas.insert(c.tabla + u'/' + c.id, c);
        return true;
    case Efecto::recarga:
        return false;
    case Efecto::cambio:
        break;
    }
    if (guia) {
        cambiarGuia([](DatosGuia&) {});
    } else {
        avisarDatos(que, tarjetas);
    }
    return true;
}

void Store::repetirOidos(quint64 numero, bool guia) {
    const auto inicio = cargas_->inicioOidos.find(numero);
    if (inicio == cargas_->inicioOidos.end()) {
        return;
    }
    // Copied: applying an event may start a load, which changes the list.
    std::vector<CambioFila> oidos;
    for (const auto& o : cargas_->oidos) {
        if (o.numero > inicio->second && o.cambio.legible && tablaDeLaGuia(o.cambio.tabla) == guia) {
            oidos.push_back(o.cambio);
        }
    }
    // Those that need a full load asked for it when they came.
    for (const auto& cambio : oidos) {
        incorporar(cambio);
    }
}

void Store::seguirRetenidas() {
    const auto alSoltar = [this](const QString& tabla) {
        return [store = QPointer<Store>(this), tabla](const QString& clave) {
            if (store) {
                store->soltarRetenida(tabla + u'/' + clave);
            }
        };
    };
    TablasSolas::paraCada(
        [&]<typename F>() { escrituras_->resguardo<F>().alSoltar(alSoltar(nombreDe<F>())); });
}

void Store::soltarRetenida(const QString& clave) {
    const auto it = cargas_->retenidas.find(clave);
    if (it == cargas_->retenidas.end()) {
        return;
    }
    const CambioFila cambio = std::move(*it);
    cargas_->retenidas.erase(it);
    // The last event held back carries what the person wrote (what a write of the row sends is as the
    // store has it): it is the row as the backend has it since (its own stamps included). Anything else may
    // be older than the person's writes, or newer with someone else's changes: only a load can tell. A row
    // deleted here stays deleted: there is nothing to ask a load.
    bool propio = false;
    bool borrada = false;
    TablasSolas::conNombre(cambio.tabla, [&]<typename F>() {
        borrada = escrituras_->resguardo<F>().borradaAqui(cambio.id);
        if constexpr (requires(const F& f) { Tabla<F>::cuerpo(f); }) {
            if (const F* fila = std::get_if<F>(&cambio.fila)) {
                const auto local = buscarPorId(listaDe<F>(datos_, guia_), fila->id);
                propio = local && Tabla<F>::cuerpo(*local) == Tabla<F>::cuerpo(*fila);
            }
        }
    });
    if (propio) {
        if (!incorporar(cambio)) {
            recargarPronto();
        }
    } else if (!borrada) {
        recargarPronto();
    }
}
