// Loads, their merge, and the change listener with its debounced reload.

#include "SocialUI/store/StoreCargas.h"

#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/Escucha.h"
#include "SocialData/FilaAuditoria.h"
#include "SocialData/FilaPub.h"
#include "SocialData/FilaSeccion.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/StoreEscrituras.h"
#include "SocialUI/store/StoreInterno.h"

#include <QPointer>
#include <QSettings>
#include <functional>

using namespace store_interno;

namespace {

// The newest idea messages a load keeps, over all projects together.
constexpr qsizetype maximoMensajes = 2000;

const QString tablaPublicaciones = QStringLiteral("publicaciones");
const QString tablaComentarios = QStringLiteral("publicacion_comentarios");
const QString tablaSecciones = QStringLiteral("guia_secciones");
const QString tablaAuditorias = QStringLiteral("auditorias");
const QString tablaMensajes = QStringLiteral("ideas_mensajes");

bool deLaGuia(const QString& tabla) {
    return tabla == tablaSecciones || tabla == tablaAuditorias || tabla == tablaMensajes;
}

enum class Efecto { nada, cambio, retenida, recarga };

// Oldest first, rows without a time last: the order a load reads comments and idea messages in.
template <typename Fila> auto porMomento(QDateTime Fila::*momento) {
    return [momento](const Fila& a, const Fila& b) {
        const QDateTime& x = a.*momento;
        const QDateTime& y = b.*momento;
        return x.isValid() && (!y.isValid() || x < y);
    };
}

// What one event does to the rows of its kind, by the rules a load follows: a row written or deleted here
// keeps what the person has done; a row goes where the load's order puts it (after the rows it does not
// come before; `antes` none: at the end, as the backend gives rows without an order); a load keeps at most
// `maximo` rows, the latest of the order. `padre`: whether the store holds what the row belongs to.
template <typename Fila, typename Antes>
Efecto aplicarEn(QList<Fila>& lista, const Resguardo<Fila>& resguardo, const CambioFila& c, bool padre,
                 Antes antes, qsizetype maximo = -1) {
    if (resguardo.retiene(c.id)) {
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
    if (!padre || (i < 0 && c.tipo == CambioFila::Tipo::cambio)) {
        return Efecto::recarga;
    }
    if (i >= 0) {
        // A row the event leaves as it was may still stand out of its place (a merge adds a guarded row a
        // load lacks at the end): the event puts it back where a load would.
        const bool enSuSitio = !antes || ((i == 0 || !(*antes)(fila, lista.at(i - 1))) &&
                                          (i + 1 == lista.size() || !(*antes)(lista.at(i + 1), fila)));
        if (enSuSitio) {
            if (lista.at(i) == fila) {
                return Efecto::nada;
            }
            lista[i] = fila;
            return Efecto::cambio;
        }
        lista.removeAt(i);
    }
    qsizetype donde = lista.size();
    if (antes) {
        const auto despues =
            std::find_if(lista.begin(), lista.end(), [&](const Fila& f) { return (*antes)(fila, f); });
        donde = std::distance(lista.begin(), despues);
    }
    lista.insert(donde, fila);
    if (maximo >= 0 && lista.size() > maximo) {
        lista.removeFirst();
    }
    return Efecto::cambio;
}

template <typename Fila> using Orden = std::optional<std::function<bool(const Fila&, const Fila&)>>;

// The orders a load reads rows in.
const auto comentarioAntes = porMomento(&Comentario::creado);
const auto mensajeAntes = porMomento(&MensajeIdea::creado);
bool seccionAntes(const SeccionGuia& a, const SeccionGuia& b) {
    return a.orden < b.orden;
}
// Newest first, rows without a time first.
bool auditoriaAntes(const Auditoria& a, const Auditoria& b) {
    return b.creada.isValid() && (!a.creada.isValid() || a.creada > b.creada);
}

// A merge adds the guarded rows a load lacks at the end: they go where the load's order puts them, the
// loaded rows keeping theirs.
template <typename Fila, typename Antes> void ponerEnOrden(QList<Fila>& filas, Antes antes) {
    if (!std::is_sorted(filas.begin(), filas.end(), antes)) {
        std::stable_sort(filas.begin(), filas.end(), antes);
    }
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
    // Rows written here keep their local version in the loads that started before the write ended, and rows
    // deleted here stay deleted until their deletion has ended.
    auto& e = *escrituras_;
    e.tarjetas.resguardo().aplicar(cargados.publicaciones, datos_.publicaciones, numero);
    e.comentarios.aplicar(cargados.comentarios, datos_.comentarios, numero);
    ponerEnOrden(cargados.comentarios, comentarioAntes);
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
    ponerEnOrden(cargada.secciones, seccionAntes);
    ponerEnOrden(cargada.auditorias, auditoriaAntes);
    ponerEnOrden(cargada.mensajes, mensajeAntes);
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
    if (!aplicarCambio(cambio)) {
        recargarPronto();
    }
}

bool Store::aplicarCambio(const CambioFila& c) {
    if (!c.legible) {
        return false;
    }
    const auto proyecto = [this](const QString& id) {
        return std::any_of(datos_.proyectos.begin(), datos_.proyectos.end(),
                           [&id](const Proyecto& p) { return p.id == id; });
    };
    auto& e = *escrituras_;
    Efecto efecto = Efecto::recarga;
    const qsizetype tarjetas = datos_.publicaciones.size();
    // The cards whose thread the event changes: the comment's card before and after it.
    CambioDatos hilos;
    if (c.tabla == tablaPublicaciones) {
        efecto = aplicarEn(datos_.publicaciones, e.tarjetas.resguardo(), c,
                           c.fila.index() == 0 || proyecto(std::get<Publicacion>(c.fila).proyectoID),
                           Orden<Publicacion>());
    } else if (c.tabla == tablaComentarios) {
        if (const auto antes = buscarPorId(datos_.comentarios, c.id)) {
            hilos.hilos.insert(antes->publicacionID);
        }
        const bool tieneTarjeta = c.fila.index() == 0 || [&] {
            const QString& tarjeta = std::get<Comentario>(c.fila).publicacionID;
            hilos.hilos.insert(tarjeta);
            return publicacion(tarjeta) != nullptr;
        }();
        efecto =
            aplicarEn(datos_.comentarios, e.comentarios, c, tieneTarjeta, Orden<Comentario>(comentarioAntes));
    } else if (c.tabla == tablaSecciones) {
        efecto = aplicarEn(guia_.secciones, e.secciones.resguardo(), c,
                           c.fila.index() == 0 || proyecto(std::get<SeccionGuia>(c.fila).proyectoID),
                           Orden<SeccionGuia>(seccionAntes));
    } else if (c.tabla == tablaAuditorias) {
        efecto = aplicarEn(guia_.auditorias, e.auditorias.resguardo(), c,
                           c.fila.index() == 0 || proyecto(std::get<Auditoria>(c.fila).proyectoID),
                           Orden<Auditoria>(auditoriaAntes));
    } else if (c.tabla == tablaMensajes) {
        efecto = aplicarEn(guia_.mensajes, e.mensajes, c,
                           c.fila.index() == 0 || proyecto(std::get<MensajeIdea>(c.fila).proyectoID),
                           Orden<MensajeIdea>(mensajeAntes), maximoMensajes);
    }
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
    if (deLaGuia(c.tabla)) {
        cambiarGuia([](DatosGuia&) {});
    } else if (c.tabla == tablaPublicaciones) {
        // A card that came or went moves the places of those after it.
        if (datos_.publicaciones.size() != tarjetas) {
            olvidarIndice();
        }
        avisarDatos(CambioDatos::deTarjeta(c.id));
    } else {
        avisarDatos(hilos);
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
        if (o.numero > inicio->second && o.cambio.legible && deLaGuia(o.cambio.tabla) == guia) {
            oidos.push_back(o.cambio);
        }
    }
    // Those that need a full load asked for it when they came.
    for (const auto& cambio : oidos) {
        aplicarCambio(cambio);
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
    auto& e = *escrituras_;
    e.tarjetas.resguardo().alSoltar(alSoltar(tablaPublicaciones));
    e.comentarios.alSoltar(alSoltar(tablaComentarios));
    e.secciones.resguardo().alSoltar(alSoltar(tablaSecciones));
    e.auditorias.resguardo().alSoltar(alSoltar(tablaAuditorias));
    e.mensajes.alSoltar(alSoltar(tablaMensajes));
}

void Store::soltarRetenida(const QString& clave) {
    const auto it = cargas_->retenidas.find(clave);
    if (it == cargas_->retenidas.end()) {
        return;
    }
    const CambioFila cambio = std::move(*it);
    cargas_->retenidas.erase(it);
    // The last event held back carries what the person wrote: it is the row as the backend has it since
    // (its own stamps included). Anything else may be older than the person's writes, or newer with someone
    // else's changes: only a load can tell.
    const auto llevaLoEscrito = [&](const auto& lista, const auto& fila, auto escrito) {
        const auto local =
            std::find_if(lista.begin(), lista.end(), [&](const auto& f) { return f.id == fila.id; });
        return local != lista.end() && escrito(*local) == escrito(fila);
    };
    const bool propio = std::visit(
        [&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, Publicacion>) {
                return llevaLoEscrito(datos_.publicaciones, f,
                                      [](const Publicacion& p) { return FilaPub(p).aJson(); });
            } else if constexpr (std::is_same_v<F, Comentario>) {
                return llevaLoEscrito(datos_.comentarios, f, [](const Comentario& c) {
                    return std::tuple(c.publicacionID, c.texto, c.tipo, c.resuelto);
                });
            } else if constexpr (std::is_same_v<F, SeccionGuia>) {
                return llevaLoEscrito(guia_.secciones, f, &FilaSeccion::cuerpo);
            } else if constexpr (std::is_same_v<F, Auditoria>) {
                return llevaLoEscrito(guia_.auditorias, f, &FilaAuditoria::cuerpo);
            } else {
                return false;
            }
        },
        cambio.fila);
    if (propio) {
        if (!aplicarCambio(cambio)) {
            recargarPronto();
        }
        return;
    }
    // A row deleted here stays deleted: there is nothing to ask a load.
    auto& e = *escrituras_;
    const QString& t = cambio.tabla;
    const bool borrada = (t == tablaPublicaciones && e.tarjetas.resguardo().retiene(cambio.id)) ||
                         (t == tablaComentarios && e.comentarios.retiene(cambio.id)) ||
                         (t == tablaSecciones && e.secciones.resguardo().retiene(cambio.id)) ||
                         (t == tablaAuditorias && e.auditorias.resguardo().retiene(cambio.id)) ||
                         (t == tablaMensajes && e.mensajes.retiene(cambio.id));
    if (!borrada) {
        recargarPronto();
    }
}
