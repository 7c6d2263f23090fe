#pragma once

#include "AlmacenSesion.h"
#include "ClienteAuth.h"
#include "ClienteHttp.h"
#include "ClienteRealtime.h"
#include "ClienteRest.h"
#include "Servidor.h"

#include <QUrl>
#include <memory>

// The facade over the real backend: one client per service over one request helper, all on the main thread.
class ServidorHttp final : public Servidor {
public:
    // Keeps the session in the keychain (or, where there is none, in memory), or only in memory.
    explicit ServidorHttp(bool enMemoria);
    ServidorHttp(QUrl url, QString clave, std::unique_ptr<AlmacenSesion> almacen);
    ~ServidorHttp() override;

    QCoro::Task<std::optional<QString>> sesion() override;
    std::optional<QString> correo() const override;
    bool sesionSinLlavero() const override;
    QCoro::Task<> cerrarSesion() override;
    void cerrarLlamadas() override;

    QCoro::Task<QString> iniciarSesion(QString correo, QString contrasena) override;
    QCoro::Task<QString> registrarse(QString nombre, QString correo, QString contrasena) override;
    QCoro::Task<QString> confirmar(QString correo, QString codigo) override;
    QCoro::Task<> reenviarCodigo(QString correo) override;
    QCoro::Task<> recuperarContrasena(QString correo) override;
    QCoro::Task<QString> restablecerContrasena(QString correo, QString codigo, QString nueva) override;
    QCoro::Task<> cambiarContrasena(QString nueva) override;
    bool tieneContrasena() const override;
    QStringList proveedoresDeLaCuenta() const override;

    QCoro::Task<QString> iniciarConApple(QString idToken, QString nonce,
                                         std::optional<QString> nombre) override;
    QCoro::Task<QString> iniciarConAppleWeb() override;
    QCoro::Task<QString> iniciarConGoogle() override;
    QCoro::Task<QSet<QString>> proveedores() override;

    QCoro::Task<> registrarDispositivo(QString token, QString plataforma, QString entorno) override;
    QCoro::Task<> quitarDispositivo(QString token) override;
    QCoro::Task<std::optional<Avisos>> avisos(QString perfil) override;
    QCoro::Task<> guardarAvisos(Avisos avisos, QString perfil) override;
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
    QCoro::Task<EstadoClaude> configurarClaude(QString proyecto, std::optional<QString> clave, bool quitar,
                                               std::optional<bool> activo) override;
    QCoro::Task<std::optional<EstadoClaude>> estadoClaude(QString proyecto) override;

    // The enabled providers of the sign-in service at `url`; empty on any failure (10 s at most).
    static QCoro::Task<QSet<QString>> proveedoresDe(QUrl url, QString clave);
    // Reads the service's settings document.
    static QSet<QString> leerProveedores(const QByteArray& documento);
    // The photo's object path: the person's folder, then the whole seconds since 1970.
    static QString rutaFoto(const QString& perfil, qint64 milisegundos);
    // The body of the model-key action.
    static QJsonObject cuerpoConfigurar(const QString& proyecto, const std::optional<QString>& clave,
                                        bool quitar, const std::optional<bool>& activo);

    // The request helper (tests drive requests through it).
    ClienteHttp& http() { return *http_; }

private:
    // The person of the session the client holds, without a request.
    std::optional<QString> idGuardado() const;
    QCoro::Task<QString> conProveedorWeb(QString proveedor, QString scopes,
                                         QList<QPair<QString, QString>> parametros);
    QCoro::Task<std::shared_ptr<Escucha>> escuchar(QString canal, QStringList tablas, AlCambiar alCambiar);
    // The model function: the reply's body on success; an error reply becomes ErrorSocial with its own text
    // or `sinTexto`.
    QCoro::Task<QJsonValue> social(QJsonObject cuerpo, QString sinTexto);

    std::unique_ptr<ClienteHttp> http_;
    std::unique_ptr<ClienteAuth> auth_;
    std::unique_ptr<ClienteRest> rest_;
    std::unique_ptr<ClienteRealtime> realtime_;
};
