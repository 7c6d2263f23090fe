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
#include "SocialUI/store/CambioDatos.h"
#include "SocialUI/store/Pantalla.h"
#include "SocialUI/store/Reloj.h"
#include "SocialUI/store/Vida.h"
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
struct CambioFila;
class Servidor;
class ServidorDemo;
template <typename Fila> class Resguardo;

// The application store: everything the views show, on the main thread. Every edit is applied here at once
// and written to the backend afterwards (cards 0.6 s after their last change, one write at a time per card).
// A change event of a card, comment, guide section, audit or idea message is applied from its row; any other
// change, and whatever a row alone cannot tell, reloads everything 0.35 s after the last such event.
//
// Every property has a getter and a change signal. A setter emits only when the value changes; `datos` and
// `guia` have no equality and emit on every assignment and on every change in place. Signals are emitted
// synchronously: a view must not delete the widget whose handler is running (use deleteLater).
class Store : public QObject {
    Q_OBJECT

public:
    // One write to the backend, made when there is one (again for each try).
    using Escritura = std::function<QCoro::Task<>(Servidor&)>;

    enum class Fase { cargando, acceso, sinProyectos, lista };
    Q_ENUM(Fase)

    // The sheet open over the workspace; its text is the case name.
    enum class Hoja { perfil, equipo, nuevoProyecto };
    Q_ENUM(Hoja)
    static QString texto(Hoja hoja);
    static std::optional<Hoja> hojaDesdeTexto(const QString& texto);

    // The live store, over the backend facade (which must outlive it). `reloj` and `ajustes` default to the
    // system clock and the application's QSettings; tests pass a virtual clock and a throwaway settings file.
    explicit Store(Servidor& servidor, Reloj* reloj = nullptr, QSettings* ajustes = nullptr,
                   QObject* parent = nullptr);
    // The demo store, on the built-in data set with no backend; it starts in `lista`. Its loads and writes go
    // to its own in-memory demo, through the same paths as the live store's.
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
    // Whether any write of the person's own rows is still unfinished (one that waits for the backend to
    // answer included).
    bool hayEscrituras() const;
    // What is still unsent, for the person: the titles of cards, guide sections and audits, in «», and a
    // count of the other changes.
    QStringList sinGuardar() const;
    // Whether the backend cannot be reached: a write or a load found it away, and it has not answered since,
    // or a write still waits to be sent again. Such failures reach no alert: the window tells them without
    // taking the keyboard, and the writes go out once the backend answers.
    bool sinConexion() const;
    // Tries every write the backend did not answer again now; a re-joined change channel does so too.
    void reintentarYa();
    // Whether the change listener runs and every one of its channels has joined.
    bool escuchando() const;

    // ---- Lifecycle ---------------------------------------------------------------------------------------

    // Start-up: restores the stored session and signs in, or shows the sign-in screens.
    QCoro::Task<> arrancar();
    // After every successful sign-in: loads everything, chooses the phase, starts push registration.
    QCoro::Task<> entrar(QString perfil);
    // Loads both data sets and merges them; a failure only sets the error text.
    QCoro::Task<> cargar();
    // Sends pending card saves, stops listening, signs out everywhere and empties the data.
    QCoro::Task<> cerrarSesion();
    // Sends every waiting save now (and tries those the backend did not answer again) and waits for the
    // writes in flight, at most `limite`: true when nothing is left unsent. For quitting, which asks the
    // person before it leaves anything unsent.
    QCoro::Task<bool> enviarPendientes(std::chrono::milliseconds limite);
    // Logs every change left unsent, by table, row id and changed columns (never their content): the person
    // chose to quit or sign out anyway, the system ended the application, or the session ended. A change
    // sent without an answer (it may still land) is logged apart from one that never left.
    void registrarSinGuardar() const;
    // What `registrarSinGuardar` logs, one line per change: "publicaciones ID (pedido, texto)".
    struct SinConfirmar {
        QStringList sinEnviar;    // never sent: the backend cannot have it
        QStringList sinRespuesta; // sent, and no answer came: it may have landed
    };
    SinConfirmar cambiosSinConfirmar() const;
    // Its changes never sent.
    QStringList cambiosSinEnviar() const;
    // Opens the project and card named by an opened push notification.
    QCoro::Task<> abrir(std::optional<QString> proyecto, std::optional<QString> publicacion);

    // ---- Team, profile and projects
    // ------------------------------------------------------------------------

    std::optional<Gente> yoMismo() const;
    // Whether the signed-in person administers the current project (or the whole system).
    bool administro() const;
    // Uploads (or, with none, removes) the profile photo; true when it was stored.
    QCoro::Task<bool> cambiarFoto(std::optional<QByteArray> foto);
    // Renames the signed-in person at once, then on the backend; true when it was stored (or, in the demo,
    // renamed locally).
    QCoro::Task<bool> ponerMiNombre(QString nombre);
    void quitarMiembro(const QString& perfil);
    void cancelarInvitacion(const QString& invitacion);
    // Writes the invitation, then reloads; true when it was stored.
    QCoro::Task<bool> invitar(QString correo, bool admin);
    void crearProyecto(const QString& nombre, const QString& simbolo, ColorProyecto color);
    void guardarProyecto(const Proyecto& proyecto);

    // ---- Card placement and ordering
    // -----------------------------------------------------------------------

    QList<Publicacion> publicacionesDelProyecto() const;
    // The card with that id, or none, found through an index of the cards: valid until the data change.
    // Cards found at one moment lie in memory in the order of `datos().publicaciones`.
    const Publicacion* publicacion(const QString& id) const;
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
    // Right after `datosCambiados`, what the change touched: a view may update that alone.
    void cambiosEnDatos(const CambioDatos& cambio);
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
    // A write of the person's own rows was scheduled, started, ended or left waiting for the backend.
    void guardadosCambiados();
    void sinConexionCambiada();
    // An ideas request failed and its message left the conversation: `texto` was sent for `proyecto`.
    void ideasSinRespuesta(const QString& proyecto, const QString& texto);

private:
    // Each concern of the store is a unit of its own: its state (declared here, defined in the unit's header)
    // and its operations, in the files named for it:
    // - StoreTarjetas.h/.cpp: cards and comments (placement, ordering, edits, threads, the model's review);
    // - StoreEquipo.cpp: team, profile and projects;
    // - StoreGuia.h/.cpp: guide, ideas and audits;
    // - StoreCargas.h/.cpp: loads, their merge, and the change listener;
    // - StoreEscrituras.h/.cpp: the write path every unit writes through;
    // - Store.cpp: the state the views read, its setters, and the lifecycle.
    struct EstadoTarjetas;
    struct EstadoGuia;
    struct EstadoCargas;
    struct EscuchaActiva;
    struct Escrituras;
    struct Suelta;
    struct Hilo;
    // Why a write cannot go after the row it needs: the row was deleted or given up here, or a save of it
    // found it deleted elsewhere.
    enum class Falta { aqui, fuera };

    Store(Reloj* reloj, QSettings* ajustes, QObject* parent, Servidor* servidor);

    // Every await of the store's coroutines goes through here: what follows it runs only while the store
    // lives (Vida.h). The public coroutines and `lanzar` are where such a coroutine ends when it went.
    template <typename Esperado> auto vivo(Esperado esperado) {
        return tras(QPointer<QObject>(this), std::move(esperado));
    }

    // ---- Store.cpp
    QCoro::Task<> arrancarTarea();
    QCoro::Task<> entrarTarea(QString perfil);
    QCoro::Task<> cerrarSesionTarea();
    QCoro::Task<> abrirTarea(std::optional<QString> proyecto, std::optional<QString> publicacion);
    void setFase(Fase fase);
    void setYo(const QString& yo);
    void setDatos(DatosSocial datos);
    void setGuia(DatosGuia guia);
    void setPensando(QSet<QString> pensando);
    void cambiarDatos(const std::function<void(DatosSocial&)>& cambio,
                      const CambioDatos& que = CambioDatos::completo());
    // After a change of the data that had `tarjetasAntes` cards: the cards' index goes when cards came or
    // went (they move the places of those after them) or everything changed, the threads of the cards whose
    // comments changed are built again, and the views told.
    void avisarDatos(const CambioDatos& que, qsizetype tarjetasAntes);
    // Emits `datosCambiados` and `cambiosEnDatos`.
    void emitirDatos(const CambioDatos& que);
    void olvidarIndice();
    void cambiarGuia(const std::function<void(DatosGuia&)>& cambio);
    void fallo(const std::exception& e);

    // ---- StoreEscrituras.cpp
    // A failed write of the person's: its text (or the failure's description). A failure to reach the
    // backend is told once per outage, not at every write while it lasts. A session that ended ends the
    // session here (`sesionTerminada`), naming the change (`nombre`: «title», the comment «text»).
    void falloAlEscribir(const std::exception& e, const std::optional<QString>& texto = std::nullopt,
                         const std::optional<QString>& nombre = std::nullopt);
    // The session is over on the backend: names every change not stored, drops them with the session's data
    // and shows the sign-in screens. Once per session.
    void sesionTerminada(const std::optional<QString>& nombre = std::nullopt);
    // A save found its row deleted elsewhere: the row leaves the screen and the person is told which change
    // was lost and why. `tabla` says what the row is.
    void filaBorradaFuera(const QString& tabla, const QString& clave, const QString& nombre);
    // Adds "No se guardó `cambio`: otra persona borró `fila`." to the alert's text of such losses.
    void avisarBorrada(const QString& cambio, const QString& fila);
    // A text for the person in «», shortened when long.
    static QString entreComillas(const QString& texto);
    void escrituraHecha();
    // The backend could not be reached (`true`) or answered (`false`); emits when `sinConexion()` changes.
    void marcarConexion(std::optional<bool> caida = std::nullopt);
    void avisarEscrituras();
    QCoro::Task<> esperarEscrituras(Cancelacion corte);
    void lanzar(QCoro::Task<> tarea);
    QCoro::Task<bool> intentar(QCoro::Task<> escritura);
    // A single write of a row, guarded: it keeps the row (or its deletion) from the loads that cannot have
    // seen the write (`escribirFila`, started); on failure it reloads when `suelta` says so.
    template <typename Fila> void enviar(Suelta suelta, const Escritura& escritura);
    // The guarded write of one row, in the order of the row's earlier writes, after the rows made here that
    // it needs (by id) have been stored; one the backend did not answer is tried again until it is
    // answered. Dropped without a word when a row it needs was deleted or given up here; dropped and told
    // when it was deleted elsewhere. True when the backend took it.
    template <typename Fila> QCoro::Task<bool> escribirFila(Suelta suelta, Escritura escritura);
    // The wait until those of the rows (by id) that were made here and not stored yet have been, or none
    // when none is missing: true to go on, false when one of them was not stored (refused, deleted or given
    // up here) or the session that made them ended meanwhile.
    std::optional<QCoro::Task<bool>> esperarCreadas(const QStringList& necesita);
    // Whether one of the rows (by id) is gone, and how.
    std::optional<Falta> necesitaPerdida(const QStringList& necesita) const;
    void perderPorFalta(const Suelta& suelta, Falta falta);
    // A failed try of a single write: true to try it again (the backend did not answer). `dejada` becomes
    // true when the failure is no refusal to reload for (cut short, its row or what it needs is gone).
    bool atenderFallo(Suelta& suelta, const std::exception_ptr& error, bool& dejada);
    QCoro::Task<bool> vaciarEscrituras(Cancelacion corte);
    QCoro::Task<bool> enviarPendientesTarea(std::chrono::milliseconds limite);

    // ---- StoreCargas.cpp
    QCoro::Task<> cargar(Cancelacion token);
    void fusionar(DatosSocial cargados, quint64 numero);
    void fusionarGuia(DatosGuia cargada, quint64 numero);
    void cargaTerminada(quint64 numero, const Cancelacion& token);
    void escuchar();
    QCoro::Task<> iniciarEscucha(std::shared_ptr<EscuchaActiva> activa);
    // A change event: applied from its row when it can be, else a debounced full load. Kept for the loads
    // under way, whose results are older than it.
    void oirCambio(const CambioFila& cambio);
    // Brings the event's row into the store's data; false when the row alone cannot say what changed.
    bool incorporar(const CambioFila& cambio);
    // Applies again, over the result of load `numero`, the events heard since it started (of the social or
    // the guide tables).
    void repetirOidos(quint64 numero, bool guia);
    // Events of rows being written here are held back; once the row's writes end, the last one is applied
    // when it carries what was written, and a load decides the row otherwise.
    void seguirRetenidas();
    void soltarRetenida(const QString& clave);
    void detenerEscucha();
    void recargarPronto();
    QCoro::Task<> recargaDiferida(Cancelacion token);
    // Drops the scheduled reload and every load in flight (sign-out).
    void soltarCargas();
    // Loads started so far: what the guards of written rows compare with.
    quint64 cargasIniciadas() const;

    // ---- StoreTarjetas.cpp
    Publicacion* buscarPublicacion(const QString& id);
    const QHash<QString, Hilo>& hilos() const;
    void olvidarHilos();
    // Builds the threads of those cards again from the comments (when the threads are built at all).
    void rehacerHilos(const QSet<QString>& tarjetas);
    void seguirEntrega(Publicacion& publicacion, const std::optional<QDateTime>& antes) const;

    // ---- StoreEquipo.cpp
    QCoro::Task<bool> cambiarFotoTarea(std::optional<QByteArray> foto);
    QCoro::Task<bool> ponerMiNombreTarea(QString nombre);
    QCoro::Task<bool> invitarTarea(QString correo, bool admin);

    // ---- StoreGuia.cpp
    double siguienteOrdenSeccion(const QString& proyecto) const;
    // The write of an audit's result with change `cambio` marked applied, built from the audit as it is
    // when it is sent.
    static Escritura escrituraResultado(Store* store, const QString& auditoria, int cambio);
    QCoro::Task<> guardarResultado(Servidor* servidor, QString auditoria, int cambio,
                                   ResultadoAuditoria resultado);

    // Cancelled once the store has gone, after `vivo` reads it gone: every wait of its tasks (the clock, the
    // pipelines, loads, the demo's model) ends then as cut short, and each task unwinds at its await, so no
    // coroutine stays suspended on something that will never answer.
    Cancelacion fin_;
    // The backend facade the views see: none in the demo.
    Servidor* servidor_ = nullptr;
    // The demo's own in-memory facade.
    std::unique_ptr<ServidorDemo> demo_;
    // Where every load and write goes: the backend facade, or the demo's.
    Servidor* fachada_ = nullptr;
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
    bool sesionAbierta_ = false;
    bool sinConexionMostrada_ = false;
    // The tasks started here, kept until they end.
    std::vector<QCoro::Task<>> tareas_;

    // Each card's place in `datos_.publicaciones`, built on the first look-up after cards came or went.
    mutable QHash<QString, qsizetype> indice_;
    mutable bool indiceAlDia_ = false;

    std::unique_ptr<EstadoTarjetas> tarjetas_;
    std::unique_ptr<EstadoGuia> estadoGuia_;
    std::unique_ptr<EstadoCargas> cargas_;
    std::unique_ptr<Escrituras> escrituras_;
};
