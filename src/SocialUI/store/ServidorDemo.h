/*
 * Declares a backend that needs no network: reads and writes work on two data sets held as
 * members, and the model calls are split into a public method and a static coroutine. The public
 * method passes on the demo, its clock and a copy of the end token. The static one uses the first
 * two only after the token has been checked, so a demo destroyed during the wait is not touched.
 */
#pragma once

#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"
#include "SocialData/Servidor.h"

// A forward declaration is enough, as the header uses the clock just by reference and pointer.
class Reloj;

// The demo's backend: the built-in data set held in memory, which every write changes, and the model's
// canned answers after a second's wait on the store's clock. The demo has no accounts: sign-in, devices,
// photos, invitations and the model key end quietly (as `Cancelado`), with nothing to tell the person.
//
// Owned by its store. Its waits end when `fin` is cancelled, which the store does once it has gone; a wait
// that ends so touches nothing of the demo and ends as `Cancelado`.
class ServidorDemo final : public Servidor {
public:
    // Fills both data sets from the clock's current time. The clock is held by reference and must
    // outlive the demo.
    ServidorDemo(Reloj& reloj, Cancelacion fin);

    // A live view without a copy: it shows later writes at once and is valid as long as the demo.
    // `cargarSocial` gives a separate copy instead.
    const DatosSocial& datos() const { return datos_; }
    const DatosGuia& guia() const { return guia_; }

    // Gives none, as `correo` does: there is no signed-in account to restore.
    QCoro::Task<std::optional<QString>> sesion() override;
    std::optional<QString> correo() const override { return std::nullopt; }
    QCoro::Task<> cerrarSesion() override;

    QCoro::Task<QString> iniciarSesion(QString correo, QString contrasena) override;
    QCoro::Task<QString> registrarse(QString nombre, QString correo, QString contrasena) override;
    QCoro::Task<QString> confirmar(QString correo, QString codigo) override;
    QCoro::Task<> reenviarCodigo(QString correo) override;
    QCoro::Task<> recuperarContrasena(QString correo) override;
    QCoro::Task<QString> restablecerContrasena(QString correo, QString codigo, QString nueva) override;
    QCoro::Task<> cambiarContrasena(QString nueva) override;
    bool tieneContrasena() const override { return false; }
    QStringList proveedoresDeLaCuenta() const override { return {}; }

    QCoro::Task<QString> iniciarConApple(QString idToken, QString nonce,
                                         std::optional<QString> nombre) override;
    QCoro::Task<QString> iniciarConAppleWeb() override;
    QCoro::Task<QString> iniciarConGoogle() override;
    // An empty set: no outside sign-in provider is offered.
    QCoro::Task<QSet<QString>> proveedores() override;

    QCoro::Task<> registrarDispositivo(QString token, QString plataforma, QString entorno) override;
    QCoro::Task<> quitarDispositivo(QString token) override;
    // Gives none, while `guardarAvisos` ends as `Cancelado`: there are no stored preferences to
    // read or change.
    QCoro::Task<std::optional<Avisos>> avisos(QString perfil) override;
    QCoro::Task<> guardarAvisos(Avisos avisos, QString perfil) override;
    QCoro::Task<QString> subirFoto(QByteArray jpeg, QString perfil) override;
    QCoro::Task<> quitarFoto(QString perfil) override;

    QCoro::Task<DatosSocial> cargarSocial(Cancelacion cancelacion) override;
    // `anterior` is not read: the last save wins.
    QCoro::Task<> guardarProyecto(Proyecto proyecto, std::optional<Proyecto> anterior) override;
    QCoro::Task<> invitar(QString correo, QString proyecto, bool admin) override;
    QCoro::Task<> cancelarInvitacion(QString invitacion) override;
    QCoro::Task<> quitarMiembro(QString perfil, QString proyecto) override;
    QCoro::Task<> ponerNombre(QString nombre, QString perfil) override;
    // Adds the card when its id is new and otherwise replaces it whole, including its revision.
    QCoro::Task<> guardar(Publicacion publicacion, std::optional<Publicacion> anterior) override;
    QCoro::Task<> borrarPublicacion(QString publicacion) override;
    QCoro::Task<> comentar(Comentario comentario) override;
    QCoro::Task<> resolverComentario(QString comentario, bool resuelto) override;
    QCoro::Task<> borrarComentario(QString comentario) override;

    QCoro::Task<std::shared_ptr<Escucha>> escucharSocial(AlCambiar alCambiar) override;
    QCoro::Task<std::shared_ptr<Escucha>> escucharGuia(AlCambiar alCambiar) override;

    // Copies the guide's sections, audits and idea messages as they stand, with the model's
    // answers given so far.
    QCoro::Task<DatosGuia> cargarGuia(Cancelacion cancelacion) override;
    QCoro::Task<> guardarSeccion(SeccionGuia seccion, std::optional<SeccionGuia> anterior) override;
    QCoro::Task<> borrarSeccion(QString seccion) override;
    QCoro::Task<> guardarAuditoria(Auditoria auditoria, std::optional<Auditoria> anterior) override;
    // Sets the result on the stored audit; an unknown id is ignored without an error.
    QCoro::Task<> guardarResultado(QString auditoria, ResultadoAuditoria resultado) override;
    QCoro::Task<> borrarAuditoria(QString auditoria) override;
    QCoro::Task<> borrarConversacionIdeas(QString proyecto) override;

    // Only `proyecto` is used: the answer does not depend on the text, and the person's own
    // message is not stored here.
    QCoro::Task<MensajeIdea> pedirIdeas(QString proyecto, QString texto, QString mensaje) override;
    // The revision is also written to the card if that still exists when the wait ends.
    QCoro::Task<RevisionClaude> revisarConClaude(QString publicacion) override;
    QCoro::Task<> auditarConClaude(QString auditoria) override;
    QCoro::Task<EstadoClaude> configurarClaude(QString proyecto, std::optional<QString> clave, bool quitar,
                                               std::optional<bool> activo) override;
    QCoro::Task<std::optional<EstadoClaude>> estadoClaude(QString proyecto) override;

private:
    // Static, with all it needs passed by value or pointer, so that no member is read through
    // `this` after the wait. `fin` must stay a by-value parameter: a reference to the member would
    // dangle once the demo is gone.
    static QCoro::Task<MensajeIdea> responderIdeas(ServidorDemo* demo, Reloj* reloj, Cancelacion fin,
                                                   QString proyecto);
    static QCoro::Task<RevisionClaude> responderRevision(ServidorDemo* demo, Reloj* reloj, Cancelacion fin,
                                                         QString publicacion);

    Reloj& reloj_;
    // Copied into each model call before it starts to wait.
    Cancelacion fin_;
    // Changed by the writes and, after its wait, by `responderRevision`.
    DatosSocial datos_;
    // Changed by the writes and, after its wait, by `responderIdeas`.
    DatosGuia guia_;
};
