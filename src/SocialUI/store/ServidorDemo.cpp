/*
 * Answers the backend's calls from two in-memory data sets, one for projects and cards and one for
 * the guide, filled once in the constructor. Loads return copies of them, and writes change them
 * in place by id, so a later load shows every earlier write. Calls that need an account end as
 * `Cancelado` or with an empty answer. The two model calls wait on the given clock, check that the
 * demo still exists, and then store their canned answer in the same data that loads return.
 */
#include "SocialUI/store/ServidorDemo.h"

#include "SocialCore/Comentario.h"
#include "SocialCore/MensajeIdea.h"
#include "SocialCore/RevisionClaude.h"
#include "SocialData/Cancelado.h"
#include "SocialUI/store/Demo.h"
#include "SocialUI/store/Reloj.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
// How long the demo's model takes to answer.
constexpr auto esperaModelo = 1000ms;

// Saving the same row twice leaves one copy, in its old place; `alFrente` matters just for ids not
// yet in the list. With rows a and b, saving c at the front gives c, a, b, and saving b again
// changes it where it stands.
template <typename T> void reemplazarOAgregar(QList<T>& lista, const T& fila, bool alFrente) {
    auto it = std::find_if(lista.begin(), lista.end(), [&fila](const T& x) { return x.id == fila.id; });
    if (it != lista.end()) {
        *it = fila;
    } else if (alFrente) {
        lista.prepend(fila);
    } else {
        lista.append(fila);
    }
}

// An id that is not in the list changes nothing, so deleting twice is harmless.
template <typename T> void quitar(QList<T>& lista, const QString& id) {
    lista.removeIf([&id](const T& x) { return x.id == id; });
}

// Gives null for an unknown id. The pointer goes into the list itself and holds until the list
// next changes, so use it at once and do not keep it across a `co_await`. Asking a non-const list
// for its iterators detaches it, so a write through the pointer does not reach copies already
// handed out by a load.
template <typename T> T* buscar(QList<T>& lista, const QString& id) {
    auto it = std::find_if(lista.begin(), lista.end(), [&id](const T& x) { return x.id == id; });
    return it == lista.end() ? nullptr : &*it;
}

// What an account operation of the demo ends with: nothing to tell, nothing done.
template <typename T> QCoro::Task<T> sinCuentas() {
    // The `co_return` below is not reached, but it makes this function a coroutine. The exception
    // is therefore kept in the task and comes out where the caller awaits it, not at the call
    // itself.
    throw Cancelado();
    co_return T{};
}

// The version for operations without a result, since `T{}` cannot be returned for void.
QCoro::Task<> sinCuentasNada() {
    throw Cancelado();
    co_return;
}
} // namespace

ServidorDemo::ServidorDemo(Reloj& reloj, Cancelacion fin) : reloj_(reloj), fin_(std::move(fin)) {
    // Read once, so the dates in both data sets count from the same instant; with a virtual clock
    // they follow its time.
    const QDateTime ahora = reloj_.ahora();
    datos_ = Demo::datos(ahora);
    guia_ = Demo::guia(ahora);
}

// ---- Session and accounts: the demo has none
// ------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ServidorDemo::sesion() {
    co_return std::nullopt;
}
QCoro::Task<> ServidorDemo::cerrarSesion() {
    co_return;
}
// Not a coroutine itself: it passes on the task that already holds the exception. The other
// account operations do the same.
QCoro::Task<QString> ServidorDemo::iniciarSesion(QString, QString) {
    return sinCuentas<QString>();
}
QCoro::Task<QString> ServidorDemo::registrarse(QString, QString, QString) {
    return sinCuentas<QString>();
}
QCoro::Task<QString> ServidorDemo::confirmar(QString, QString) {
    return sinCuentas<QString>();
}
QCoro::Task<> ServidorDemo::reenviarCodigo(QString) {
    return sinCuentasNada();
}
QCoro::Task<> ServidorDemo::recuperarContrasena(QString) {
    return sinCuentasNada();
}
QCoro::Task<QString> ServidorDemo::restablecerContrasena(QString, QString, QString) {
    return sinCuentas<QString>();
}
QCoro::Task<> ServidorDemo::cambiarContrasena(QString) {
    return sinCuentasNada();
}
QCoro::Task<QString> ServidorDemo::iniciarConApple(QString, QString, std::optional<QString>) {
    return sinCuentas<QString>();
}
QCoro::Task<QString> ServidorDemo::iniciarConAppleWeb() {
    return sinCuentas<QString>();
}
QCoro::Task<QString> ServidorDemo::iniciarConGoogle() {
    return sinCuentas<QString>();
}
QCoro::Task<QSet<QString>> ServidorDemo::proveedores() {
    co_return QSet<QString>();
}
// Finishes normally and keeps nothing, unlike the account operations around it; so does
// `quitarDispositivo`.
QCoro::Task<> ServidorDemo::registrarDispositivo(QString, QString, QString) {
    co_return;
}
QCoro::Task<> ServidorDemo::quitarDispositivo(QString) {
    co_return;
}
QCoro::Task<std::optional<Servidor::Avisos>> ServidorDemo::avisos(QString) {
    co_return std::nullopt;
}
QCoro::Task<> ServidorDemo::guardarAvisos(Avisos, QString) {
    return sinCuentasNada();
}
QCoro::Task<QString> ServidorDemo::subirFoto(QByteArray, QString) {
    return sinCuentas<QString>();
}
QCoro::Task<> ServidorDemo::quitarFoto(QString) {
    return sinCuentasNada();
}
QCoro::Task<> ServidorDemo::invitar(QString, QString, bool) {
    return sinCuentasNada();
}

// ---- The data set, in memory
// ----------------------------------------------------------------------------------

QCoro::Task<DatosSocial> ServidorDemo::cargarSocial(Cancelacion cancelacion) {
    // One check is enough: nothing after it suspends, so no cancellation can arrive in between.
    cancelacion.comprobar();
    co_return datos_;
}
QCoro::Task<DatosGuia> ServidorDemo::cargarGuia(Cancelacion cancelacion) {
    cancelacion.comprobar();
    co_return guia_;
}
// The earlier version is ignored: the row is replaced whole, with no merge or conflict check. The
// other saves that take an earlier version work the same way.
QCoro::Task<> ServidorDemo::guardarProyecto(Proyecto proyecto, std::optional<Proyecto>) {
    reemplazarOAgregar(datos_.proyectos, proyecto, false);
    co_return;
}
QCoro::Task<> ServidorDemo::cancelarInvitacion(QString invitacion) {
    quitar(datos_.invitaciones, invitacion);
    co_return;
}
// A membership is matched by person and project together, so the person stays a member of other
// projects.
QCoro::Task<> ServidorDemo::quitarMiembro(QString perfil, QString proyecto) {
    datos_.miembros.removeIf(
        [&](const MiembroProyecto& m) { return m.perfilID == perfil && m.proyectoID == proyecto; });
    co_return;
}
QCoro::Task<> ServidorDemo::ponerNombre(QString nombre, QString perfil) {
    // An unknown profile is passed over and the call still succeeds; `resolverComentario` and
    // `guardarResultado` treat unknown ids the same way.
    if (Gente* g = buscar(datos_.gente, perfil)) {
        g->nombre = nombre;
    }
    co_return;
}
QCoro::Task<> ServidorDemo::guardar(Publicacion publicacion, std::optional<Publicacion>) {
    reemplazarOAgregar(datos_.publicaciones, publicacion, false);
    co_return;
}
QCoro::Task<> ServidorDemo::borrarPublicacion(QString publicacion) {
    quitar(datos_.publicaciones, publicacion);
    co_return;
}
QCoro::Task<> ServidorDemo::comentar(Comentario comentario) {
    reemplazarOAgregar(datos_.comentarios, comentario, false);
    co_return;
}
QCoro::Task<> ServidorDemo::resolverComentario(QString comentario, bool resuelto) {
    if (Comentario* c = buscar(datos_.comentarios, comentario)) {
        c->resuelto = resuelto;
    }
    co_return;
}
QCoro::Task<> ServidorDemo::borrarComentario(QString comentario) {
    quitar(datos_.comentarios, comentario);
    co_return;
}
// Drops the callback and gives a null listener: the demo reports no changes, so callers must
// accept null here and from `escucharGuia`.
QCoro::Task<std::shared_ptr<Escucha>> ServidorDemo::escucharSocial(AlCambiar) {
    co_return std::shared_ptr<Escucha>();
}
QCoro::Task<std::shared_ptr<Escucha>> ServidorDemo::escucharGuia(AlCambiar) {
    co_return std::shared_ptr<Escucha>();
}
QCoro::Task<> ServidorDemo::guardarSeccion(SeccionGuia seccion, std::optional<SeccionGuia>) {
    reemplazarOAgregar(guia_.secciones, seccion, false);
    co_return;
}
QCoro::Task<> ServidorDemo::borrarSeccion(QString seccion) {
    quitar(guia_.secciones, seccion);
    co_return;
}
QCoro::Task<> ServidorDemo::guardarAuditoria(Auditoria auditoria, std::optional<Auditoria>) {
    // New audits go to the front, while new rows of the other kinds go to the end.
    reemplazarOAgregar(guia_.auditorias, auditoria, true);
    co_return;
}
QCoro::Task<> ServidorDemo::guardarResultado(QString auditoria, ResultadoAuditoria resultado) {
    if (Auditoria* a = buscar(guia_.auditorias, auditoria)) {
        a->resultado = std::move(resultado);
    }
    co_return;
}
QCoro::Task<> ServidorDemo::borrarAuditoria(QString auditoria) {
    quitar(guia_.auditorias, auditoria);
    co_return;
}
QCoro::Task<> ServidorDemo::borrarConversacionIdeas(QString proyecto) {
    guia_.mensajes.removeIf([&proyecto](const MensajeIdea& m) { return m.proyectoID == proyecto; });
    co_return;
}

// ---- The model: canned answers after its wait
// --------------------------------------------------------------------

QCoro::Task<MensajeIdea> ServidorDemo::pedirIdeas(QString proyecto, QString, QString) {
    // Hands over to a static coroutine with its own copy of `fin_`. That copy lives in the
    // coroutine's frame, so it can still be read after the wait even if the demo has been
    // destroyed meanwhile.
    return responderIdeas(this, &reloj_, fin_, std::move(proyecto));
}

QCoro::Task<MensajeIdea> ServidorDemo::responderIdeas(ServidorDemo* demo, Reloj* reloj, Cancelacion fin,
                                                      QString proyecto) {
    // The wait's result is not used: whether it ran out or was cut short, the check on `fin`
    // decides. Nothing may touch `demo` or `reloj` between the two.
    co_await reloj->esperar(esperaModelo, fin);
    // Cancelled only once the store, and this demo with it, has gone.
    fin.comprobar();
    MensajeIdea respuesta = Demo::respuestaIdeas(proyecto, reloj->ahora());
    // Stored as well as returned, so the next `cargarGuia` brings the same message with the same
    // id.
    demo->guia_.mensajes.append(respuesta);
    co_return respuesta;
}

QCoro::Task<RevisionClaude> ServidorDemo::revisarConClaude(QString publicacion) {
    return responderRevision(this, &reloj_, fin_, std::move(publicacion));
}

QCoro::Task<RevisionClaude> ServidorDemo::responderRevision(ServidorDemo* demo, Reloj* reloj, Cancelacion fin,
                                                            QString publicacion) {
    // Same order as in `responderIdeas`: wait, check `fin`, and only then use `demo`.
    co_await reloj->esperar(esperaModelo, fin);
    fin.comprobar();
    RevisionClaude revision = Demo::revision();
    // Looked up after the wait, because the card may have been replaced or deleted during it. If
    // it is gone, the revision is still returned but stored nowhere.
    if (Publicacion* p = buscar(demo->datos_.publicaciones, publicacion)) {
        p->revisionClaude = revision;
    }
    co_return revision;
}

// The demo's audits are never analysed: the store does not ask.
QCoro::Task<> ServidorDemo::auditarConClaude(QString) {
    return sinCuentasNada();
}
QCoro::Task<Servidor::EstadoClaude> ServidorDemo::configurarClaude(QString, std::optional<QString>, bool,
                                                                   std::optional<bool>) {
    return sinCuentas<EstadoClaude>();
}
// No state at all, rather than one that says the model is off.
QCoro::Task<std::optional<Servidor::EstadoClaude>> ServidorDemo::estadoClaude(QString) {
    co_return std::nullopt;
}
