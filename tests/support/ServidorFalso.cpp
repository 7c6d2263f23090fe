/*
 * Stands in for the server in tests, with no network: a call is written into historial and then
 * waits in pendientes until the test settles it by name. The server methods at the end are thin
 * wrappers that choose a name, a short detail, the recorded argument and a default answer, and
 * pass them to llamada or, when there is no result, to llamadaVacia. From the test's side,
 * completar and fallarCon take the oldest waiting call of a name and resume it with a value or an
 * exception. Names listed in automaticas skip the wait. Live listeners are kept in escuchas_,
 * which cambio, reconectar, unir and terminarEscuchas walk, but a listener gets there only after
 * its own escuchar call has been completed.
 */
#include "ServidorFalso.h"

#include "SocialData/Cancelado.h"

#include <algorithm>
#include <tuple>

// Names the base signal in its public part so that reconectar can emit it from outside the class.
// It is still the signal of Escucha, so connections made to the base type receive it.
class ServidorFalso::EscuchaFalsa final : public Escucha {
public:
    using Escucha::reconectada;
};

namespace {
// Result type for calls that return nothing: std::variant cannot hold void, so llamadaVacia runs
// llamada with this and drops the value.
struct Vacio {};
} // namespace

// QCoro tasks start running when called, and nothing here suspends before the promise is awaited,
// so the call is already in pendientes when the method returns its task. Parameters are taken by
// value because they must outlive the caller's arguments while the coroutine sleeps. This also
// fixes porDefecto at the moment of the call.
template <typename T>
QCoro::Task<T> ServidorFalso::llamada(QString nombre, QString detalle, std::any argumento, T porDefecto,
                                      Cancelacion token, std::any anterior) {
    // Comes first so that cancelled and automatic calls are counted too, although they never reach
    // pendientes.
    historial.append(nombre);
    if (token.cancelada()) {
        throw Cancelado();
    }
    // Checked after the token, so an already cancelled call throws even when its name is
    // automatic.
    if (automaticas.contains(nombre)) {
        co_return porDefecto;
    }
    Promesa<std::variant<T, std::exception_ptr>> promesa;
    // Tells apart calls of the same name: with two cargarSocial waiting as 4 and 5, cancelling 5
    // must leave 4 in the list.
    const int numero = siguiente_++;
    pendientes.push_back(Llamada{nombre, numero, detalle, std::move(argumento), std::move(anterior),
                                 [promesa, porDefecto](std::any valor) {
                                     // An empty std::any means the default answer. Otherwise it
                                     // must hold exactly T, since std::any_cast does not convert:
                                     // for sesion that is std::optional<QString>, and a bare
                                     // QString throws std::bad_any_cast into the test's completar.
                                     promesa.dar(valor.has_value() ? std::any_cast<T>(valor) : porDefecto);
                                 },
                                 [promesa](std::exception_ptr error) { promesa.dar(error); }});
    // Lives in the coroutine frame, so it is destroyed when the call ends; it is the context given
    // with the cancel callback.
    QObject contexto;
    // A cancelled read ends at once, as the real one does.
    token.alCancelar(&contexto, [this, numero, promesa] {
        // The entry goes before the promise is settled, so the test can no longer complete a call
        // that was cancelled.
        std::erase_if(pendientes, [numero](const Llamada& l) { return l.numero == numero; });
        promesa.dar(std::make_exception_ptr(Cancelado()));
    });
    auto resultado = co_await promesa;
    // The error given to fallarCon is rethrown here, so the caller catches it with its original
    // type at its co_await.
    if (auto* error = std::get_if<std::exception_ptr>(&resultado)) {
        std::rethrow_exception(*error);
    }
    co_return std::get<T>(std::move(resultado));
}

// Calls made through here cannot be cancelled, as the token is a fresh one that nobody else holds.
QCoro::Task<> ServidorFalso::llamadaVacia(QString nombre, QString detalle, std::any argumento,
                                          std::any anterior) {
    Cancelacion sinCancelar;
    co_await llamada<Vacio>(std::move(nombre), std::move(detalle), std::move(argumento), Vacio(),
                            std::move(sinCancelar), std::move(anterior));
}

// Ends what is still waiting with Cancelado, so no caller stays suspended on a server that is
// gone. Each entry leaves the list before it is failed, and the loop looks at the list again each
// time, so a call added meanwhile is ended as well.
ServidorFalso::~ServidorFalso() {
    while (!pendientes.empty()) {
        auto l = std::move(pendientes.front());
        pendientes.pop_front();
        l.fallar(std::make_exception_ptr(Cancelado()));
    }
}

int ServidorFalso::pendientesDe(const QString& nombre) const {
    return static_cast<int>(std::count_if(pendientes.begin(), pendientes.end(),
                                          [&](const Llamada& l) { return l.nombre == nombre; }));
}

// Detail of the oldest waiting call of that name. An empty string can mean that none is waiting or
// that its detail is empty.
QString ServidorFalso::detalle(const QString& nombre) const {
    for (const auto& l : pendientes) {
        if (l.nombre == nombre) {
            return l.detalle;
        }
    }
    return {};
}

// Entries are appended at the back, so the first match is the oldest. The call is removed before
// it is settled: if the resumed code repeats the same call, that one is a new entry and stays
// waiting.
std::optional<ServidorFalso::Llamada> ServidorFalso::tomar(const QString& nombre) {
    auto it = std::ranges::find(pendientes, nombre, &Llamada::nombre);
    if (it == pendientes.end()) {
        return std::nullopt;
    }
    auto l = std::move(*it);
    pendientes.erase(it);
    return l;
}

// False when no call of that name is waiting; the value is then dropped, not kept for a later
// call.
bool ServidorFalso::completar(const QString& nombre, std::any valor) {
    auto l = tomar(nombre);
    if (l) {
        l->completar(std::move(valor));
    }
    return l.has_value();
}

bool ServidorFalso::fallarCon(const QString& nombre, std::exception_ptr error) {
    auto l = tomar(nombre);
    if (l) {
        l->fallar(std::move(error));
    }
    return l.has_value();
}

void ServidorFalso::cambio(const CambioFila& cambio) {
    // Walks a copy because a callback may add listeners and so reallocate the list; the copied
    // pointers also keep each listener alive. One added during the walk does not get this change.
    const auto escuchas = escuchas_;
    for (const auto& [escucha, alCambiar] : escuchas) {
        // Asked right before each delivery, so a listener ended by an earlier callback of the same
        // walk is skipped.
        if (escucha->activa()) {
            alCambiar(cambio);
        }
    }
}

// Ended listeners stay in escuchas_, which is why the other walks and escuchasActivas ask activa()
// instead of trusting the size of the list.
void ServidorFalso::terminarEscuchas() {
    const auto escuchas = escuchas_;
    for (const auto& [escucha, alCambiar] : escuchas) {
        escucha->marcarTerminada();
    }
}

void ServidorFalso::reconectar() {
    const auto escuchas = escuchas_;
    for (const auto& [escucha, alCambiar] : escuchas) {
        if (escucha->activa()) {
            emit escucha->reconectada();
        }
    }
}

void ServidorFalso::unir() {
    const auto escuchas = escuchas_;
    for (const auto& [escucha, alCambiar] : escuchas) {
        if (escucha->activa()) {
            escucha->marcarUnida();
        }
    }
}

int ServidorFalso::escuchasActivas() const {
    return static_cast<int>(
        std::count_if(escuchas_.begin(), escuchas_.end(), [](const auto& e) { return e.first->activa(); }));
}

QCoro::Task<std::shared_ptr<Escucha>> ServidorFalso::escuchar(QString nombre, AlCambiar alCambiar) {
    // The listener is registered only once this call succeeds: a change sent before the test
    // completes escucharSocial reaches nobody, and a failed call leaves nothing registered.
    co_await llamadaVacia(nombre, QString());
    auto escucha = std::make_shared<EscuchaFalsa>();
    escuchas_.emplace_back(escucha, std::move(alCambiar));
    co_return escucha;
}

QCoro::Task<std::optional<QString>> ServidorFalso::sesion() {
    return llamada<std::optional<QString>>(QStringLiteral("sesion"), {}, {}, sesionGuardada);
}
QCoro::Task<> ServidorFalso::cerrarSesion() {
    return llamadaVacia(QStringLiteral("cerrarSesion"), {});
}
QCoro::Task<QString> ServidorFalso::iniciarSesion(QString c, QString contrasena) {
    // The password travels only in the argument; the detail and historial do not show it.
    return llamada<QString>(QStringLiteral("iniciarSesion"), c, QStringList{c, contrasena}, {});
}
QCoro::Task<QString> ServidorFalso::registrarse(QString nombre, QString c, QString contrasena) {
    return llamada<QString>(QStringLiteral("registrarse"), c, QStringList{nombre, c, contrasena}, {});
}
QCoro::Task<QString> ServidorFalso::confirmar(QString c, QString codigo) {
    return llamada<QString>(QStringLiteral("confirmar"), c, QStringList{c, codigo}, {});
}
QCoro::Task<> ServidorFalso::reenviarCodigo(QString c) {
    return llamadaVacia(QStringLiteral("reenviarCodigo"), c);
}
QCoro::Task<> ServidorFalso::recuperarContrasena(QString c) {
    return llamadaVacia(QStringLiteral("recuperarContrasena"), c);
}
QCoro::Task<QString> ServidorFalso::restablecerContrasena(QString c, QString codigo, QString nueva) {
    return llamada<QString>(QStringLiteral("restablecerContrasena"), c, QStringList{c, codigo, nueva}, {});
}
QCoro::Task<> ServidorFalso::cambiarContrasena(QString) {
    // The new password is not recorded, so a test can see that the call was made but not with
    // what.
    return llamadaVacia(QStringLiteral("cambiarContrasena"), {});
}
QCoro::Task<QString> ServidorFalso::iniciarConApple(QString token, QString nonce,
                                                    std::optional<QString> nombre) {
    // A test reading the argument must cast to this exact tuple type.
    return llamada<QString>(QStringLiteral("iniciarConApple"), token,
                            std::tuple<QString, QString, std::optional<QString>>{token, nonce, nombre}, {});
}
QCoro::Task<QString> ServidorFalso::iniciarConAppleWeb() {
    return llamada<QString>(QStringLiteral("iniciarConAppleWeb"), {}, {}, {});
}
QCoro::Task<QString> ServidorFalso::iniciarConGoogle() {
    return llamada<QString>(QStringLiteral("iniciarConGoogle"), {}, {}, {});
}
QCoro::Task<QSet<QString>> ServidorFalso::proveedores() {
    return llamada<QSet<QString>>(QStringLiteral("proveedores"), {}, {}, {});
}
QCoro::Task<> ServidorFalso::registrarDispositivo(QString token, QString, QString) {
    return llamadaVacia(QStringLiteral("registrarDispositivo"), token);
}
QCoro::Task<> ServidorFalso::quitarDispositivo(QString token) {
    return llamadaVacia(QStringLiteral("quitarDispositivo"), token);
}
QCoro::Task<std::optional<Servidor::Avisos>> ServidorFalso::avisos(QString) {
    return llamada<std::optional<Avisos>>(QStringLiteral("avisos"), {}, {}, {});
}
QCoro::Task<> ServidorFalso::guardarAvisos(Avisos avisos, QString perfil) {
    return llamadaVacia(QStringLiteral("guardarAvisos"), perfil, avisos);
}
QCoro::Task<QString> ServidorFalso::subirFoto(QByteArray, QString perfil) {
    // The image bytes are dropped, and the default is a fixed non-empty address, so an upload
    // completed without a value still yields a photo.
    return llamada<QString>(QStringLiteral("subirFoto"), perfil, {}, QStringLiteral("https://fotos/x.jpg"));
}
QCoro::Task<> ServidorFalso::quitarFoto(QString perfil) {
    return llamadaVacia(QStringLiteral("quitarFoto"), perfil);
}
QCoro::Task<DatosSocial> ServidorFalso::cargarSocial(Cancelacion cancelacion) {
    // Only this call and cargarGuia pass their token on, so only they can end through cancellation
    // while waiting.
    return llamada<DatosSocial>(QStringLiteral("cargarSocial"), {}, {}, social, cancelacion);
}
QCoro::Task<> ServidorFalso::guardarProyecto(Proyecto proyecto, std::optional<Proyecto> anterior) {
    // The previous value is stored as std::optional<Proyecto>, so the std::any is not empty even
    // when there was none. Tests must cast to the optional and look inside it; the other calls
    // with an anterior work alike.
    return llamadaVacia(QStringLiteral("guardarProyecto"), proyecto.id, proyecto, std::move(anterior));
}
QCoro::Task<> ServidorFalso::invitar(QString correo, QString proyecto, bool) {
    // Both values share the detail: "ana" and "p1" give "ana@p1". The flag is not recorded.
    return llamadaVacia(QStringLiteral("invitar"), correo + QLatin1Char('@') + proyecto);
}
QCoro::Task<> ServidorFalso::cancelarInvitacion(QString invitacion) {
    return llamadaVacia(QStringLiteral("cancelarInvitacion"), invitacion);
}
QCoro::Task<> ServidorFalso::quitarMiembro(QString perfil, QString proyecto) {
    // Profile first, then project: "u1" and "p1" give "u1/p1".
    return llamadaVacia(QStringLiteral("quitarMiembro"), perfil + QLatin1Char('/') + proyecto);
}
QCoro::Task<> ServidorFalso::ponerNombre(QString nombre, QString) {
    return llamadaVacia(QStringLiteral("ponerNombre"), nombre);
}
QCoro::Task<> ServidorFalso::guardar(Publicacion publicacion, std::optional<Publicacion> anterior) {
    return llamadaVacia(QStringLiteral("guardar"), publicacion.id, publicacion, std::move(anterior));
}
QCoro::Task<> ServidorFalso::borrarPublicacion(QString publicacion) {
    return llamadaVacia(QStringLiteral("borrarPublicacion"), publicacion);
}
QCoro::Task<> ServidorFalso::comentar(Comentario comentario) {
    return llamadaVacia(QStringLiteral("comentar"), comentario.id, comentario);
}
QCoro::Task<> ServidorFalso::resolverComentario(QString comentario, bool resuelto) {
    return llamadaVacia(QStringLiteral("resolverComentario"), comentario, resuelto);
}
QCoro::Task<> ServidorFalso::borrarComentario(QString comentario) {
    return llamadaVacia(QStringLiteral("borrarComentario"), comentario);
}
QCoro::Task<std::shared_ptr<Escucha>> ServidorFalso::escucharSocial(AlCambiar alCambiar) {
    return escuchar(QStringLiteral("escucharSocial"), std::move(alCambiar));
}
QCoro::Task<std::shared_ptr<Escucha>> ServidorFalso::escucharGuia(AlCambiar alCambiar) {
    return escuchar(QStringLiteral("escucharGuia"), std::move(alCambiar));
}
QCoro::Task<DatosGuia> ServidorFalso::cargarGuia(Cancelacion cancelacion) {
    return llamada<DatosGuia>(QStringLiteral("cargarGuia"), {}, {}, guiaCargada, cancelacion);
}
QCoro::Task<> ServidorFalso::guardarSeccion(SeccionGuia seccion, std::optional<SeccionGuia> anterior) {
    return llamadaVacia(QStringLiteral("guardarSeccion"), seccion.id, seccion, std::move(anterior));
}
QCoro::Task<> ServidorFalso::borrarSeccion(QString seccion) {
    return llamadaVacia(QStringLiteral("borrarSeccion"), seccion);
}
QCoro::Task<> ServidorFalso::guardarAuditoria(Auditoria auditoria, std::optional<Auditoria> anterior) {
    return llamadaVacia(QStringLiteral("guardarAuditoria"), auditoria.id, auditoria, std::move(anterior));
}
QCoro::Task<> ServidorFalso::guardarResultado(QString auditoria, ResultadoAuditoria resultado) {
    return llamadaVacia(QStringLiteral("guardarResultado"), auditoria, resultado);
}
QCoro::Task<> ServidorFalso::borrarAuditoria(QString auditoria) {
    return llamadaVacia(QStringLiteral("borrarAuditoria"), auditoria);
}
QCoro::Task<> ServidorFalso::borrarConversacionIdeas(QString proyecto) {
    return llamadaVacia(QStringLiteral("borrarConversacionIdeas"), proyecto);
}
QCoro::Task<MensajeIdea> ServidorFalso::pedirIdeas(QString proyecto, QString texto, QString) {
    // The detail is the project and the argument the text as a QString; the third parameter is not
    // recorded.
    return llamada<MensajeIdea>(QStringLiteral("pedirIdeas"), proyecto, texto, {});
}
QCoro::Task<RevisionClaude> ServidorFalso::revisarConClaude(QString publicacion) {
    return llamada<RevisionClaude>(QStringLiteral("revisarConClaude"), publicacion, {}, {});
}
QCoro::Task<> ServidorFalso::auditarConClaude(QString auditoria) {
    return llamadaVacia(QStringLiteral("auditarConClaude"), auditoria);
}
// When quitar is set the detail is the word "quitar" and the project is not recorded. The argument
// is a std::optional<QString>, present even when no key was sent.
QCoro::Task<Servidor::EstadoClaude> ServidorFalso::configurarClaude(QString proyecto,
                                                                    std::optional<QString> clave, bool quitar,
                                                                    std::optional<bool>) {
    // The key travels as the argument, so a test can check what was sent (and that nothing else kept it).
    return llamada<EstadoClaude>(QStringLiteral("configurarClaude"),
                                 quitar ? QStringLiteral("quitar") : proyecto, clave, {});
}
QCoro::Task<std::optional<Servidor::EstadoClaude>> ServidorFalso::estadoClaude(QString) {
    return llamada<std::optional<EstadoClaude>>(QStringLiteral("estadoClaude"), {}, {}, {});
}
