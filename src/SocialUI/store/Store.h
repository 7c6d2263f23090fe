#pragma once

#include "SocialCore/Auditoria.h"
#include "SocialCore/ColorProyecto.h"
#include "SocialCore/Comentario.h"
#include "SocialCore/EstadoPub.h"
#include "SocialCore/Gente.h"
#include "SocialCore/IdeaPropuesta.h"
#include "SocialCore/MensajeIdea.h"
#include "SocialCore/Proyecto.h"
#include "SocialCore/Publicacion.h"
#include "SocialCore/SeccionGuia.h"
#include "SocialData/Cancelacion.h"
#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"
#include "SocialUI/store/Aviso.h"
#include "SocialUI/store/Pantalla.h"
#include "SocialUI/store/Reloj.h"
#include "SocialUI/store/VistaProyecto.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Escucha;
class QSettings;
class Servidor;

// The application store: everything the views show, on the main thread. Every edit is applied here at once
// and written to the backend afterwards (cards 0.6 s after their last change, one write at a time per card);
// change events reload everything 0.35 s after the last one.
//
// Every property has a getter and a change signal. A setter emits only when the value changes; `datos` and
// `guia` have no equality and emit on every assignment and on every change in place. Signals are emitted
// synchronously: a view must not delete the widget whose handler is running (use deleteLater).
class Store : public QObject {
    Q_OBJECT

public:
    enum class Fase { cargando, acceso, sinProyectos, lista };
    Q_ENUM(Fase)

    // The sheet open over the workspace; its text is the case name.
    enum class Hoja { perfil, equipo, nuevoProyecto };
    Q_ENUM(Hoja)
    static QList<Hoja> hojas();
    static QString texto(Hoja hoja);
    static std::optional<Hoja> hojaDesdeTexto(const QString& texto);

    // The live store, over the backend facade (which must outlive it). `reloj` and `ajustes` default to the
    // system clock and the application's QSettings; tests pass a virtual clock and a throwaway settings file.
    explicit Store(Servidor& servidor, Reloj* reloj = nullptr, QSettings* ajustes = nullptr,
                   QObject* parent = nullptr);
    // The demo store, on the built-in data set with no backend; it starts in `lista`.
    explicit Store(Reloj* reloj = nullptr, QSettings* ajustes = nullptr, QObject* parent = nullptr);
    ~Store() override;

    // ---- State -------------------------------------------------------------------------------------------

    // None in the demo store.
    Servidor* servidor() const { return servidor_; }
    Reloj& reloj() const { return *reloj_; }
    QSettings& ajustes() const { return *ajustes_; }

    Fase fase() const { return fase_; }
    const QString& yo() const { return yo_; }
    const DatosSocial& datos() const { return datos_; }
    const DatosGuia& guia() const { return guia_; }
    const std::optional<QString>& proyectoID() const { return proyectoID_; }
    VistaProyecto vista() const { return vista_; }
    Pantalla pantalla() const { return pantalla_; }
    // Projects waiting for ideas and cards under review by the model.
    const QSet<QString>& pensando() const { return pensando_; }
    const std::optional<QString>& seleccion() const { return seleccion_; }
    // The month the calendar shows (any instant the calendar sets; not normalised).
    const QDateTime& mes() const { return mes_; }
    const std::optional<QString>& error() const { return error_; }
    // The card prepared for the new-card sheet.
    const std::optional<Publicacion>& nueva() const { return nueva_; }
    const std::optional<Hoja>& hoja() const { return hoja_; }

    // Setters for what the views choose. Each emits only on a change.
    void setProyectoID(const std::optional<QString>& id);
    void setVista(VistaProyecto vista);
    void setPantalla(Pantalla pantalla);
    void setSeleccion(const std::optional<QString>& id);
    void setMes(const QDateTime& mes);
    // The root view clears the error when its alert is dismissed.
    void setError(const std::optional<QString>& error);
    void setNueva(const std::optional<Publicacion>& nueva);
    void setHoja(const std::optional<Hoja>& hoja);

    // Remembers the project under the user default "proyecto" (the sidebar does so when a project is opened).
    void recordarProyecto(const QString& id);

    // Whether a save of the card is waiting, queued or being written.
    bool guardando(const QString& publicacion) const;
    // Whether any card save or deletion is still unfinished.
    bool hayEscrituras() const;
    bool escuchando() const { return static_cast<bool>(escucha_); }

    // ---- Lifecycle ---------------------------------------------------------------------------------------

    // Start-up: restores the stored session and signs in, or shows the sign-in screens.
    QCoro::Task<> arrancar();
    // After every successful sign-in: loads everything, chooses the phase, starts push registration.
    QCoro::Task<> entrar(QString perfil);
    // Loads both data sets and merges them; a failure only sets the error text.
    QCoro::Task<> cargar();
    // Sends pending card saves, stops listening, signs out everywhere and empties the data.
    QCoro::Task<> cerrarSesion();
    // Opens the project and card named by an opened push notification.
    QCoro::Task<> abrir(std::optional<QString> proyecto, std::optional<QString> publicacion);

    // ---- Team, profile and projects
    // ------------------------------------------------------------------------

    std::optional<Gente> yoMismo() const;
    // Whether the signed-in person administers the current project (or the whole system).
    bool administro() const;
    // Uploads (or, with none, removes) the profile photo; true when it was stored.
    QCoro::Task<bool> cambiarFoto(std::optional<QByteArray> foto);
    void ponerMiNombre(const QString& nombre);
    void quitarMiembro(const QString& perfil);
    void cancelarInvitacion(const QString& invitacion);
    // Writes the invitation, then reloads; true when it was stored.
    QCoro::Task<bool> invitar(QString correo, bool admin);
    void crearProyecto(const QString& nombre, const QString& simbolo, ColorProyecto color);
    void guardarProyecto(const Proyecto& proyecto);

    // ---- Card placement and ordering
    // -----------------------------------------------------------------------

    QList<Publicacion> publicacionesDelProyecto() const;
    // Column order: by `orden` (cards without one last), then release date (undated last), then creation.
    static QList<Publicacion> ordenadas(QList<Publicacion> publicaciones);
    void nuevaPublicacion(EstadoPub estado, const std::optional<QDateTime>& fecha);
    void crearTarjeta(const IdeaPropuesta& idea);
    // Fills the card with its project's defaults (people, networks, delivery date).
    void conValores(Publicacion& publicacion) const;
    // Adds the card at the end of its column, selects it and saves it at once.
    void crear(Publicacion publicacion);
    // Puts the card into a state column, before `antesDe` when that card is in the column, else at the end.
    void mover(const QString& publicacion, EstadoPub estado,
               const std::optional<QString>& antesDe = std::nullopt);
    // Puts the card on a day at its time of day (18:00 when it had none), or takes it off the calendar.
    void programar(const QString& publicacion, const std::optional<QDate>& dia);
    void borrar(const QString& publicacion);
    std::optional<Gente> persona(const std::optional<QString>& id) const;
    QList<Comentario> comentarios(const QString& publicacion) const;
    int cambiosAbiertos(const QString& publicacion) const;

    // ---- Card edits, comments and review
    // -------------------------------------------------------------------

    // The whole modified card; written 0.6 s after its last change.
    void editar(Publicacion publicacion);
    void comentar(const QString& texto, Comentario::Tipo tipo, const QString& publicacion);
    void resolver(const Comentario& comentario);
    void borrarComentario(const Comentario& comentario);
    void revisarConClaude(const QString& publicacion);
    // Copies the model's proposed version into the card (through `editar`).
    void aplicarPropuesta(const QString& publicacion);

    // ---- Guide, ideas and audits
    // ---------------------------------------------------------------------------

    QList<SeccionGuia> seccionesDelProyecto() const;
    std::optional<SeccionGuia> nuevaSeccion();
    void guardarSeccion(const SeccionGuia& seccion);
    void borrarSeccion(const QString& seccion);
    QList<MensajeIdea> mensajesDelProyecto() const;
    void pedirIdeas(const QString& texto);
    void borrarConversacionIdeas();
    QList<Auditoria> auditoriasDelProyecto() const;
    void guardarAuditoria(const Auditoria& auditoria);
    void borrarAuditoria(const QString& auditoria);
    void auditar(const Auditoria& auditoria);
    // Applies the proposed guide change at `cambio` of the audit's result.
    void aplicar(int cambio, const QString& auditoria);
    // Whether that change's section and result are still being written.
    bool aplicando(const QString& auditoria, int cambio) const;

signals:
    void faseCambiada();
    void yoCambiado();
    void datosCambiados();
    void guiaCambiada();
    void proyectoIDCambiado();
    void vistaCambiada();
    void pantallaCambiada();
    void pensandoCambiado();
    void seleccionCambiada();
    void mesCambiado();
    void errorCambiado();
    void nuevaCambiada();
    void hojaCambiada();
    // A card's save was scheduled, started or ended.
    void guardadosCambiados();

private:
    struct Guardado;
    struct EscuchaActiva;

    Store(Reloj* reloj, QSettings* ajustes, QObject* parent, Servidor* servidor);

    void setFase(Fase fase);
    void setYo(const QString& yo);
    void setDatos(DatosSocial datos);
    void setGuia(DatosGuia guia);
    void setPensando(QSet<QString> pensando);
    void cambiarDatos(const std::function<void(DatosSocial&)>& cambio);
    void cambiarGuia(const std::function<void(DatosGuia&)>& cambio);
    void fallo(const std::exception& e);
    void lanzar(QCoro::Task<> tarea);

    QCoro::Task<> cargar(Cancelacion token);
    void fusionar(DatosSocial cargados, quint64 numero);
    void escuchar();
    QCoro::Task<> iniciarEscucha(std::shared_ptr<EscuchaActiva> activa);
    void detenerEscucha();
    void recargarPronto();
    QCoro::Task<> recargaDiferida(Cancelacion token);
    QCoro::Task<bool> intentar(QCoro::Task<> escritura);
    QCoro::Task<> escribir(QCoro::Task<> escritura, bool recargarSiFalla);

    Publicacion* buscarPublicacion(const QString& id);
    void seguirEntrega(Publicacion& publicacion, const std::optional<QDateTime>& antes) const;
    void programarGuardado(const Publicacion& publicacion, std::chrono::milliseconds retraso);
    void guardarYa(const Publicacion& publicacion);
    QCoro::Task<> esperarYGuardar(QString id, quint64 numero, std::chrono::milliseconds retraso,
                                  Cancelacion espera);
    QCoro::Task<> enviarCola(QString id);
    QCoro::Task<> borrarEnServidor(QString id);
    QCoro::Task<> vaciarGuardados();
    void comprobarVacio();
    double siguienteOrdenSeccion(const QString& proyecto) const;
    QCoro::Task<bool> enOrden(QString clave, std::function<QCoro::Task<>()> escritura,
                              bool soloTrasExito = false, std::function<void(bool)> alTerminar = {});
    QCoro::Task<> escribirEnOrden(QString clave, std::function<QCoro::Task<>()> escritura,
                                  bool recargarSiFalla);
    void conservarEnviados(DatosGuia& guia) const;

    Servidor* servidor_ = nullptr;
    Reloj* reloj_ = nullptr;
    QSettings* ajustes_ = nullptr;
    std::unique_ptr<QSettings> ajustesPropios_;

    Fase fase_ = Fase::cargando;
    QString yo_;
    DatosSocial datos_;
    std::optional<QString> proyectoID_;
    VistaProyecto vista_ = VistaProyecto::calendario;
    Pantalla pantalla_ = Pantalla::publicaciones;
    DatosGuia guia_;
    QSet<QString> pensando_;
    std::optional<QString> seleccion_;
    QDateTime mes_;
    std::optional<QString> error_;
    std::optional<Publicacion> nueva_;
    std::optional<Hoja> hoja_;

    std::shared_ptr<EscuchaActiva> escucha_;
    std::vector<std::shared_ptr<EscuchaActiva>> retiradas_;
    std::optional<Cancelacion> recarga_;
    QHash<QString, std::shared_ptr<Guardado>> guardados_;
    // Cards deleted here, with the last load that may still bring them back (all loads while the deletion
    // runs).
    QHash<QString, quint64> borradas_;
    int borrandose_ = 0;
    std::vector<Aviso<bool>> alVaciar_;
    // Load sequence at the end of each card's last save: loads that started before it keep the local card.
    QHash<QString, quint64> protegidas_;
    // Loads in flight (sign-out drops them) and the sequence numbers that order their results.
    std::vector<Cancelacion> cargas_;
    quint64 cargasIniciadas_ = 0;
    quint64 ultimaFusionada_ = 0;
    quint64 ultimaGuia_ = 0;
    quint64 numeroGuardado_ = 0;
    bool sesionAbierta_ = false;
    std::vector<QCoro::Task<>> tareas_;
    // Guide rows (sections, audits) are written one at a time in call order: the last write queued per id.
    QHash<QString, std::shared_ptr<Aviso<bool>>> colas_;
    // Changes being applied, as "audit id/position"; audits whose analysis request runs; ideas messages whose
    // request runs (a reload must not hide them).
    QSet<QString> aplicando_;
    QSet<QString> auditando_;
    QHash<QString, MensajeIdea> enviados_;
};
