#pragma once

#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"
#include "SocialData/Escucha.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/Promesa.h"

#include <QStringList>
#include <any>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

// A backend whose every call waits until the test completes it (`completar`, `fallar`), oldest call of a name
// first. Calls named in `automaticas` complete at once with their default answer.
class ServidorFalso final : public Servidor {
public:
    struct Llamada {
        QString nombre;
        int numero = 0;
        QString detalle; // the id or main argument, to check what was sent
        std::any argumento;
        // The version a row's save was based on (none for a whole row).
        std::any anterior;
        std::function<void(std::any)> completar;
        std::function<void(std::exception_ptr)> fallar;
    };

    // Calls still waiting end as cancelled, so no coroutine stays suspended on a fake that is gone.
    ~ServidorFalso() override;

    QSet<QString> automaticas;
    // Answers of the automatic calls.
    DatosSocial social;
    DatosGuia guiaCargada;
    std::optional<QString> sesionGuardada;
    // The session stays in memory: no keychain took it.
    bool sinLlavero = false;

    // Calls still waiting, and every call ever made, in order.
    std::deque<Llamada> pendientes;
    QStringList historial;

    int pendientesDe(const QString& nombre) const;
    // The argument of the oldest waiting call of that name.
    template <typename T> T argumento(const QString& nombre) const {
        for (const auto& l : pendientes) {
            if (l.nombre == nombre) {
                return std::any_cast<T>(l.argumento);
            }
        }
        throw std::logic_error("no hay llamada pendiente");
    }
    QString detalle(const QString& nombre) const;
    // The version the oldest waiting save of that name was based on; none when it sends the whole row.
    template <typename T> std::optional<T> anterior(const QString& nombre) const {
        for (const auto& l : pendientes) {
            if (l.nombre == nombre) {
                return std::any_cast<std::optional<T>>(l.anterior);
            }
        }
        throw std::logic_error("no hay llamada pendiente");
    }
    // Completes the oldest waiting call of that name; false when there is none.
    bool completar(const QString& nombre, std::any valor = {});
    template <typename E> bool fallar(const QString& nombre, E error) {
        return fallarCon(nombre, std::make_exception_ptr(std::move(error)));
    }
    bool fallarCon(const QString& nombre, std::exception_ptr error);

    // Sends one change event to every listener still running; by default one that carries no row, which the
    // store answers with a full load.
    void cambio(const CambioFila& cambio = {});
    // Ends every listener's streams, as when the realtime connection is given up.
    void terminarEscuchas();
    void reconectar();
    // The first join of every running listener's channel that has not joined yet.
    void unir();
    int escuchasActivas() const;

    QCoro::Task<std::optional<QString>> sesion() override;
    std::optional<QString> correo() const override { return std::nullopt; }
    bool sesionSinLlavero() const override { return sinLlavero; }
    QCoro::Task<> cerrarSesion() override;
    // The sign-in calls keep their arguments (a QStringList, in order; Apple's a tuple) for `argumento`.
    QCoro::Task<QString> iniciarSesion(QString, QString) override;
    QCoro::Task<QString> registrarse(QString, QString, QString) override;
    QCoro::Task<QString> confirmar(QString, QString) override;
    QCoro::Task<> reenviarCodigo(QString) override;
    QCoro::Task<> recuperarContrasena(QString) override;
    QCoro::Task<QString> restablecerContrasena(QString, QString, QString) override;
    QCoro::Task<> cambiarContrasena(QString) override;
    bool tieneContrasena() const override { return true; }
    QStringList proveedoresDeLaCuenta() const override { return {}; }
    QCoro::Task<QString> iniciarConApple(QString, QString, std::optional<QString>) override;
    QCoro::Task<QString> iniciarConAppleWeb() override;
    QCoro::Task<QString> iniciarConGoogle() override;
    QCoro::Task<QSet<QString>> proveedores() override;
    QCoro::Task<> registrarDispositivo(QString token, QString plataforma, QString entorno) override;
    QCoro::Task<> quitarDispositivo(QString token) override;
    QCoro::Task<std::optional<Avisos>> avisos(QString) override;
    QCoro::Task<> guardarAvisos(Avisos, QString) override;
    QCoro::Task<QString> subirFoto(QByteArray jpeg, QString perfil) override;
    QCoro::Task<> quitarFoto(QString perfil) override;
    QCoro::Task<DatosSocial> cargarSocial(Cancelacion cancelacion = {}) override;
    QCoro::Task<> guardarProyecto(Proyecto proyecto,
                                  std::optional<Proyecto> anterior = std::nullopt) override;
    QCoro::Task<> invitar(QString correo, QString proyecto, bool admin) override;
    QCoro::Task<> cancelarInvitacion(QString invitacion) override;
    QCoro::Task<> quitarMiembro(QString perfil, QString proyecto) override;
    QCoro::Task<> ponerNombre(QString nombre, QString perfil) override;
    QCoro::Task<> guardar(Publicacion publicacion,
                          std::optional<Publicacion> anterior = std::nullopt) override;
    QCoro::Task<> borrarPublicacion(QString publicacion) override;
    QCoro::Task<> comentar(Comentario comentario) override;
    QCoro::Task<> resolverComentario(QString comentario, bool resuelto) override;
    QCoro::Task<> borrarComentario(QString comentario) override;
    QCoro::Task<std::shared_ptr<Escucha>> escucharSocial(AlCambiar alCambiar) override;
    QCoro::Task<std::shared_ptr<Escucha>> escucharGuia(AlCambiar alCambiar) override;
    QCoro::Task<DatosGuia> cargarGuia(Cancelacion cancelacion = {}) override;
    QCoro::Task<> guardarSeccion(SeccionGuia seccion,
                                 std::optional<SeccionGuia> anterior = std::nullopt) override;
    QCoro::Task<> borrarSeccion(QString seccion) override;
    QCoro::Task<> guardarAuditoria(Auditoria auditoria,
                                   std::optional<Auditoria> anterior = std::nullopt) override;
    QCoro::Task<> guardarResultado(QString auditoria, ResultadoAuditoria resultado) override;
    QCoro::Task<> borrarAuditoria(QString auditoria) override;
    QCoro::Task<> borrarConversacionIdeas(QString proyecto) override;
    QCoro::Task<MensajeIdea> pedirIdeas(QString proyecto, QString texto, QString mensaje) override;
    QCoro::Task<RevisionClaude> revisarConClaude(QString publicacion) override;
    QCoro::Task<> auditarConClaude(QString auditoria) override;
    QCoro::Task<EstadoClaude> configurarClaude(QString, std::optional<QString>, bool,
                                               std::optional<bool>) override;
    QCoro::Task<std::optional<EstadoClaude>> estadoClaude(QString) override;

private:
    class EscuchaFalsa;

    template <typename T>
    QCoro::Task<T> llamada(QString nombre, QString detalle, std::any argumento, T porDefecto,
                           Cancelacion token = {}, std::any anterior = {});
    QCoro::Task<> llamadaVacia(QString nombre, QString detalle, std::any argumento = {},
                               std::any anterior = {});
    QCoro::Task<std::shared_ptr<Escucha>> escuchar(QString nombre, AlCambiar alCambiar);
    // Takes the oldest waiting call of that name out of the queue before it is answered, so that what its
    // answer starts may queue calls of its own.
    std::optional<Llamada> tomar(const QString& nombre);

    std::vector<std::pair<std::shared_ptr<EscuchaFalsa>, AlCambiar>> escuchas_;
    int siguiente_ = 0;
};
