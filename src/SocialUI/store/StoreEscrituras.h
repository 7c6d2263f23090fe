#pragma once

// The unit of the write path: the save pipelines, the guards of the rows the person writes, and the guarded
// single writes. Internal to the store.

#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/Servidor.h"
#include "SocialData/Tablas.h"
#include "SocialUI/store/ColaGuardado.h"
#include "SocialUI/store/Promesa.h"
#include "SocialUI/store/Resguardo.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/store/Vida.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

// One guarded single write of a row while it is unfinished.
struct Store::Suelta {
    QString clave; // the row's key
    bool borrado = false;
    QString nombre = {}; // for the person: «title», the comment «text»; empty when it has none
    QStringList necesita = {};
    bool recargarSiFalla = false;
    bool enVuelo = false;
    bool quizaLlego = false; // a try was sent and not answered: it may land all the same
    QString tabla = {};      // its table, as the log names it: set by the write
};

// The save pipelines and the guards of the rows the person writes. Cards, guide sections and audits are
// written one at a time per row; the other rows are written at once and only guarded from loads.
struct Store::Escrituras {
    ColaGuardado<Publicacion> tarjetas;
    ColaGuardado<SeccionGuia> secciones;
    ColaGuardado<Auditoria> auditorias;
    Resguardo<Comentario> comentarios;
    Resguardo<Proyecto> proyectos;
    Resguardo<MiembroProyecto> miembros;
    Resguardo<Gente> gente;
    Resguardo<Invitacion> invitaciones;
    Resguardo<MensajeIdea> mensajes;

    // The guard of the table's rows.
    template <typename Fila> Resguardo<Fila>& resguardo() {
        if constexpr (std::is_same_v<Fila, Publicacion>) {
            return tarjetas.resguardo();
        } else if constexpr (std::is_same_v<Fila, SeccionGuia>) {
            return secciones.resguardo();
        } else if constexpr (std::is_same_v<Fila, Auditoria>) {
            return auditorias.resguardo();
        } else if constexpr (std::is_same_v<Fila, Comentario>) {
            return comentarios;
        } else if constexpr (std::is_same_v<Fila, Proyecto>) {
            return proyectos;
        } else if constexpr (std::is_same_v<Fila, MiembroProyecto>) {
            return miembros;
        } else if constexpr (std::is_same_v<Fila, Gente>) {
            return gente;
        } else if constexpr (std::is_same_v<Fila, Invitacion>) {
            return invitaciones;
        } else {
            static_assert(std::is_same_v<Fila, MensajeIdea>);
            return mensajes;
        }
    }

    Escrituras(Store& store);
    QCoro::Task<bool> vaciar(Cancelacion corte);
    void reintentarYa();
    void abandonar();
    bool hayEscrituras() const;
    // Whether a pipeline has a write under way or due.
    bool ocupada() const;
    QStringList pendientes() const;
    bool esperanRespuesta() const;

    // The guarded single writes (comments, projects, memberships, invitations, the profile, an audit's
    // result, a conversation's deletion): each one unfinished, in the order they were made, how many of them
    // wait to be tried again, and the last one queued per row ("table/key").
    std::vector<std::shared_ptr<Suelta>> sueltas;
    int sueltasEnEspera = 0;
    QHash<QString, std::shared_ptr<Promesa<bool>>> cadenas;
    // Projects made here whose creation ended without the backend storing it.
    QSet<QString> proyectosPerdidos;
    // New projects whose first write has not ended, each with what waits to hear whether the backend stored
    // it.
    QHash<QString, std::vector<Promesa<bool>>> creandose;
    // Cancelled to send every write waiting to be tried again at once.
    Cancelacion despertar;
    // Sign-outs so far: a write waiting to be tried again is given up when the session that made it ends.
    quint64 sesiones = 0;
    // The session ended, or was closed and its waiting writes flushed: what fails from here on was made in
    // it, and is no longer told on its own.
    bool sesionCerrada = false;
    // A write or a load found the backend away, and it has not answered since.
    bool sinConexion = false;
    // The text that names the changes an ended session could not save, and the one that names the changes
    // whose rows someone else deleted: each grows while the alert shows it.
    std::optional<QString> textoPerdidas;
    std::optional<QString> textoBorradas;
    // Waiting for the next change of the set of writes under way.
    std::vector<Promesa<bool>> alCambiar;
};

template <typename Fila> void Store::enviar(Suelta suelta, const Escritura& escritura) {
    auto tarea = [](Store* store, QCoro::Task<bool> escribir) -> QCoro::Task<> {
        co_await store->vivo(std::move(escribir));
    };
    lanzar(tarea(this, escribirFila<Fila>(std::move(suelta), escritura)));
}

template <typename Fila> QCoro::Task<bool> Store::escribirFila(Suelta datos, Escritura escritura) {
    Servidor* servidor = fachada_;
    Reloj* reloj = reloj_;
    const quint64 sesion = escrituras_->sesiones;
    Resguardo<Fila>* resguardo = &escrituras_->resguardo<Fila>();
    auto suelta = std::make_shared<Suelta>(std::move(datos));
    suelta->tabla = nombreDe<Fila>();
    const QString clave = suelta->clave;
    if (suelta->borrado) {
        resguardo->empezarBorrado(clave);
    } else {
        resguardo->empezar(clave);
    }
    escrituras_->sueltas.push_back(suelta);
    avisarEscrituras();
    // One write of a row at a time, in the order they were made: a deletion never overtakes the insert
    // it undoes, however often either waits for the backend.
    const QString cadena = suelta->tabla + u'/' + clave;
    auto mia = std::make_shared<Promesa<bool>>();
    // The next write of the row goes on however this one ends, the store's going included.
    const AlSalir<bool> darAlSalir(*mia, false);
    const auto anterior = escrituras_->cadenas.value(cadena);
    escrituras_->cadenas.insert(cadena, mia);
    if (anterior) {
        co_await vivo(*anterior);
    }
    // The rows it needs that the backend has not stored yet go first, however long they wait for it; while
    // they do, this write waits like one the backend did not answer. One whose row was given up or deleted
    // here is dropped: the person undid what it needed.
    bool seguir = true;
    if (auto espera = esperarCreadas(suelta->necesita)) {
        ++escrituras_->sueltasEnEspera;
        avisarEscrituras();
        seguir = co_await vivo(std::move(*espera));
        --escrituras_->sueltasEnEspera;
    }
    // Dropped for what it needed, not refused: nothing to reload.
    bool dejada = !seguir;
    if (const auto falta = necesitaPerdida(suelta->necesita); falta && !seguir) {
        perderPorFalta(*suelta, *falta);
    }
    bool hecho = false;
    int intentos = 0;
    while (seguir && !fin_.cancelada() && sesion == escrituras_->sesiones) {
        if (const auto falta = necesitaPerdida(suelta->necesita)) {
            perderPorFalta(*suelta, *falta);
            dejada = true;
            break;
        }
        std::exception_ptr error;
        suelta->enVuelo = true;
        try {
            co_await vivo(escritura(*servidor));
        } catch (const std::exception&) {
            error = std::current_exception();
        }
        suelta->enVuelo = false;
        if (!error) {
            hecho = true;
            suelta->quizaLlego = false;
            escrituraHecha();
            break;
        }
        if (!atenderFallo(*suelta, error, dejada)) {
            break;
        }
        Cancelacion espera;
        espera.seguir(escrituras_->despertar);
        espera.seguir(fin_);
        ++escrituras_->sueltasEnEspera;
        avisarEscrituras();
        co_await vivo(reloj->esperar(esperaReintento(++intentos), espera));
        // Given up at sign-out (the loop's condition): another session must not send it.
        --escrituras_->sueltasEnEspera;
    }
    // What needs the row goes on before the flush hears this write has ended.
    if (const auto creacion = escrituras_->creandose.find(clave); creacion != escrituras_->creandose.end()) {
        const auto promesas = std::move(*creacion);
        escrituras_->creandose.erase(creacion);
        if (!hecho) {
            escrituras_->proyectosPerdidos.insert(clave);
        }
        for (const auto& promesa : promesas) {
            promesa.dar(hecho);
        }
    }
    if (suelta->borrado) {
        resguardo->terminarBorrado(clave, hecho);
    } else {
        resguardo->terminar(clave);
    }
    if (escrituras_->cadenas.value(cadena) == mia) {
        escrituras_->cadenas.remove(cadena);
    }
    std::erase(escrituras_->sueltas, suelta);
    avisarEscrituras();
    mia->dar(hecho);
    // A refused write's row shows again as the backend has it.
    if (!hecho && !dejada && suelta->recargarSiFalla && sesion == escrituras_->sesiones) {
        lanzar(cargar());
    }
    co_return hecho;
}
