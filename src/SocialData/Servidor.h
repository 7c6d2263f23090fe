#pragma once

#include "CambioFila.h"
#include "Cancelacion.h"
#include "Escucha.h"
#include "SocialCore/Auditoria.h"
#include "SocialCore/Proyecto.h"
#include "SocialCore/Publicacion.h"
#include "SocialCore/SeccionGuia.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct Comentario;
struct MensajeIdea;
struct ResultadoAuditoria;
struct RevisionClaude;
struct DatosGuia;
struct DatosSocial;

// The one door to the backend. Every operation is asynchronous on the main thread's event loop and may
// overlap with any other.
//
// Failures are exceptions:
// - ErrorSocial: a Spanish sentence for the person (sign-in, codes, passwords, invitations, the model
// function);
// - FaltaCodigo: the account must be confirmed with the e-mailed code;
// - FilaBorrada: a change of a row the backend no longer has;
// - Cancelado: the read was cancelled through its Cancelacion, or the person closed the sign-in page;
// - ErrorServidor: any other failure of the backend client (network, error reply, decoding), unchanged.
// Every exception derives from std::exception; what() is the UTF-8 description to show.
//
// The saves of rows several people edit (projects, cards, guide sections, audits) take the version the
// caller last had from the backend: with one, only the columns that differ from it are written (an update
// of that row), so a save never carries back someone else's older value of another field; without one the
// row is inserted whole, or merged into a row with its id. Such an update, a comment's resolution and an
// audit's result fail with FilaBorrada when the backend no longer has the row.
class Servidor {
public:
    struct EstadoClaude {
        bool activo = false;
        QString clave_fin;
        bool operator==(const EstadoClaude&) const = default;
    };

    using Avisos = QMap<QString, bool>;

    Servidor() = default;
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;
    virtual ~Servidor() = default;

    // Session
    // The signed-in person's id restored from the stored session, or none. Never fails.
    virtual QCoro::Task<std::optional<QString>> sesion() = 0;
    virtual std::optional<QString> correo() const = 0;
    // Signs out on every device. Never fails.
    virtual QCoro::Task<> cerrarSesion() = 0;
    // Whether the session is kept in memory only because the keychain did not take it: the person will have
    // to sign in again at the next launch.
    virtual bool sesionSinLlavero() const { return false; }
    // Ends every call still waiting on the backend, and every later one, as cancelled (`Cancelado`), at once:
    // the application is quitting, and a call that waits on a backend that does not answer (a write, a retry
    // made while it quits) would be left suspended when it has ended.
    virtual void cerrarLlamadas() {}

    // Sign-in, sign-up, codes and passwords; each sign-in returns the person's id (lower-case).
    virtual QCoro::Task<QString> iniciarSesion(QString correo, QString contrasena) = 0;
    virtual QCoro::Task<QString> registrarse(QString nombre, QString correo, QString contrasena) = 0;
    virtual QCoro::Task<QString> confirmar(QString correo, QString codigo) = 0;
    virtual QCoro::Task<> reenviarCodigo(QString correo) = 0;
    virtual QCoro::Task<> recuperarContrasena(QString correo) = 0;
    virtual QCoro::Task<QString> restablecerContrasena(QString correo, QString codigo, QString nueva) = 0;
    virtual QCoro::Task<> cambiarContrasena(QString nueva) = 0;
    virtual bool tieneContrasena() const = 0;
    virtual QStringList proveedoresDeLaCuenta() const = 0;

    // Apple and Google
    virtual QCoro::Task<QString> iniciarConApple(QString idToken, QString nonce,
                                                 std::optional<QString> nombre) = 0;
    virtual QCoro::Task<QString> iniciarConAppleWeb() = 0;
    virtual QCoro::Task<QString> iniciarConGoogle() = 0;
    // The enabled providers among {"apple", "google"}; empty on any failure.
    virtual QCoro::Task<QSet<QString>> proveedores() = 0;

    // Account, devices, preferences and photos
    virtual QCoro::Task<> registrarDispositivo(QString token, QString plataforma, QString entorno) = 0;
    // Never fails.
    virtual QCoro::Task<> quitarDispositivo(QString token) = 0;
    // The stored preferences; none when they could not be read (the screen then must not save over them).
    virtual QCoro::Task<std::optional<Avisos>> avisos(QString perfil) = 0;
    virtual QCoro::Task<> guardarAvisos(Avisos avisos, QString perfil) = 0;
    // Uploads a JPEG and returns its public URL.
    virtual QCoro::Task<QString> subirFoto(QByteArray jpeg, QString perfil) = 0;
    virtual QCoro::Task<> quitarFoto(QString perfil) = 0;

    // Social data
    virtual QCoro::Task<DatosSocial> cargarSocial(Cancelacion cancelacion = {}) = 0;
    virtual QCoro::Task<> guardarProyecto(Proyecto proyecto,
                                          std::optional<Proyecto> anterior = std::nullopt) = 0;
    virtual QCoro::Task<> invitar(QString correo, QString proyecto, bool admin) = 0;
    virtual QCoro::Task<> cancelarInvitacion(QString invitacion) = 0;
    virtual QCoro::Task<> quitarMiembro(QString perfil, QString proyecto) = 0;
    virtual QCoro::Task<> ponerNombre(QString nombre, QString perfil) = 0;
    virtual QCoro::Task<> guardar(Publicacion publicacion,
                                  std::optional<Publicacion> anterior = std::nullopt) = 0;
    virtual QCoro::Task<> borrarPublicacion(QString publicacion) = 0;
    virtual QCoro::Task<> comentar(Comentario comentario) = 0;
    virtual QCoro::Task<> resolverComentario(QString comentario, bool resuelto) = 0;
    virtual QCoro::Task<> borrarComentario(QString comentario) = 0;

    // Change listeners: `alCambiar` is called once per change event, on the main thread, with the change
    // as it could be read. Never fail.
    virtual QCoro::Task<std::shared_ptr<Escucha>> escucharSocial(AlCambiar alCambiar) = 0;
    virtual QCoro::Task<std::shared_ptr<Escucha>> escucharGuia(AlCambiar alCambiar) = 0;

    // Guide data
    virtual QCoro::Task<DatosGuia> cargarGuia(Cancelacion cancelacion = {}) = 0;
    virtual QCoro::Task<> guardarSeccion(SeccionGuia seccion,
                                         std::optional<SeccionGuia> anterior = std::nullopt) = 0;
    virtual QCoro::Task<> borrarSeccion(QString seccion) = 0;
    virtual QCoro::Task<> guardarAuditoria(Auditoria auditoria,
                                           std::optional<Auditoria> anterior = std::nullopt) = 0;
    virtual QCoro::Task<> guardarResultado(QString auditoria, ResultadoAuditoria resultado) = 0;
    virtual QCoro::Task<> borrarAuditoria(QString auditoria) = 0;
    virtual QCoro::Task<> borrarConversacionIdeas(QString proyecto) = 0;

    // The model function and the project's model key
    // `mensaje` is the question's id: the function stores the question under it, once however often it is
    // sent.
    virtual QCoro::Task<MensajeIdea> pedirIdeas(QString proyecto, QString texto, QString mensaje) = 0;
    virtual QCoro::Task<RevisionClaude> revisarConClaude(QString publicacion) = 0;
    virtual QCoro::Task<> auditarConClaude(QString auditoria) = 0;
    virtual QCoro::Task<EstadoClaude> configurarClaude(QString proyecto, std::optional<QString> clave,
                                                       bool quitar, std::optional<bool> activo) = 0;
    // None on any failure.
    virtual QCoro::Task<std::optional<EstadoClaude>> estadoClaude(QString proyecto) = 0;
};
