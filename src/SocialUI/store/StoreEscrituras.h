#pragma once

// The unit of the write path: the save pipelines, the guards of the rows the person writes, and the guarded
// single writes. Internal to the store.

#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/ColaGuardado.h"
#include "SocialUI/store/Promesa.h"
#include "SocialUI/store/Resguardo.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/store/Vida.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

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

    Escrituras(Store& store);
    QCoro::Task<bool> vaciar(Cancelacion corte);
    void reintentarYa();
    void abandonar();
    bool hayEscrituras() const;
    // Whether a pipeline has a write under way or due.
    bool ocupada() const;
    QStringList pendientes() const;
    bool esperanRespuesta() const;

    // The guarded single writes (comments, projects, memberships, invitations, the profile): how many are
    // unfinished, how many of those wait to be tried again, and the last one queued per row.
    int sueltas = 0;
    int sueltasEnEspera = 0;
    QHash<QString, std::shared_ptr<Promesa<bool>>> cadenas;
    // New projects whose first write has not ended, each with what waits to hear whether the backend stored
    // it.
    QHash<QString, std::vector<Promesa<bool>>> creandose;
    // Cancelled to send every write waiting to be tried again at once.
    Cancelacion despertar;
    // Sign-outs so far: a write waiting to be tried again is given up when the session that made it ends.
    quint64 sesiones = 0;
    // A write or a load found the backend away, and it has not answered since.
    bool sinConexion = false;
    // The changes an ended session could not save, and the text that names them.
    QStringList perdidas;
    int otrasPerdidas = 0;
    std::optional<QString> textoPerdidas;
    // Waiting for the next change of the set of writes under way.
    std::vector<Promesa<bool>> alCambiar;
};

template <typename Fila>
void Store::enviar(Resguardo<Fila>& resguardo, const QString& clave, bool borrado, const Escritura& escritura,
                   bool recargarSiFalla, const QStringList& necesita) {
    auto tarea = [](Store* store, QCoro::Task<bool> escribir, bool recargarSiFalla) -> QCoro::Task<> {
        const bool hecho = co_await store->vivo(std::move(escribir));
        if (!hecho && recargarSiFalla) {
            co_await store->vivo(store->cargar());
        }
    };
    lanzar(tarea(this, escribirFila(&resguardo, clave, borrado, escritura, necesita), recargarSiFalla));
}

template <typename Fila>
QCoro::Task<bool> Store::escribirFila(Resguardo<Fila>* resguardo, QString clave, bool borrado,
                                      Escritura escritura, QStringList necesita) {
    Servidor* servidor = fachada_;
    Reloj* reloj = reloj_;
    const quint64 sesion = escrituras_->sesiones;
    if (borrado) {
        resguardo->empezarBorrado(clave);
    } else {
        resguardo->empezar(clave);
    }
    ++escrituras_->sueltas;
    avisarEscrituras();
    // One write of a row at a time, in the order they were made: a deletion never overtakes the insert
    // it undoes, however often either waits for the backend.
    const QString cadena = QString::number(reinterpret_cast<quintptr>(resguardo)) + u'/' + clave;
    auto mia = std::make_shared<Promesa<bool>>();
    // The next write of the row goes on however this one ends, the store's going included.
    const AlSalir<bool> darAlSalir(*mia, false);
    const auto anterior = escrituras_->cadenas.value(cadena);
    escrituras_->cadenas.insert(cadena, mia);
    if (anterior) {
        co_await vivo(*anterior);
    }
    // The rows it needs that the backend has not stored yet go first, however long they wait for it; while
    // they do, this write waits like one the backend did not answer.
    if (auto espera = esperarCreadas(necesita)) {
        ++escrituras_->sueltasEnEspera;
        avisarEscrituras();
        co_await vivo(std::move(*espera));
        --escrituras_->sueltasEnEspera;
    }
    bool hecho = false;
    int intentos = 0;
    while (!fin_.cancelada() && sesion == escrituras_->sesiones) {
        std::exception_ptr error;
        try {
            co_await vivo(escritura(*servidor));
        } catch (const std::exception&) {
            error = std::current_exception();
        }
        if (!error) {
            hecho = true;
            escrituraHecha();
            break;
        }
        bool otraVez = false;
        try {
            std::rethrow_exception(error);
        } catch (const Cancelado&) {
        } catch (const std::exception& e) {
            otraVez = ErrorServidor::sinRespuesta(e);
            falloAlEscribir(e);
        }
        if (!otraVez) {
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
        for (const auto& promesa : promesas) {
            promesa.dar(hecho);
        }
    }
    if (borrado) {
        resguardo->terminarBorrado(clave, hecho);
    } else {
        resguardo->terminar(clave);
    }
    if (escrituras_->cadenas.value(cadena) == mia) {
        escrituras_->cadenas.remove(cadena);
    }
    --escrituras_->sueltas;
    avisarEscrituras();
    mia->dar(hecho);
    co_return hecho;
}
