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
    escrituras_->secciones.ya(seccion);
}

void Store::borrarSeccion(const QString& seccion) {
    cambiarGuia([&](DatosGuia& g) { g.secciones.removeIf(conId<SeccionGuia>(seccion)); });
    escrituras_->secciones.borrar(seccion);
}

void Store::pedirIdeas(const QString& texto) {
    if (!proyectoID_) {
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
            } catch (const std::exception& e) {
                if (store) {
                    if (!dynamic_cast<const Cancelado*>(&e)) {
                        store->fallo(e);
                    }
                    store->cambiarGuia(
                        [&](DatosGuia& g) { g.mensajes.removeIf(conId<MensajeIdea>(mensaje)); });
                }
            }
            if (store) {
                store->escrituras_->mensajes.terminar(mensaje);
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
    if (servidor_) {
        escrituras_->mensajes.empezar(mensaje.id);
    }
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
    enviar([proyecto](Servidor& s) { return s.borrarConversacionIdeas(proyecto); }, true);
}

void Store::guardarAuditoria(const Auditoria& auditoria) {
    cambiarGuia([&](DatosGuia& g) { reemplazarOAgregar(g.auditorias, auditoria, true); });
    escrituras_->auditorias.ya(auditoria);
}

void Store::borrarAuditoria(const QString& auditoria) {
    cambiarGuia([&](DatosGuia& g) { g.auditorias.removeIf(conId<Auditoria>(auditoria)); });
    escrituras_->auditorias.borrar(auditoria);
}

void Store::auditar(const Auditoria& auditoria) {
    if (!servidor_) {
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
    // The result arrives through the guide's change events; only a failure needs a reload here.
    // The audit is guarded from loads until its save has ended.
    escrituras_->auditorias.resguardo().empezar(copia.id);
    auto analizar = [](QPointer<Store> store, Auditoria auditoria) -> QCoro::Task<> {
        Servidor* servidor = store->servidor_;
        bool guardada = false;
        const auto terminarGuardado = [&] {
            if (store && !std::exchange(guardada, true)) {
                store->escrituras_->auditorias.resguardo().terminar(auditoria.id);
            }
        };
        try {
            co_await servidor->guardarAuditoria(auditoria);
            terminarGuardado();
            co_await servidor->auditarConClaude(auditoria.id);
            co_return;
        } catch (const std::exception& e) {
            terminarGuardado();
            if (store && !dynamic_cast<const Cancelado*>(&e)) {
                store->fallo(e);
            }
        }
        if (store) {
            co_await store->cargar();
        }
    };
    lanzar(analizar(this, copia));
}

void Store::aplicar(int cambio, const QString& auditoria) {
    auto it = buscar(guia_.auditorias, conId<Auditoria>(auditoria));
    if (it == guia_.auditorias.end() || !it->resultado || cambio < 0 ||
        cambio >= it->resultado->cambios_guia.size() || !proyectoID_) {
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
    ResultadoAuditoria resultado = *it->resultado;
    resultado.cambios_guia[cambio].aplicado = true;
    guardarSeccion(*seccion);
    it = buscar(guia_.auditorias, conId<Auditoria>(auditoria));
    it->resultado = resultado;
    emit guiaCambiada();
    enviar(
        escrituras_->auditorias.resguardo(), auditoria, false,
        [auditoria, resultado](Servidor& s) { return s.guardarResultado(auditoria, resultado); }, true);
}
