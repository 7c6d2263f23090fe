#pragma once

// Helpers shared by the store's source files; not part of its interface.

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
    bool hayEscrituras() const;
    QStringList pendientes() const;
};

template <typename Fila>
void Store::enviar(Resguardo<Fila>& resguardo, const QString& clave, bool borrado, const Escritura& escritura,
                   bool recargarSiFalla) {
    if (!servidor_) {
        return;
    }
    if (borrado) {
        resguardo.empezarBorrado(clave);
    } else {
        resguardo.empezar(clave);
    }
    auto tarea = [](QPointer<Store> store, Resguardo<Fila>* resguardo, QString clave, bool borrado,
                    QCoro::Task<bool> intento, bool recargarSiFalla) -> QCoro::Task<> {
        const bool hecho = co_await std::move(intento);
        if (!store) {
            co_return;
        }
        if (borrado) {
            resguardo->terminarBorrado(clave, hecho);
        } else {
            resguardo->terminar(clave);
        }
        if (!hecho && recargarSiFalla) {
            co_await store->cargar();
        }
    };
    lanzar(tarea(this, &resguardo, clave, borrado, intentar(escritura(*servidor_)), recargarSiFalla));
}
