// The social and guide tables: the two loads and every write.
#include "Cancelado.h"
#include "Columnas.h"
#include "DatosGuia.h"
#include "DatosSocial.h"
#include "ErrorSocial.h"
#include "FilaAuditoria.h"
#include "FilaBorrada.h"
#include "FilaComentario.h"
#include "FilaMensajeIdea.h"
#include "FilaPub.h"
#include "FilaSeccion.h"
#include "FilasEnParalelo.h"
#include "ServidorHttp.h"
#include "SocialCore/ErrorDecodificacion.h"
#include "SocialCore/LectorJson.h"
#include "Traducir.h"

#include <QJsonArray>
#include <algorithm>

namespace {

using PeticionesRest::Lectura;

// The newest idea messages a load keeps, over all projects together.
constexpr int maximoMensajes = 2000;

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

Lectura tabla(const QString& nombre, const QString& columnas = QStringLiteral("*")) {
    Lectura l;
    l.tabla = nombre;
    l.columnas = columnas;
    return l;
}

Lectura ordenada(const QString& nombre, const QString& orden, const QString& columnas = QStringLiteral("*")) {
    Lectura l = tabla(nombre, columnas);
    l.orden = orden;
    return l;
}

MiembroProyecto miembro(const QJsonValue& v, const QString& ruta) {
    const LectorJson l(v, ruta);
    return MiembroProyecto{.proyectoID = l.texto(u"proyecto_id").toLower(),
                           .perfilID = l.texto(u"perfil_id").toLower(),
                           .esAdmin = l.texto(u"rol") == QLatin1String("admin")};
}

Gente persona(const QJsonValue& v, const QString& ruta) {
    const LectorJson l(v, ruta);
    return Gente{.id = l.texto(u"id").toLower(),
                 .nombre = l.texto(u"nombre"),
                 .foto = l.textoOpcional(u"foto"),
                 .correo = l.texto(u"correo"),
                 .esAdmin = l.booleano(u"es_admin")};
}

Invitacion invitacion(const QJsonValue& v, const QString& ruta) {
    const LectorJson l(v, ruta);
    return Invitacion{.id = l.texto(u"id").toLower(),
                      .correo = l.texto(u"correo"),
                      .proyectoID = l.texto(u"proyecto_id").toLower(),
                      .esAdmin = l.texto(u"rol") == QLatin1String("admin")};
}

QJsonObject cuerpoInvitacion(const QString& correo, const QString& proyecto, bool admin) {
    return {{QStringLiteral("correo"), correo},
            {QStringLiteral("proyecto_id"), proyecto},
            {QStringLiteral("rol"), admin ? QStringLiteral("admin") : QStringLiteral("editor")}};
}

QJsonObject cuerpoComentario(const Comentario& c) {
    QJsonObject o{{QStringLiteral("id"), c.id},
                  {QStringLiteral("publicacion_id"), c.publicacionID},
                  {QStringLiteral("texto"), c.texto},
                  {QStringLiteral("tipo"), valor(c.tipo)}};
    if (c.autorID)
        o.insert(QStringLiteral("autor_id"), *c.autorID);
    return o;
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

    Lectura proyectos = ordenada(QStringLiteral("proyectos"), QStringLiteral("orden.asc.nullslast"));
    proyectos.donde(QStringLiteral("archivado"), QStringLiteral("eq.false"));
    auto t1 = leerFilas<Proyecto>(*rest_, proyectos, grupo, &Proyecto::desdeJson);
    auto t2 = leerFilas<Publicacion>(*rest_, tabla(QStringLiteral("publicaciones")), grupo,
                                     [](const auto& l) { return FilaPub::desde(l).modelo(); });
    auto t3 = leerFilas<Comentario>(
        *rest_, ordenada(QStringLiteral("publicacion_comentarios"), QStringLiteral("creado.asc.nullslast")),
        grupo, [](const auto& l) { return FilaComentario::desde(l).modelo(); });
    auto t4 = leerFilas<MiembroProyecto>(
        *rest_, tabla(QStringLiteral("proyecto_miembros"), QStringLiteral("proyecto_id,perfil_id,rol")),
        grupo, miembro);
    auto t5 = leerFilas<Gente>(*rest_,
                               ordenada(QStringLiteral("perfiles"), QStringLiteral("nombre.asc.nullslast"),
                                        QStringLiteral("id,nombre,correo,foto,es_admin")),
                               grupo, persona);
    auto t6 = leerFilas<Invitacion>(
        *rest_, tabla(QStringLiteral("invitaciones"), QStringLiteral("id,correo,proyecto_id,rol")), propia,
        invitacion);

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

    Lectura mensajes = ordenada(QStringLiteral("ideas_mensajes"), QStringLiteral("creado.desc"));
    mensajes.limite = maximoMensajes;
    auto t1 = leerFilas<SeccionGuia>(
        *rest_, ordenada(QStringLiteral("guia_secciones"), QStringLiteral("orden.asc")), grupo,
        [](const QJsonValue& v, const QString& r) { return FilaSeccion::desdeJson(v, r).modelo(); });
    auto t2 = leerFilas<Auditoria>(
        *rest_, ordenada(QStringLiteral("auditorias"), QStringLiteral("creada.desc")), grupo,
        [](const QJsonValue& v, const QString& r) { return FilaAuditoria::desdeJson(v, r).modelo(); });
    auto t3 = leerFilas<MensajeIdea>(*rest_, mensajes, grupo,
                                     [](const auto& l) { return FilaMensajeIdea::desde(l).modelo(); });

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
    // Read newest first so that the limit keeps the latest messages; the conversation reads oldest first.
    std::reverse(d.mensajes.begin(), d.mensajes.end());
    co_return d;
}

// Social writes

QCoro::Task<> ServidorHttp::guardarProyecto(Proyecto proyecto, std::optional<Proyecto> anterior) {
    co_await guardarSobre(*rest_, QStringLiteral("proyectos"), proyecto, anterior,
                          [](const Proyecto& p) { return p.aJson(); });
}

QCoro::Task<> ServidorHttp::invitar(QString correo, QString proyecto, bool admin) {
    try {
        co_await rest_->escribir(PeticionesRest::insertar(QStringLiteral("invitaciones"),
                                                          cuerpoInvitacion(correo, proyecto, admin)));
    } catch (const std::exception& e) {
        throw ErrorSocial(traducir(e));
    }
}

QCoro::Task<> ServidorHttp::cancelarInvitacion(QString invitacion) {
    co_await rest_->escribir(PeticionesRest::borrar(QStringLiteral("invitaciones"), porId(invitacion)));
}

QCoro::Task<> ServidorHttp::quitarMiembro(QString perfil, QString proyecto) {
    QList<QPair<QString, QString>> filtros;
    filtros.append({QStringLiteral("proyecto_id"), proyecto});
    filtros.append({QStringLiteral("perfil_id"), perfil});
    co_await rest_->escribir(PeticionesRest::borrar(QStringLiteral("proyecto_miembros"), filtros));
}

QCoro::Task<> ServidorHttp::ponerNombre(QString nombre, QString perfil) {
    co_await rest_->escribir(
        PeticionesRest::actualizar(QStringLiteral("perfiles"), porId(perfil), unaClave("nombre", nombre)),
        QStringLiteral("perfiles.nombre"));
}

QCoro::Task<> ServidorHttp::guardar(Publicacion publicacion, std::optional<Publicacion> anterior) {
    co_await guardarSobre(*rest_, QStringLiteral("publicaciones"), publicacion, anterior,
                          [](const Publicacion& p) { return FilaPub(p).aJson(); });
}

QCoro::Task<> ServidorHttp::borrarPublicacion(QString publicacion) {
    co_await rest_->escribir(PeticionesRest::borrar(QStringLiteral("publicaciones"), porId(publicacion)));
}

QCoro::Task<> ServidorHttp::comentar(Comentario comentario) {
    co_await rest_->escribir(PeticionesRest::insertarUnaVez(QStringLiteral("publicacion_comentarios"),
                                                            cuerpoComentario(comentario)));
}

QCoro::Task<> ServidorHttp::resolverComentario(QString comentario, bool resuelto) {
    co_await actualizarExistente(*rest_, QStringLiteral("publicacion_comentarios"), comentario,
                                 unaClave("resuelto", resuelto));
}

QCoro::Task<> ServidorHttp::borrarComentario(QString comentario) {
    co_await rest_->escribir(
        PeticionesRest::borrar(QStringLiteral("publicacion_comentarios"), porId(comentario)));
}

// Guide writes

QCoro::Task<> ServidorHttp::guardarSeccion(SeccionGuia seccion, std::optional<SeccionGuia> anterior) {
    co_await guardarSobre(*rest_, QStringLiteral("guia_secciones"), seccion, anterior, &FilaSeccion::cuerpo);
}

QCoro::Task<> ServidorHttp::borrarSeccion(QString seccion) {
    co_await rest_->escribir(PeticionesRest::borrar(QStringLiteral("guia_secciones"), porId(seccion)));
}

QCoro::Task<> ServidorHttp::guardarAuditoria(Auditoria auditoria, std::optional<Auditoria> anterior) {
    co_await guardarSobre(*rest_, QStringLiteral("auditorias"), auditoria, anterior, &FilaAuditoria::cuerpo);
}

QCoro::Task<> ServidorHttp::guardarResultado(QString auditoria, ResultadoAuditoria resultado) {
    co_await actualizarExistente(*rest_, QStringLiteral("auditorias"), auditoria,
                                 unaClave("resultado", resultado.aJson()),
                                 QStringLiteral("auditorias.resultado"));
}

QCoro::Task<> ServidorHttp::borrarAuditoria(QString auditoria) {
    co_await rest_->escribir(PeticionesRest::borrar(QStringLiteral("auditorias"), porId(auditoria)));
}

QCoro::Task<> ServidorHttp::borrarConversacionIdeas(QString proyecto) {
    QList<QPair<QString, QString>> filtros;
    filtros.append({QStringLiteral("proyecto_id"), proyecto});
    co_await rest_->escribir(PeticionesRest::borrar(QStringLiteral("ideas_mensajes"), filtros));
}
