#include "SocialUI/store/Store.h"

#include "SocialData/Cancelado.h"
#include "SocialData/Configuracion.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/Escucha.h"
#include "SocialData/Servidor.h"
#include "SocialData/Traducir.h"
#include "SocialUI/store/Notificaciones.h"
#include "SocialUI/store/RelojSistema.h"
#include "SocialUI/store/ServidorDemo.h"
#include "SocialUI/store/StoreCargas.h"
#include "SocialUI/store/StoreEscrituras.h"
#include "SocialUI/store/StoreGuia.h"
#include "SocialUI/store/StoreInterno.h"
#include "SocialUI/store/StoreTarjetas.h"
#include "SocialUI/store/TextoEnum.h"

#include <QSettings>

using namespace store_interno;

namespace {
constexpr std::array<std::pair<Store::Hoja, const char*>, 3> tablaHojas{{
    {Store::Hoja::perfil, "perfil"},
    {Store::Hoja::equipo, "equipo"},
    {Store::Hoja::nuevoProyecto, "nuevoProyecto"},
}};

QDateTime inicioDelMes(const QDateTime& momento) {
    const QDate dia = momento.toLocalTime().date();
    return QDate(dia.year(), dia.month(), 1).startOfDay();
}

template <typename T> bool asignar(T& campo, const T& valor) {
    if (campo == valor) {
        return false;
    }
    campo = valor;
    return true;
}
} // namespace

QString Store::texto(Hoja hoja) {
    return enumTexto(tablaHojas, hoja);
}
std::optional<Store::Hoja> Store::hojaDesdeTexto(const QString& texto) {
    return enumDesdeTexto(tablaHojas, texto);
}

Store::Store(Servidor& servidor, Reloj* reloj, QSettings* ajustes, QObject* parent)
    : Store(reloj, ajustes, parent, &servidor) {}

Store::Store(Reloj* reloj, QSettings* ajustes, QObject* parent) : Store(reloj, ajustes, parent, nullptr) {
    // The demo has no session: nothing loads, and what is in memory is what its facade holds.
    datos_ = demo_->datos();
    guia_ = demo_->guia();
    if (!datos_.gente.isEmpty()) {
        yo_ = datos_.gente.first().id;
    }
    if (!datos_.proyectos.isEmpty()) {
        proyectoID_ = datos_.proyectos.first().id;
    }
    fase_ = Fase::lista;
}

Store::Store(Reloj* reloj, QSettings* ajustes, QObject* parent, Servidor* servidor)
    : QObject(parent), servidor_(servidor), reloj_(reloj ? reloj : &RelojSistema::instancia()) {
    if (!ajustes) {
        ajustesPropios_ = std::make_unique<QSettings>();
        ajustes = ajustesPropios_.get();
    }
    ajustes_ = ajustes;
    mes_ = inicioDelMes(reloj_->ahora());
    if (!servidor_) {
        demo_ = std::make_unique<ServidorDemo>(*reloj_, fin_);
    }
    fachada_ = servidor_ ? servidor_ : demo_.get();
    tarjetas_ = std::make_unique<EstadoTarjetas>();
    estadoGuia_ = std::make_unique<EstadoGuia>();
    cargas_ = std::make_unique<EstadoCargas>();
    escrituras_ = std::make_unique<Escrituras>(*this);
    seguirRetenidas();
    // `destroyed` comes after the store's QPointers were cleared and after every member has gone: the tasks
    // resumed by the cancellation unwind at their await (`vivo`), without running on inside its destructor.
    connect(this, &QObject::destroyed, [fin = fin_] { fin.cancelar(); });
}

Store::~Store() {
    // Tasks still suspended find the store gone when they resume (through `vivo`, or the pipelines' weak
    // state), which happens at the latest when `fin_` is cancelled. Only the listeners are
    // ended here, so the backend stops calling back.
    detenerEscucha();
    escrituras_.reset();
}

// ---- Setters
// ---------------------------------------------------------------------------------------------------

void Store::setFase(Fase fase) {
    if (asignar(fase_, fase)) {
        emit faseCambiada();
    }
}

void Store::setYo(const QString& yo) {
    if (asignar(yo_, yo)) {
        emit yoCambiado();
    }
}

void Store::setDatos(DatosSocial datos) {
    datos_ = std::move(datos);
    avisarDatos(CambioDatos::completo(), datos_.publicaciones.size());
}

void Store::setGuia(DatosGuia guia) {
    guia_ = std::move(guia);
    emit guiaCambiada();
}

void Store::cambiarDatos(const std::function<void(DatosSocial&)>& cambio, const CambioDatos& que) {
    const qsizetype tarjetas = datos_.publicaciones.size();
    cambio(datos_);
    avisarDatos(que, tarjetas);
}

void Store::avisarDatos(const CambioDatos& que, qsizetype tarjetasAntes) {
    if (que.todo || datos_.publicaciones.size() != tarjetasAntes) {
        olvidarIndice();
    }
    if (que.todo) {
        olvidarHilos();
    } else if (!que.hilos.isEmpty()) {
        rehacerHilos(que.hilos);
    }
    emitirDatos(que);
}

void Store::emitirDatos(const CambioDatos& que) {
    emit datosCambiados();
    emit cambiosEnDatos(que);
}

void Store::olvidarIndice() {
    indiceAlDia_ = false;
}

const Publicacion* Store::publicacion(const QString& id) const {
    const auto& lista = datos_.publicaciones;
    for (int intento = 0; intento < 2; ++intento) {
        if (!indiceAlDia_) {
            indice_.clear();
            indice_.reserve(lista.size());
            for (qsizetype i = 0; i < lista.size(); ++i) {
                indice_.insert(lista[i].id, i);
            }
            indiceAlDia_ = true;
        }
        const auto it = indice_.constFind(id);
        if (it == indice_.cend()) {
            return nullptr;
        }
        if (*it < lista.size() && lista[*it].id == id) {
            return &lista[*it];
        }
        // A change that moved cards without saying so: the index is built again.
        indiceAlDia_ = false;
    }
    return nullptr;
}

void Store::cambiarGuia(const std::function<void(DatosGuia&)>& cambio) {
    cambio(guia_);
    emit guiaCambiada();
}

void Store::setPensando(QSet<QString> pensando) {
    if (asignar(pensando_, pensando)) {
        emit pensandoCambiado();
    }
}

void Store::setProyectoID(const std::optional<QString>& id) {
    if (asignar(proyectoID_, id)) {
        emit proyectoIDCambiado();
    }
}

void Store::setVista(VistaProyecto vista) {
    if (asignar(vista_, vista)) {
        emit vistaCambiada();
    }
}

void Store::setPantalla(Pantalla pantalla) {
    if (asignar(pantalla_, pantalla)) {
        emit pantallaCambiada();
    }
}

void Store::setSeleccion(const std::optional<QString>& id) {
    if (asignar(seleccion_, id)) {
        emit seleccionCambiada();
    }
}

void Store::setMes(const QDateTime& mes) {
    // Equality by instant: QDateTime's == compares instants.
    if (asignar(mes_, mes)) {
        emit mesCambiado();
    }
}

void Store::setError(const std::optional<QString>& error) {
    if (asignar(error_, error)) {
        emit errorCambiado();
    }
}

void Store::setNueva(const std::optional<Publicacion>& nueva) {
    if (asignar(nueva_, nueva)) {
        emit nuevaCambiada();
    }
}

void Store::setHoja(const std::optional<Hoja>& hoja) {
    if (asignar(hoja_, hoja)) {
        emit hojaCambiada();
    }
}

void Store::recordarProyecto(const QString& id) {
    ajustes_->setValue(claveProyecto, id);
}

void Store::fallo(const std::exception& e) {
    // A load or a call that found the session over ends it here as a write would.
    if (dynamic_cast<const SesionTerminada*>(&e)) {
        sesionTerminada();
        return;
    }
    setError(describir(e));
}

// ---- Lifecycle
// -----------------------------------------------------------------------------------------------

QCoro::Task<> Store::arrancar() {
    return hastaElFin(arrancarTarea());
}

QCoro::Task<> Store::arrancarTarea() {
    // The demo has no sign-in: it is ready from the start.
    if (!servidor_) {
        co_return;
    }
    if (!Configuracion::lista()) {
        setError(QStringLiteral("Falta conectar el servidor de Pelmaro Social."));
        setFase(Fase::acceso);
        co_return;
    }
    const auto perfil = co_await vivo(fachada_->sesion());
    if (perfil) {
        co_await vivo(entrar(*perfil));
    } else {
        setFase(Fase::acceso);
    }
}

QCoro::Task<> Store::entrar(QString perfil) {
    return hastaElFin(entrarTarea(std::move(perfil)));
}

QCoro::Task<> Store::entrarTarea(QString perfil) {
    setYo(perfil);
    sesionAbierta_ = true;
    escrituras_->sesionCerrada = false;
    co_await vivo(cargar());
    // A sign-out while loading wins: it has already shown the sign-in screens.
    if (!sesionAbierta_) {
        co_return;
    }
    setFase(datos_.proyectos.isEmpty() ? Fase::sinProyectos : Fase::lista);
    lanzar(Notificaciones::activar(*this));
}

QCoro::Task<> Store::cerrarSesion() {
    return hastaElFin(cerrarSesionTarea());
}

QCoro::Task<> Store::cerrarSesionTarea() {
    sesionAbierta_ = false;
    detenerEscucha();
    soltarCargas();
    // Waiting saves go out now, while the session is still valid. What the backend does not take now is
    // given up, and logged: the sign-out buttons ask the person first. No later session sends it.
    const bool enviado = co_await vivo(vaciarEscrituras(fin_));
    if (!enviado) {
        registrarSinGuardar();
        ++escrituras_->sesiones;
        escrituras_->abandonar();
        reintentarYa();
    }
    escrituras_->sesionCerrada = true;
    marcarConexion(false);
    if (const auto& token = Notificaciones::token()) {
        co_await vivo(fachada_->quitarDispositivo(*token));
    }
    co_await vivo(fachada_->cerrarSesion());
    setDatos(DatosSocial{});
    setGuia(DatosGuia{});
    setSeleccion(std::nullopt);
    setProyectoID(std::nullopt);
    setFase(Fase::acceso);
}

QCoro::Task<> Store::abrir(std::optional<QString> proyecto, std::optional<QString> publicacion) {
    return hastaElFin(abrirTarea(std::move(proyecto), std::move(publicacion)));
}

QCoro::Task<> Store::abrirTarea(std::optional<QString> proyecto, std::optional<QString> publicacion) {
    for (int i = 0; i < intentosFase && fase_ != Fase::lista; ++i) {
        co_await vivo(reloj_->esperar(esperaFase, fin_));
    }
    co_await vivo(cargar());
    if (proyecto && proyecto != proyectoID_ &&
        std::any_of(datos_.proyectos.begin(), datos_.proyectos.end(),
                    [&](const Proyecto& p) { return p.id == *proyecto; })) {
        setProyectoID(*proyecto);
        setSeleccion(std::nullopt);
        recordarProyecto(*proyecto);
    }
    if (publicacion && std::any_of(datos_.publicaciones.begin(), datos_.publicaciones.end(),
                                   [&](const Publicacion& p) { return p.id == *publicacion; })) {
        setPantalla(Pantalla::publicaciones);
        setSeleccion(*publicacion);
    }
}
