// The social and guide tables: the two loads and every write.
#include "Cancelado.h"
#include "Columnas.h"
#include "DatosGuia.h"
#include "DatosSocial.h"
#include "ErrorSocial.h"
#include "FilaBorrada.h"
#include "FilasEnParalelo.h"
#include "ServidorHttp.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "Tablas.h"
#include "Traducir.h"

#include <QJsonArray>
#include <algorithm>

namespace {

using PeticionesRest::Lectura;

QList<QPair<QString, QString>> porId(const QString& id) {
    return {{QStringLiteral("id"), id}};
}

// Where the bytes of a read go as they arrive (docs/corrutinas.md, rule 4: kept out of the awaiting line).
template <typename T, typename F>
std::function<void(QIODevice&)> haciaFilas(FilasEnParalelo::Decodificacion<T, F>& filas) {
    return [&filas](QIODevice& origen) { filas.leerDe(origen); };
}

// A decoding fault as the backend client's error; any other failure as it is.
std::exception_ptr comoErrorServidor(std::exception_ptr fallo) {
    try {
        std::rethrow_exception(fallo);
    } catch (const ErrorDecodificacion& e) {
        return std::make_exception_ptr(ErrorServidor::decodificacion(e.descripcion()));
    } catch (...) {
        return fallo;
    }
}

// Reads one table whole, converting its rows off the main thread as they arrive. A read that fails cancels
// its siblings, so a failed load does not wait for the slowest of them.
template <typename T, typename F>
QCoro::Task<QList<T>> leerFilas(ClienteRest& rest, Lectura lectura, Cancelacion grupo, F convertir) {
    FilasEnParalelo::Decodificacion<T, F> filas(lectura.tabla, std::move(convertir));
    std::exception_ptr fallo;
    try {
        auto recibir = haciaFilas(filas);
        co_await rest.leerPorPartes(lectura, grupo, std::move(recibir));
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo) {
        // The pieces already on the pool end before the read does.
        grupo.cancelar();
        co_await filas.abandonar();
        std::rethrow_exception(fallo);
    }
    QList<T> r;
    try {
        r = co_await filas.terminar();
        grupo.comprobar();
    } catch (...) {
        fallo = std::current_exception();
    }
    if (fallo) {
        grupo.cancelar();
        std::rethrow_exception(comoErrorServidor(fallo));
    }
    co_return r;
}

// Awaits one read of a load. Keeps the first failure in await order that is not a cancellation of the group.
template <typename T>
QCoro::Task<> recoger(QCoro::Task<QList<T>>& tarea, QList<T>& destino, std::exception_ptr& fallo) {
    try {
        destino = co_await tarea;
    } catch (const Cancelado&) {
        // A sibling failed first, or the caller gave up; reported below.
    } catch (...) {
        if (!fallo)
            fallo = std::current_exception();
    }
}

// Links the caller's token to the load's own group token.
Cancelacion grupoDe(const Cancelacion& llamador, QObject* contexto) {
    Cancelacion grupo;
    llamador.alCancelar(contexto, [grupo] { grupo.cancelar(); });
    return grupo;
}

// The read of a table whole, as its description asks. A table that keeps only the last rows of its order
// is read backwards from its end (`alDerecho` turns them round).
template <typename Fila> Lectura lectura() {
    using T = Tabla<Fila>;
    Lectura l;
    l.tabla = nombreDe<Fila>();
    l.columnas = QLatin1StringView(T::columnas);
    if constexpr (conOrden<Fila>) {
        l.orden = T::maximo >= 0 ? T::orden.inverso().consulta() : T::orden.consulta();
    } else if constexpr (std::is_same_v<std::remove_cv_t<decltype(T::orden)>, OrdenDelServidor>) {
        l.orden = QLatin1StringView(T::orden.consulta);
    }
    if (T::maximo >= 0)
        l.limite = static_cast<int>(T::maximo);
    if (T::donde.first)
        l.donde(QLatin1StringView(T::donde.first), QLatin1StringView(T::donde.second));
    return l;
}

template <typename Fila> void alDerecho(QList<Fila>& filas) {
    if (Tabla<Fila>::maximo >= 0)
        std::reverse(filas.begin(), filas.end());
}

// Reads one table whole, in the load's group, into its list of the load's result.
template <typename Fila> QCoro::Task<QList<Fila>> leerTabla(ClienteRest& rest, Cancelacion grupo) {
    return leerFilas<Fila>(rest, lectura<Fila>(), std::move(grupo), Tabla<Fila>::leer);
}

// A change of a known row: the reply names the row it changed, and none means the row is gone. (A write
// the backend skips as older than one of this client's that landed answers no row too, but only a request
// the client has already given up waiting for can be that old.)
QCoro::Task<> actualizarExistente(ClienteRest& rest, QString tabla, QString id, QJsonObject cambios,
                                  QString flujo = {}) {
    Peticion p = PeticionesRest::actualizar(tabla, porId(id), cambios, true);
    p.consulta.addQueryItem(QStringLiteral("select"), QStringLiteral("id"));
    const QJsonValue filas = co_await rest.escribirYLeer(std::move(p), std::move(flujo));
    if (filas.isArray() && filas.toArray().isEmpty())
        throw FilaBorrada();
}

// A new row is merged whole on its id; a known one gets only what changed since `anterior` and what a
// change of it sent with no answer carried (ClienteRest::sumarSinRespuesta), nothing when there is neither.
QCoro::Task<> guardarFila(ClienteRest& rest, QString tabla, QString id, QJsonObject fila,
                          std::optional<QJsonObject> anterior) {
    QJsonObject cambios = fila;
    if (anterior) {
        cambios = Columnas::cambiadas(fila, *anterior);
        rest.sumarSinRespuesta(tabla, id, fila, cambios);
        if (cambios.isEmpty())
            co_return;
    }
    std::exception_ptr error;
    try {
        if (anterior)
            co_await actualizarExistente(rest, tabla, id, cambios);
        else
            co_await rest.escribir(PeticionesRest::combinar(tabla, fila));
    } catch (...) {
        error = std::current_exception();
    }
    rest.anotarEnvio(tabla, id, cambios, error);
    if (error)
        std::rethrow_exception(error);
}

// The bodies of the row and of the version it is based on, built before the write's co_await
// (docs/corrutinas.md, rule 3: no co_await inside a conditional expression).
template <typename Fila, typename Cuerpo>
QCoro::Task<> guardarSobre(ClienteRest& rest, const QString& tabla, const Fila& fila,
                           const std::optional<Fila>& anterior, Cuerpo cuerpo) {
    std::optional<QJsonObject> base;
    if (anterior)
        base = cuerpo(*anterior);
    return guardarFila(rest, tabla, fila.id, cuerpo(fila), std::move(base));
}

QJsonObject unaClave(const char* clave, const QJsonValue& valor) {
    QJsonObject o;
    o.insert(QLatin1String(clave), valor);
    return o;
}

} // namespace

QCoro::Task<DatosSocial> ServidorHttp::cargarSocial(Cancelacion cancelacion) {
    cancelacion.comprobar();
    QObject contexto;
    const Cancelacion grupo = grupoDe(cancelacion, &contexto);
    Cancelacion propia; // the invitations are optional: their failure must not abort the others
    propia.seguir(grupo);

    auto t1 = leerTabla<Proyecto>(*rest_, grupo);
    auto t2 = leerTabla<Publicacion>(*rest_, grupo);
    auto t3 = leerTabla<Comentario>(*rest_, grupo);
    auto t4 = leerTabla<MiembroProyecto>(*rest_, grupo);
    auto t5 = leerTabla<Gente>(*rest_, grupo);
    auto t6 = leerTabla<Invitacion>(*rest_, propia);

    DatosSocial d;
    std::exception_ptr fallo;
    co_await recoger(t1, d.proyectos, fallo);
    co_await recoger(t2, d.publicaciones, fallo);
    co_await recoger(t3, d.comentarios, fallo);
    co_await recoger(t5, d.gente, fallo);
    co_await recoger(t4, d.miembros, fallo);
    std::exception_ptr sinInvitaciones;
    co_await recoger(t6, d.invitaciones, sinInvitaciones);
    cancelacion.comprobar();
    if (fallo)
        std::rethrow_exception(fallo);
    if (grupo.cancelada())
        throw Cancelado();
    if (sinInvitaciones || propia.cancelada())
        d.invitaciones.clear();
    co_return d;
}

QCoro::Task<DatosGuia> ServidorHttp::cargarGuia(Cancelacion cancelacion) {
    cancelacion.comprobar();
    QObject contexto;
    const Cancelacion grupo = grupoDe(cancelacion, &contexto);

    auto t1 = leerTabla<SeccionGuia>(*rest_, grupo);
    auto t2 = leerTabla<Auditoria>(*rest_, grupo);
    auto t3 = leerTabla<MensajeIdea>(*rest_, grupo);

    DatosGuia d;
    std::exception_ptr fallo;
    co_await recoger(t1, d.secciones, fallo);
    co_await recoger(t2, d.auditorias, fallo);
    co_await recoger(t3, d.mensajes, fallo);
    cancelacion.comprobar();
    if (fallo)
        std::rethrow_exception(fallo);
    if (grupo.cancelada())
        throw Cancelado();
    alDerecho(d.secciones);
    alDerecho(d.auditorias);
    alDerecho(d.mensajes);
    co_return d;
}

// Social writes

QCoro::Task<> ServidorHttp::guardarProyecto(Proyecto proyecto, std::optional<Proyecto> anterior) {
    co_await guardarSobre(*rest_, nombreDe<Proyecto>(), proyecto, anterior, Tabla<Proyecto>::cuerpo);
}

QCoro::Task<> ServidorHttp::invitar(QString correo, QString proyecto, bool admin) {
    const Invitacion invitacion{.correo = correo, .proyectoID = proyecto, .esAdmin = admin};
    Peticion p = PeticionesRest::insertar(nombreDe<Invitacion>(), Tabla<Invitacion>::cuerpo(invitacion));
    try {
        co_await rest_->escribir(std::move(p));
    } catch (const std::exception& e) {
        throw ErrorSocial(traducir(e));
    }
}

QCoro::Task<> ServidorHttp::cancelarInvitacion(QString invitacion) {
    co_await rest_->escribir(PeticionesRest::borrar(nombreDe<Invitacion>(), porId(invitacion)));
}

QCoro::Task<> ServidorHttp::quitarMiembro(QString perfil, QString proyecto) {
    QList<QPair<QString, QString>> filtros;
    filtros.append({QStringLiteral("proyecto_id"), proyecto});
    filtros.append({QStringLiteral("perfil_id"), perfil});
    co_await rest_->escribir(PeticionesRest::borrar(nombreDe<MiembroProyecto>(), filtros));
}

QCoro::Task<> ServidorHttp::ponerNombre(QString nombre, QString perfil) {
    co_await rest_->escribir(
        PeticionesRest::actualizar(nombreDe<Gente>(), porId(perfil), unaClave("nombre", nombre)),
        QStringLiteral("perfiles.nombre"));
}

QCoro::Task<> ServidorHttp::guardar(Publicacion publicacion, std::optional<Publicacion> anterior) {
    co_await guardarSobre(*rest_, nombreDe<Publicacion>(), publicacion, anterior, Tabla<Publicacion>::cuerpo);
}

QCoro::Task<> ServidorHttp::borrarPublicacion(QString publicacion) {
    co_await rest_->escribir(PeticionesRest::borrar(nombreDe<Publicacion>(), porId(publicacion)));
}

QCoro::Task<> ServidorHttp::comentar(Comentario comentario) {
    co_await rest_->escribir(
        PeticionesRest::insertarUnaVez(nombreDe<Comentario>(), Tabla<Comentario>::cuerpo(comentario)));
}

QCoro::Task<> ServidorHttp::resolverComentario(QString comentario, bool resuelto) {
    co_await actualizarExistente(*rest_, nombreDe<Comentario>(), comentario, unaClave("resuelto", resuelto));
}

QCoro::Task<> ServidorHttp::borrarComentario(QString comentario) {
    co_await rest_->escribir(PeticionesRest::borrar(nombreDe<Comentario>(), porId(comentario)));
}

// Guide writes

QCoro::Task<> ServidorHttp::guardarSeccion(SeccionGuia seccion, std::optional<SeccionGuia> anterior) {
    co_await guardarSobre(*rest_, nombreDe<SeccionGuia>(), seccion, anterior, Tabla<SeccionGuia>::cuerpo);
}

QCoro::Task<> ServidorHttp::borrarSeccion(QString seccion) {
    co_await rest_->escribir(PeticionesRest::borrar(nombreDe<SeccionGuia>(), porId(seccion)));
}

QCoro::Task<> ServidorHttp::guardarAuditoria(Auditoria auditoria, std::optional<Auditoria> anterior) {
    co_await guardarSobre(*rest_, nombreDe<Auditoria>(), auditoria, anterior, Tabla<Auditoria>::cuerpo);
}

QCoro::Task<> ServidorHttp::guardarResultado(QString auditoria, ResultadoAuditoria resultado) {
    co_await actualizarExistente(*rest_, nombreDe<Auditoria>(), auditoria,
                                 unaClave("resultado", resultado.aJson()),
                                 QStringLiteral("auditorias.resultado"));
}

QCoro::Task<> ServidorHttp::borrarAuditoria(QString auditoria) {
    co_await rest_->escribir(PeticionesRest::borrar(nombreDe<Auditoria>(), porId(auditoria)));
}

QCoro::Task<> ServidorHttp::borrarConversacionIdeas(QString proyecto) {
    QList<QPair<QString, QString>> filtros;
    filtros.append({QStringLiteral("proyecto_id"), proyecto});
    co_await rest_->escribir(PeticionesRest::borrar(nombreDe<MensajeIdea>(), filtros));
}
