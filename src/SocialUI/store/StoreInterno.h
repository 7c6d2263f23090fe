#pragma once

// Helpers shared by the store's source files; not part of its interface.

#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/ColaGuardado.h"
#include "SocialUI/store/Resguardo.h"
#include "SocialUI/store/Store.h"

#include <QPointer>
#include <QStringList>
#include <QStringLiteral>
#include <algorithm>
#include <chrono>

namespace store_interno {

using namespace std::chrono_literals;

inline constexpr auto esperaRecarga = 350ms;
inline constexpr auto esperaGuardado = 600ms;
inline constexpr auto esperaModeloDemo = 1000ms;
inline constexpr auto esperaFase = 250ms;
inline constexpr int intentosFase = 40;

inline const QString claveProyecto = QStringLiteral("proyecto");

template <typename Lista, typename Pred> auto buscar(Lista& lista, Pred pred) {
    return std::find_if(lista.begin(), lista.end(), pred);
}

template <typename T> auto conId(const QString& id) {
    return [&id](const T& x) { return x.id == id; };
}

// The first element with that id.
template <typename T> std::optional<T> buscarPorId(const QList<T>& lista, const QString& id) {
    const auto it = std::find_if(lista.begin(), lista.end(), conId<T>(id));
    return it == lista.end() ? std::nullopt : std::optional<T>(*it);
}

// Replaces the first element with the same id, or adds the new one at the front or the end.
template <typename T> void reemplazarOAgregar(QList<T>& lista, const T& x, bool alFrente) {
    auto it = buscar(lista, conId<T>(x.id));
    if (it != lista.end()) {
        *it = x;
    } else if (alFrente) {
        lista.prepend(x);
    } else {
        lista.append(x);
    }
}

} // namespace store_interno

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
    QStringList pendientes() const;
};

template <typename Fila>
void Store::enviar(Resguardo<Fila>& resguardo, const QString& clave, bool borrado, const Escritura& escritura,
                   bool recargarSiFalla) {
    if (!servidor_) {
        return;
    }
    auto tarea = [](QPointer<Store> store, QCoro::Task<bool> escribir,
                    bool recargarSiFalla) -> QCoro::Task<> {
        const bool hecho = co_await std::move(escribir);
        if (store && !hecho && recargarSiFalla) {
            co_await store->cargar();
        }
    };
    lanzar(tarea(this, escribirFila(&resguardo, clave, borrado, escritura), recargarSiFalla));
}

template <typename Fila>
QCoro::Task<bool> Store::escribirFila(Resguardo<Fila>* resguardo, QString clave, bool borrado,
                                      Escritura escritura) {
    Servidor* servidor = servidor_;
    if (!servidor) {
        co_return true;
    }
    QPointer<Store> vivo(this);
    Reloj* reloj = reloj_;
    const quint64 sesion = sesiones_;
    if (borrado) {
        resguardo->empezarBorrado(clave);
    } else {
        resguardo->empezar(clave);
    }
    ++sueltas_;
    avisarEscrituras();
    // One write of a row at a time, in the order they were made: a deletion never overtakes the insert
    // it undoes, however often either waits for the backend.
    const QString cadena = QString::number(reinterpret_cast<quintptr>(resguardo)) + u'/' + clave;
    auto mia = std::make_shared<Aviso<bool>>();
    const auto anterior = cadenas_.value(cadena);
    cadenas_.insert(cadena, mia);
    if (anterior) {
        co_await *anterior;
    }
    bool hecho = false;
    int intentos = 0;
    while (vivo && !fin_.cancelada() && sesion == sesiones_) {
        std::exception_ptr error;
        try {
            co_await escritura(*servidor);
        } catch (...) {
            error = std::current_exception();
        }
        if (!vivo) {
            break;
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
        espera.seguir(despertar_);
        espera.seguir(fin_);
        ++sueltasEnEspera_;
        avisarEscrituras();
        co_await reloj->esperar(esperaReintento(++intentos), espera);
        if (!vivo) {
            break;
        }
        // Given up at sign-out (the loop's condition): another session must not send it.
        --sueltasEnEspera_;
    }
    if (vivo) {
        if (borrado) {
            resguardo->terminarBorrado(clave, hecho);
        } else {
            resguardo->terminar(clave);
        }
        if (cadenas_.value(cadena) == mia) {
            cadenas_.remove(cadena);
        }
        --sueltas_;
        avisarEscrituras();
    }
    mia->dar(hecho);
    co_return hecho;
}
