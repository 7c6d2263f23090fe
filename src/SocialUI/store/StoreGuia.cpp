// Guide, ideas and audit operations.

#include "SocialCore/Identificador.h"
#include "SocialData/Cancelado.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/Demo.h"
#include "SocialUI/store/StoreInterno.h"

#include <QPointer>

using namespace store_interno;

namespace {
template <typename T, typename Clave>
QList<T> delProyecto(const QList<T>& todos, const std::optional<QString>& proyecto, Clave clave) {
    QList<T> lista;
    if (!proyecto) {
        return lista;
    }
    for (const auto& x : todos) {
        if (x.proyectoID == *proyecto) {
            lista.append(x);
        }
    }
    std::stable_sort(lista.begin(), lista.end(), clave);
    return lista;
}
} // namespace

QList<SeccionGuia> Store::seccionesDelProyecto() const {
    return delProyecto(guia_.secciones, proyectoID_,
                       [](const SeccionGuia& a, const SeccionGuia& b) { return a.orden < b.orden; });
}

QList<MensajeIdea> Store::mensajesDelProyecto() const {
    return delProyecto(guia_.mensajes, proyectoID_,
                       [](const MensajeIdea& a, const MensajeIdea& b) { return a.creado < b.creado; });
}

QList<Auditoria> Store::auditoriasDelProyecto() const {
    return delProyecto(guia_.auditorias, proyectoID_,
                       [](const Auditoria& a, const Auditoria& b) { return a.creada > b.creada; });
}

double Store::siguienteOrdenSeccion(const QString& proyecto) const {
    std::optional<double> mayor;
    for (const auto& s : guia_.secciones) {
        if (s.proyectoID == proyecto && (!mayor || s.orden > *mayor)) {
            mayor = s.orden;
        }
    }
    return mayor.value_or(0) + 1;
}

QCoro::Task<bool> Store::enOrden(QString clave, std::function<QCoro::Task<>()> escritura, bool soloTrasExito,
                                 std::function<void(bool)> alTerminar) {
    QPointer<Store> vivo(this);
    auto mia = std::make_shared<Aviso<bool>>();
    const auto anterior = colas_.value(clave);
    colas_.insert(clave, mia);
    bool previoBien = true;
    if (anterior) {
        previoBien = co_await *anterior;
    }
    bool hecho = false;
    if (vivo && (previoBien || !soloTrasExito)) {
        hecho = co_await intentar(escritura());
    }
    if (vivo) {
        if (colas_.value(clave) == mia) {
            colas_.remove(clave);
        }
        // What depends on this write happens before the next write of the row is built.
        if (alTerminar) {
            alTerminar(hecho);
        }
    }
    mia->dar(hecho);
    co_return hecho;
}

// The writers are made outside the coroutines: this compiler mishandles lambdas that capture a coroutine's
// parameters.
QCoro::Task<> Store::escribirEnOrden(QString clave, std::function<QCoro::Task<>()> escritura,
                                     bool recargarSiFalla) {
    QPointer<Store> vivo(this);
    const bool hecho = co_await enOrden(std::move(clave), std::move(escritura));
    if (!hecho && recargarSiFalla && vivo) {
        co_await cargar();
    }
}

void Store::conservarEnviados(DatosGuia& guia) const {
    for (const MensajeIdea& m : enviados_) {
        if (std::none_of(guia.mensajes.begin(), guia.mensajes.end(), conId<MensajeIdea>(m.id))) {
            guia.mensajes.append(m);
        }
    }
}

bool Store::aplicando(const QString& auditoria, int cambio) const {
    return aplicando_.contains(auditoria + u'/' + QString::number(cambio));
}

std::optional<SeccionGuia> Store::nuevaSeccion() {
    if (!proyectoID_) {
        return std::nullopt;
    }
    const SeccionGuia seccion{.id = Identificador::nuevo(),
                              .proyectoID = *proyectoID_,
                              .titulo = QStringLiteral("Nueva sección"),
                              .contenido = QString(),
                              .orden = siguienteOrdenSeccion(*proyectoID_)};
    guardarSeccion(seccion);
    return seccion;
}

void Store::guardarSeccion(const SeccionGuia& seccion) {
    cambiarGuia([&](DatosGuia& g) { reemplazarOAgregar(g.secciones, seccion, false); });
    if (Servidor* servidor = servidor_) {
        lanzar(escribirEnOrden(
            seccion.id, [servidor, seccion] { return servidor->guardarSeccion(seccion); }, false));
    }
}

void Store::borrarSeccion(const QString& seccion) {
    cambiarGuia([&](DatosGuia& g) { g.secciones.removeIf(conId<SeccionGuia>(seccion)); });
    if (Servidor* servidor = servidor_) {
        // The deletion waits for the section's write in flight.
        lanzar(escribirEnOrden(
            seccion, [servidor, seccion] { return servidor->borrarSeccion(seccion); }, true));
    }
}

void Store::pedirIdeas(const QString& texto) {
    // One request per project at a time: the thinking mark is one per project.
    if (!proyectoID_ || pensando_.contains(*proyectoID_)) {
        return;
    }
    const QString proyecto = *proyectoID_;
    const MensajeIdea mensaje{.id = Identificador::nuevo(),
                              .proyectoID = proyecto,
                              .autorID = yo_,
                              .texto = texto,
                              .ideas = {},
                              .creado = reloj_->ahora()};
    cambiarGuia([&](DatosGuia& g) { g.mensajes.append(mensaje); });
    if (servidor_) {
        enviados_.insert(mensaje.id, mensaje);
    }
    setPensando(pensando_ + QSet<QString>{proyecto});

    auto pedir = [](QPointer<Store> store, QString proyecto, QString texto,
                    QString mensaje) -> QCoro::Task<> {
        if (Servidor* servidor = store->servidor_) {
            try {
                const MensajeIdea respuesta = co_await servidor->pedirIdeas(proyecto, texto);
                // A change event may have brought the reply in already.
                if (store && std::none_of(store->guia_.mensajes.begin(), store->guia_.mensajes.end(),
                                          conId<MensajeIdea>(respuesta.id))) {
                    store->cambiarGuia([&](DatosGuia& g) { g.mensajes.append(respuesta); });
                }
                if (store) {
                    store->enviados_.remove(mensaje);
                }
            } catch (const std::exception& e) {
                if (store) {
                    if (!dynamic_cast<const Cancelado*>(&e)) {
                        store->fallo(e);
                    }
                    store->enviados_.remove(mensaje);
                    store->cambiarGuia(
                        [&](DatosGuia& g) { g.mensajes.removeIf(conId<MensajeIdea>(mensaje)); });
                }
            }
            if (store) {
                co_await store->cargar();
            }
        } else {
            co_await store->reloj_->esperar(esperaModeloDemo);
        }
        if (!store) {
            co_return;
        }
        QSet<QString> pensando = store->pensando_;
        pensando.remove(proyecto);
        store->setPensando(pensando);
        if (!store->servidor_) {
            const MensajeIdea respuesta = Demo::respuestaIdeas(proyecto, store->reloj_->ahora());
            store->cambiarGuia([&](DatosGuia& g) { g.mensajes.append(respuesta); });
        }
    };
    lanzar(pedir(this, proyecto, texto, mensaje.id));
}

void Store::borrarConversacionIdeas() {
    if (!proyectoID_) {
        return;
    }
    const QString proyecto = *proyectoID_;
    cambiarGuia([&](DatosGuia& g) {
        g.mensajes.removeIf([&](const MensajeIdea& m) { return m.proyectoID == proyecto; });
    });
    enviados_.removeIf([&](const auto& e) { return e.value().proyectoID == proyecto; });
    if (servidor_) {
        lanzar(escribir(servidor_->borrarConversacionIdeas(proyecto), true));
    }
}

void Store::guardarAuditoria(const Auditoria& auditoria) {
    cambiarGuia([&](DatosGuia& g) { reemplazarOAgregar(g.auditorias, auditoria, true); });
    if (Servidor* servidor = servidor_) {
        lanzar(escribirEnOrden(
            auditoria.id, [servidor, auditoria] { return servidor->guardarAuditoria(auditoria); }, false));
    }
}

void Store::borrarAuditoria(const QString& auditoria) {
    cambiarGuia([&](DatosGuia& g) { g.auditorias.removeIf(conId<Auditoria>(auditoria)); });
    if (Servidor* servidor = servidor_) {
        lanzar(escribirEnOrden(
            auditoria, [servidor, auditoria] { return servidor->borrarAuditoria(auditoria); }, true));
    }
}

void Store::auditar(const Auditoria& auditoria) {
    // One analysis request per audit at a time.
    if (!servidor_ || auditando_.contains(auditoria.id)) {
        return;
    }
    Auditoria copia = auditoria;
    copia.estado = Auditoria::Estado::analizando;
    copia.error = std::nullopt;
    auto it = buscar(guia_.auditorias, conId<Auditoria>(copia.id));
    if (it != guia_.auditorias.end()) {
        *it = copia;
        emit guiaCambiada();
    }
    auditando_.insert(copia.id);
    // The marked copy is written after the audit's earlier writes and only when the last of them succeeded
    // (a draft that failed to save is not analysed); the result arrives through the guide's change events,
    // so only a failure needs a reload here.
    auto analizar = [](QPointer<Store> store, Servidor* servidor, QString id,
                       std::function<QCoro::Task<>()> guardar) -> QCoro::Task<> {
        const bool guardada = co_await store->enOrden(id, std::move(guardar), true);
        bool pedida = false;
        if (store && guardada) {
            pedida = co_await store->intentar(servidor->auditarConClaude(id));
        }
        if (!store) {
            co_return;
        }
        store->auditando_.remove(id);
        if (!pedida) {
            co_await store->cargar();
        }
    };
    Servidor* servidor = servidor_;
    lanzar(
        analizar(this, servidor, copia.id, [servidor, copia] { return servidor->guardarAuditoria(copia); }));
}

void Store::aplicar(int cambio, const QString& auditoria) {
    auto it = buscar(guia_.auditorias, conId<Auditoria>(auditoria));
    const QString clave = auditoria + u'/' + QString::number(cambio);
    if (it == guia_.auditorias.end() || !it->resultado || cambio < 0 ||
        cambio >= it->resultado->cambios_guia.size() || !proyectoID_ || aplicando_.contains(clave)) {
        return;
    }
    const CambioGuia& propuesto = it->resultado->cambios_guia[cambio];
    const QString proyecto = it->proyectoID;
    // A change may only rewrite a section of the audit's own project; any other target becomes a new section.
    std::optional<SeccionGuia> seccion;
    if (propuesto.seccion_id) {
        auto s = buscar(guia_.secciones, conId<SeccionGuia>(*propuesto.seccion_id));
        if (s != guia_.secciones.end() && s->proyectoID == proyecto) {
            seccion = *s;
            seccion->contenido = propuesto.contenido;
            if (!propuesto.titulo.isEmpty()) {
                seccion->titulo = propuesto.titulo;
            }
        }
    }
    if (!seccion) {
        seccion = SeccionGuia{.id = Identificador::nuevo(),
                              .proyectoID = proyecto,
                              .titulo = propuesto.titulo,
                              .contenido = propuesto.contenido,
                              .orden = siguienteOrdenSeccion(proyecto)};
    }
    const auto marcar = [this, auditoria, cambio] {
        auto a = buscar(guia_.auditorias, conId<Auditoria>(auditoria));
        if (a != guia_.auditorias.end() && a->resultado && cambio < a->resultado->cambios_guia.size()) {
            a->resultado->cambios_guia[cambio].aplicado = true;
            emit guiaCambiada();
        }
    };
    if (!servidor_) {
        guardarSeccion(*seccion);
        marcar();
        return;
    }
    // The section shows at once; the change reads as applied only once its section and then the audit's
    // result are stored. Meanwhile it cannot be applied again.
    cambiarGuia([&](DatosGuia& g) { reemplazarOAgregar(g.secciones, *seccion, false); });
    aplicando_.insert(clave);
    emit guiaCambiada();
    Servidor* servidor = servidor_;
    // The result is built when it is sent, after the audit's earlier writes, so that it keeps every other
    // mark.
    std::function<QCoro::Task<>()> escribirResultado = [this, servidor, auditoria,
                                                        cambio]() -> QCoro::Task<> {
        auto a = buscar(guia_.auditorias, conId<Auditoria>(auditoria));
        if (a == guia_.auditorias.end() || !a->resultado || cambio >= a->resultado->cambios_guia.size()) {
            return []() -> QCoro::Task<> { co_return; }();
        }
        ResultadoAuditoria resultado = *a->resultado;
        resultado.cambios_guia[cambio].aplicado = true;
        return servidor->guardarResultado(auditoria, resultado);
    };
    std::function<void(bool)> alGuardar = [marcar](bool bien) {
        if (bien) {
            marcar();
        }
    };
    auto aplicarEnServidor = [](QPointer<Store> store, QString seccion,
                                std::function<QCoro::Task<>()> escribirSeccion, QString auditoria,
                                std::function<QCoro::Task<>()> escribirResultado,
                                std::function<void(bool)> alGuardar, QString clave) -> QCoro::Task<> {
        bool hecho = co_await store->enOrden(seccion, std::move(escribirSeccion));
        if (store && hecho) {
            hecho =
                co_await store->enOrden(auditoria, std::move(escribirResultado), true, std::move(alGuardar));
        }
        if (!store) {
            co_return;
        }
        store->aplicando_.remove(clave);
        emit store->guiaCambiada();
        if (!hecho) {
            co_await store->cargar();
        }
    };
    const SeccionGuia escrita = *seccion;
    lanzar(aplicarEnServidor(
        this, escrita.id, [servidor, escrita] { return servidor->guardarSeccion(escrita); }, auditoria,
        std::move(escribirResultado), std::move(alGuardar), clave));
}
