// Guide, ideas and audit operations.

#include "SocialUI/store/StoreGuia.h"

#include "SocialCore/Identificador.h"
#include "SocialData/Cancelado.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/StoreEscrituras.h"
#include "SocialUI/store/StoreInterno.h"
#include "SocialUI/store/Vida.h"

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

Store::Escritura Store::escrituraResultado(Store* store, const QString& auditoria, int cambio) {
    return [store, auditoria, cambio](Servidor& servidor) -> QCoro::Task<> {
        const auto a = buscarPorId(store->guia_.auditorias, auditoria);
        // Gone here meanwhile, or without that change: nothing to mark.
        if (!a || !a->resultado || cambio >= a->resultado->cambios_guia.size()) {
            return []() -> QCoro::Task<> { co_return; }();
        }
        ResultadoAuditoria resultado = *a->resultado;
        resultado.cambios_guia[cambio].aplicado = true;
        return store->guardarResultado(&servidor, auditoria, cambio, std::move(resultado));
    };
}

QCoro::Task<> Store::guardarResultado(Servidor* servidor, QString auditoria, int cambio,
                                      ResultadoAuditoria resultado) {
    co_await vivo(servidor->guardarResultado(auditoria, std::move(resultado)));
    // Marked before the audit's next result write is built, so that it keeps this mark.
    auto a = buscar(guia_.auditorias, conId<Auditoria>(auditoria));
    if (a != guia_.auditorias.end() && a->resultado && cambio < a->resultado->cambios_guia.size()) {
        a->resultado->cambios_guia[cambio].aplicado = true;
    }
}

bool Store::aplicando(const QString& auditoria, int cambio) const {
    return estadoGuia_->aplicando.contains(auditoria + u'/' + QString::number(cambio));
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
    const auto anterior = buscarPorId(guia_.secciones, seccion.id);
    cambiarGuia([&](DatosGuia& g) { reemplazarOAgregar(g.secciones, seccion, false); });
    escrituras_->secciones.ya(seccion, anterior);
}

void Store::borrarSeccion(const QString& seccion) {
    cambiarGuia([&](DatosGuia& g) { g.secciones.removeIf(conId<SeccionGuia>(seccion)); });
    escrituras_->secciones.borrar(seccion);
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
    setPensando(pensando_ + QSet<QString>{proyecto});

    auto pedir = [](Store* store, QString proyecto, QString texto, QString mensaje) -> QCoro::Task<> {
        Servidor* servidor = store->fachada_;
        // The function writes the messages into the project: a project made here is stored first, and one
        // the backend did not store has no conversation (the question goes as if unanswered, unsaid).
        bool creado = true;
        if (auto espera = store->esperarCreadas(QStringList{proyecto})) {
            creado = co_await store->vivo(std::move(*espera));
        }
        try {
            if (!creado) {
                throw Cancelado();
            }
            const MensajeIdea respuesta =
                co_await store->vivo(servidor->pedirIdeas(proyecto, texto, mensaje));
            // A change event may have brought the reply in already.
            if (std::none_of(store->guia_.mensajes.begin(), store->guia_.mensajes.end(),
                             conId<MensajeIdea>(respuesta.id))) {
                store->cambiarGuia([&](DatosGuia& g) { g.mensajes.append(respuesta); });
            }
        } catch (const std::exception& e) {
            if (!dynamic_cast<const Cancelado*>(&e)) {
                store->fallo(e);
            }
            store->cambiarGuia([&](DatosGuia& g) { g.mensajes.removeIf(conId<MensajeIdea>(mensaje)); });
            emit store->ideasSinRespuesta(proyecto, texto);
        }
        store->escrituras_->mensajes.terminar(mensaje);
        co_await store->vivo(store->cargar());
        QSet<QString> pensando = store->pensando_;
        pensando.remove(proyecto);
        store->setPensando(pensando);
    };
    escrituras_->mensajes.empezar(mensaje.id);
    lanzar(pedir(this, proyecto, texto, mensaje.id));
}

void Store::borrarConversacionIdeas() {
    if (!proyectoID_) {
        return;
    }
    const QString proyecto = *proyectoID_;
    // A question still waiting for its answer is cleared too: a reload must not bring it back.
    for (const MensajeIdea& m : guia_.mensajes) {
        if (m.proyectoID == proyecto) {
            escrituras_->mensajes.terminar(m.id);
        }
    }
    cambiarGuia([&](DatosGuia& g) {
        g.mensajes.removeIf([&](const MensajeIdea& m) { return m.proyectoID == proyecto; });
    });
    // One write for the whole conversation, in the project's chain of them: waits for the backend like
    // any other.
    enviar<MensajeIdea>(Suelta{.clave = proyecto,
                               .borrado = true,
                               .nombre = QStringLiteral("la conversación de ideas"),
                               .necesita = {proyecto},
                               .recargarSiFalla = true},
                        [proyecto](Servidor& s) { return s.borrarConversacionIdeas(proyecto); });
}

void Store::guardarAuditoria(const Auditoria& auditoria) {
    const auto anterior = buscarPorId(guia_.auditorias, auditoria.id);
    cambiarGuia([&](DatosGuia& g) { reemplazarOAgregar(g.auditorias, auditoria, true); });
    escrituras_->auditorias.ya(auditoria, anterior);
}

void Store::borrarAuditoria(const QString& auditoria) {
    cambiarGuia([&](DatosGuia& g) { g.auditorias.removeIf(conId<Auditoria>(auditoria)); });
    escrituras_->auditorias.borrar(auditoria);
}

void Store::auditar(const Auditoria& auditoria) {
    // The demo's audits are never analysed: they keep their state and are not saved. One analysis request per
    // audit at a time.
    if (!servidor_ || estadoGuia_->auditando.contains(auditoria.id)) {
        return;
    }
    Auditoria copia = auditoria;
    copia.estado = Auditoria::Estado::analizando;
    copia.error = std::nullopt;
    const auto anterior = buscarPorId(guia_.auditorias, copia.id);
    cambiarGuia([&](DatosGuia& g) { reemplazarOAgregar(g.auditorias, copia, true); });
    estadoGuia_->auditando.insert(copia.id);
    // The marked copy goes through the audit's pipeline, after its earlier writes; the analysis is asked for
    // only once that write succeeded. The result arrives through the guide's change events, so only a
    // failure needs a reload here.
    // The analysis waits for the audit's earlier writes (the draft); only when they succeeded does the marked
    // copy go out, and only once that succeeded is the analysis asked for.
    auto analizar = [](Store* store, Servidor* servidor, Auditoria copia,
                       std::optional<Auditoria> anterior) -> QCoro::Task<> {
        bool bien = co_await store->vivo(store->escrituras_->auditorias.terminar(copia.id, store->fin_));
        if (bien) {
            store->escrituras_->auditorias.ya(copia, anterior);
            bien = co_await store->vivo(store->escrituras_->auditorias.terminar(copia.id, store->fin_));
        }
        bool pedida = false;
        if (bien) {
            pedida = co_await store->vivo(store->intentar(servidor->auditarConClaude(copia.id)));
        }
        store->estadoGuia_->auditando.remove(copia.id);
        if (!pedida) {
            co_await store->vivo(store->cargar());
        }
    };
    lanzar(analizar(this, fachada_, copia, anterior));
}

void Store::aplicar(int cambio, const QString& auditoria) {
    auto it = buscar(guia_.auditorias, conId<Auditoria>(auditoria));
    const QString clave = auditoria + u'/' + QString::number(cambio);
    if (it == guia_.auditorias.end() || !it->resultado || cambio < 0 ||
        cambio >= it->resultado->cambios_guia.size() || !proyectoID_ ||
        estadoGuia_->aplicando.contains(clave)) {
        return;
    }
    const CambioGuia& propuesto = it->resultado->cambios_guia[cambio];
    const QString proyecto = it->proyectoID;
    Suelta suelta{.clave = auditoria, .nombre = entreComillas(it->titulo), .necesita = {auditoria}};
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
    guardarSeccion(*seccion);
    // The section shows at once; the change reads as applied only once its section and then the audit's
    // result are stored. Meanwhile it cannot be applied again.
    estadoGuia_->aplicando.insert(clave);
    emit guiaCambiada();
    auto aplicarEnServidor = [](Store* store, QString seccion, QString auditoria, int cambio, QString clave,
                                Suelta suelta) -> QCoro::Task<> {
        bool hecho = co_await store->vivo(store->escrituras_->secciones.terminar(seccion, store->fin_));
        if (hecho) {
            // The result goes after the audit's own saves (its row must be stored before it is changed),
            // in the audit's chain of result writes, each built when it is sent so that it keeps every mark
            // made meanwhile.
            co_await store->vivo(store->escrituras_->auditorias.terminar(auditoria, store->fin_));
            hecho = co_await store->vivo(store->escribirFila<Auditoria>(
                std::move(suelta), escrituraResultado(store, auditoria, cambio)));
        }
        store->estadoGuia_->aplicando.remove(clave);
        emit store->guiaCambiada();
        if (!hecho) {
            co_await store->vivo(store->cargar());
        }
    };
    lanzar(aplicarEnServidor(this, seccion->id, auditoria, cambio, clave, std::move(suelta)));
}
