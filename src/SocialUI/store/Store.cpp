#include "SocialUI/store/Store.h"

#include "SocialData/Cancelado.h"
#include "SocialData/Configuracion.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/Escucha.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/Demo.h"
#include "SocialUI/store/Notificaciones.h"
#include "SocialUI/store/RelojSistema.h"
#include "SocialUI/store/StoreInterno.h"
#include "SocialUI/store/TextoEnum.h"

#include <QPointer>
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

struct Store::EscuchaActiva {
    Cancelacion inicio;
    std::shared_ptr<Escucha> social;
    std::shared_ptr<Escucha> guia;
};

QString Store::texto(Hoja hoja) {
    return enumTexto(tablaHojas, hoja);
}
std::optional<Store::Hoja> Store::hojaDesdeTexto(const QString& texto) {
    return enumDesdeTexto(tablaHojas, texto);
}

Store::Store(Servidor& servidor, Reloj* reloj, QSettings* ajustes, QObject* parent)
    : Store(reloj, ajustes, parent, &servidor) {}

Store::Store(Reloj* reloj, QSettings* ajustes, QObject* parent) : Store(reloj, ajustes, parent, nullptr) {
    const QDateTime ahora = reloj_->ahora();
    datos_ = Demo::datos(ahora);
    guia_ = Demo::guia(ahora);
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
    escrituras_ = std::make_unique<Escrituras>(*this);
    // `destroyed` comes after the QPointer guards were cleared and after every member has gone: the tasks
    // resumed by the cancellation see the store gone and end there, without running on inside its
    // destructor.
    connect(this, &QObject::destroyed, [fin = fin_] { fin.cancelar(); });
}

Store::~Store() {
    // Tasks still suspended find the store gone when they resume (they hold it through QPointer or the
    // pipelines' weak state), which happens at the latest when `fin_` is cancelled. Only the listeners are
    // ended here, so the backend stops calling back.
    detenerEscucha();
    escrituras_.reset();
}

Store::Escrituras::Escrituras(Store& store)
    : tarjetas(
          *store.reloj_, [&store] { return store.cargasIniciadas_; }, {},
          [&store](QCoro::Task<> t) { store.lanzar(std::move(t)); }),
      secciones(
          *store.reloj_, [&store] { return store.cargasIniciadas_; }, {},
          [&store](QCoro::Task<> t) { store.lanzar(std::move(t)); }),
      auditorias(
          *store.reloj_, [&store] { return store.cargasIniciadas_; }, {},
          [&store](QCoro::Task<> t) { store.lanzar(std::move(t)); }),
      comentarios([&store] { return store.cargasIniciadas_; }),
      proyectos([&store] { return store.cargasIniciadas_; }),
      miembros([&store] { return store.cargasIniciadas_; }),
      gente([&store] { return store.cargasIniciadas_; }),
      invitaciones([&store] { return store.cargasIniciadas_; }),
      mensajes([&store] { return store.cargasIniciadas_; }) {
    // A failed save keeps the local row and shows the text; a failed deletion shows the text, and for guide
    // rows reloads so that the row shows again at once. A backend that did not answer is told once per
    // outage, and the write waits to be tried again.
    const auto cambio = [&store] { store.avisarEscrituras(); };
    const auto escrito = [&store] { store.escrituraHecha(); };
    const auto fallo = [&store](const std::exception& e) { store.falloAlEscribir(e); };
    const auto falloYRecarga = [&store](const QString&, const std::exception& e) {
        store.falloAlEscribir(e);
        if (!ErrorServidor::sinRespuesta(e)) {
            store.lanzar(store.cargar());
        }
    };
    tarjetas.ponerAvisos({.guardadoFallido =
                              [&store](const Publicacion& p, const std::exception& e) {
                                  store.falloAlEscribir(e, QStringLiteral("No se pudo guardar «") + p.titulo +
                                                               QStringLiteral("»: ") +
                                                               QString::fromUtf8(e.what()));
                              },
                          .borradoFallido = [fallo](const QString&, const std::exception& e) { fallo(e); },
                          .cambio = cambio,
                          .escrito = escrito});
    secciones.ponerAvisos(
        {.guardadoFallido = [fallo](const SeccionGuia&, const std::exception& e) { fallo(e); },
         .borradoFallido = falloYRecarga,
         .cambio = cambio,
         .escrito = escrito});
    auditorias.ponerAvisos(
        {.guardadoFallido = [fallo](const Auditoria&, const std::exception& e) { fallo(e); },
         .borradoFallido = falloYRecarga,
         .cambio = cambio,
         .escrito = escrito});
    Servidor* servidor = store.servidor_;
    if (!servidor) {
        return;
    }
    tarjetas.ponerEscritor(ColaGuardado<Publicacion>::Escritor{
        .guardar =
            [servidor](Publicacion p, std::optional<Publicacion> anterior) {
                return servidor->guardar(std::move(p), std::move(anterior));
            },
        .borrar = [servidor](QString id) { return servidor->borrarPublicacion(std::move(id)); }});
    secciones.ponerEscritor(ColaGuardado<SeccionGuia>::Escritor{
        .guardar =
            [servidor](SeccionGuia s, std::optional<SeccionGuia> anterior) {
                return servidor->guardarSeccion(std::move(s), std::move(anterior));
            },
        .borrar = [servidor](QString id) { return servidor->borrarSeccion(std::move(id)); }});
    auditorias.ponerEscritor(ColaGuardado<Auditoria>::Escritor{
        .guardar =
            [servidor](Auditoria a, std::optional<Auditoria> anterior) {
                return servidor->guardarAuditoria(std::move(a), std::move(anterior));
            },
        .borrar = [servidor](QString id) { return servidor->borrarAuditoria(std::move(id)); }});
}

bool Store::Escrituras::hayEscrituras() const {
    return tarjetas.hayEscrituras() || secciones.hayEscrituras() || auditorias.hayEscrituras();
}

QStringList Store::Escrituras::pendientes() const {
    return tarjetas.pendientes() + secciones.pendientes() + auditorias.pendientes();
}

void Store::Escrituras::reintentarYa() {
    tarjetas.reintentarYa();
    secciones.reintentarYa();
    auditorias.reintentarYa();
}

void Store::Escrituras::abandonar() {
    tarjetas.abandonar();
    secciones.abandonar();
    auditorias.abandonar();
}

QCoro::Task<bool> Store::Escrituras::vaciar(Cancelacion corte) {
    // Every pipeline sends its waiting saves at once; then each is awaited.
    auto t = tarjetas.vaciar(corte);
    auto s = secciones.vaciar(corte);
    auto a = auditorias.vaciar(corte);
    bool hecho = co_await std::move(t);
    hecho = co_await std::move(s) && hecho;
    hecho = co_await std::move(a) && hecho;
    co_return hecho;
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
    olvidarHilos();
    emit datosCambiados();
}

void Store::setGuia(DatosGuia guia) {
    guia_ = std::move(guia);
    emit guiaCambiada();
}

void Store::cambiarDatos(const std::function<void(DatosSocial&)>& cambio) {
    cambio(datos_);
    olvidarHilos();
    emit datosCambiados();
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
    if (const auto* social = dynamic_cast<const ErrorSocial*>(&e)) {
        setError(social->mensaje());
    } else {
        setError(QString::fromUtf8(e.what()));
    }
}

void Store::falloAlEscribir(const std::exception& e, const std::optional<QString>& texto) {
    if (ErrorServidor::sinRespuesta(e)) {
        if (sinConexion_) {
            return;
        }
        sinConexion_ = true;
    }
    if (texto) {
        setError(*texto);
    } else {
        fallo(e);
    }
}

void Store::escrituraHecha() {
    sinConexion_ = false;
}

void Store::avisarEscrituras() {
    emit guardadosCambiados();
    for (const auto& aviso : std::exchange(alCambiarEscrituras_, {})) {
        aviso.dar(true);
    }
}

QCoro::Task<> Store::esperarEscrituras(Cancelacion corte) {
    Aviso<bool> aviso;
    alCambiarEscrituras_.push_back(aviso);
    QObject contexto;
    darAlCancelar(corte, &contexto, aviso, false);
    co_await aviso;
}

void Store::reintentarYa() {
    despertar_.cancelar();
    despertar_ = Cancelacion();
    escrituras_->reintentarYa();
}

QStringList Store::sinGuardar() const {
    QStringList titulos;
    const auto entre = [](const QString& titulo) {
        return QStringLiteral("«") + titulo + QStringLiteral("»");
    };
    for (const auto& p : escrituras_->tarjetas.filasPendientes()) {
        titulos.append(entre(p.titulo));
    }
    for (const auto& s : escrituras_->secciones.filasPendientes()) {
        titulos.append(entre(s.titulo));
    }
    for (const auto& a : escrituras_->auditorias.filasPendientes()) {
        titulos.append(entre(a.titulo));
    }
    // Deletions and single writes are told by their number.
    const int otros =
        static_cast<int>(escrituras_->pendientes().size()) - static_cast<int>(titulos.size()) + sueltas_;
    if (otros == 1) {
        titulos.append(QStringLiteral("otro cambio"));
    } else if (otros > 1) {
        titulos.append(QStringLiteral("otros %1 cambios").arg(otros));
    }
    return titulos;
}

void Store::enviar(const Escritura& escritura, bool recargarSiFalla) {
    if (servidor_) {
        lanzar(escribir(escritura(*servidor_), recargarSiFalla));
    }
}

void Store::lanzar(QCoro::Task<> tarea) {
    std::erase_if(tareas_, [](const QCoro::Task<>& t) { return t.isReady(); });
    if (!tarea.isReady()) {
        tareas_.push_back(std::move(tarea));
    }
}

QCoro::Task<bool> Store::intentar(QCoro::Task<> escritura) {
    QPointer<Store> vivo(this);
    try {
        co_await std::move(escritura);
        co_return true;
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        if (vivo) {
            fallo(e);
        }
    }
    co_return false;
}

QCoro::Task<> Store::escribir(QCoro::Task<> escritura, bool recargarSiFalla) {
    QPointer<Store> vivo(this);
    const bool hecho = co_await intentar(std::move(escritura));
    if (!hecho && recargarSiFalla && vivo) {
        co_await cargar();
    }
}

// ---- Lifecycle
// -----------------------------------------------------------------------------------------------

QCoro::Task<> Store::arrancar() {
    if (!servidor_) {
        co_return;
    }
    if (!Configuracion::lista()) {
        setError(QStringLiteral("Falta conectar el servidor de Pelmaro Social."));
        setFase(Fase::acceso);
        co_return;
    }
    QPointer<Store> vivo(this);
    const auto perfil = co_await servidor_->sesion();
    if (!vivo) {
        co_return;
    }
    if (perfil) {
        co_await entrar(*perfil);
    } else {
        setFase(Fase::acceso);
    }
}

QCoro::Task<> Store::entrar(QString perfil) {
    QPointer<Store> vivo(this);
    setYo(perfil);
    sesionAbierta_ = true;
    co_await cargar();
    // A sign-out while loading wins: it has already shown the sign-in screens.
    if (!vivo || !sesionAbierta_) {
        co_return;
    }
    setFase(datos_.proyectos.isEmpty() ? Fase::sinProyectos : Fase::lista);
    if (servidor_) {
        lanzar(Notificaciones::activar(*this));
    }
}

QCoro::Task<> Store::cargar() {
    Cancelacion token;
    token.seguir(fin_);
    co_await cargar(token);
}

QCoro::Task<> Store::cargar(Cancelacion token) {
    if (!servidor_ || !sesionAbierta_ || token.cancelada()) {
        co_return;
    }
    QPointer<Store> vivo(this);
    Servidor* servidor = servidor_;
    const quint64 numero = ++cargasIniciadas_;
    cargas_.push_back(token);
    Cancelacion tokenGuia;
    tokenGuia.seguir(token);

    auto tareaGuia = servidor->cargarGuia(tokenGuia);
    std::optional<DatosSocial> social;
    try {
        social = co_await servidor->cargarSocial(token);
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        // A load cut short by a newer change or by sign-out is no failure.
        if (vivo && !token.cancelada()) {
            fallo(e);
        }
    }
    if (!vivo) {
        co_return;
    }
    const auto terminar = [this, &token] {
        std::erase_if(cargas_, [&token](const Cancelacion& c) { return c.emisor() == token.emisor(); });
    };
    // Results older than the last merged load would put back what that one replaced.
    if (!social || token.cancelada() || numero < ultimaFusionada_) {
        tokenGuia.cancelar();
        terminar();
        co_return;
    }
    ultimaFusionada_ = numero;
    fusionar(std::move(*social), numero);

    try {
        DatosGuia guia = co_await std::move(tareaGuia);
        if (vivo && !token.cancelada() && numero >= ultimaGuia_) {
            ultimaGuia_ = numero;
            fusionarGuia(std::move(guia), numero);
        }
    } catch (...) {
        // A failed guide load keeps the guide of before, without a message.
    }
    if (!vivo) {
        co_return;
    }
    terminar();
    if (token.cancelada()) {
        co_return;
    }

    const auto& proyectos = datos_.proyectos;
    const auto cargado = [&proyectos](const QString& id) {
        return std::any_of(proyectos.begin(), proyectos.end(),
                           [&id](const Proyecto& p) { return p.id == id; });
    };
    if (!(proyectoID_ && cargado(*proyectoID_))) {
        const QVariant recordado = ajustes_->value(claveProyecto);
        if (recordado.isValid() && cargado(recordado.toString())) {
            setProyectoID(recordado.toString());
        } else if (!proyectos.isEmpty()) {
            setProyectoID(proyectos.first().id);
        } else {
            setProyectoID(std::nullopt);
        }
    }
    if (fase_ == Fase::sinProyectos && !proyectos.isEmpty()) {
        setFase(Fase::lista);
    }
    if (!escucha_) {
        escuchar();
    }
}

void Store::fusionar(DatosSocial cargados, quint64 numero) {
    // Rows written here keep their local version in the loads that started before the write ended, and rows
    // deleted here stay deleted until their deletion has ended.
    auto& e = *escrituras_;
    e.tarjetas.resguardo().aplicar(cargados.publicaciones, datos_.publicaciones, numero);
    e.comentarios.aplicar(cargados.comentarios, datos_.comentarios, numero);
    e.proyectos.aplicar(cargados.proyectos, datos_.proyectos, numero);
    e.miembros.aplicar(cargados.miembros, datos_.miembros, numero);
    e.gente.aplicar(cargados.gente, datos_.gente, numero);
    e.invitaciones.aplicar(cargados.invitaciones, datos_.invitaciones, numero);
    setDatos(std::move(cargados));
}

void Store::fusionarGuia(DatosGuia cargada, quint64 numero) {
    auto& e = *escrituras_;
    e.secciones.resguardo().aplicar(cargada.secciones, guia_.secciones, numero);
    e.auditorias.resguardo().aplicar(cargada.auditorias, guia_.auditorias, numero);
    e.mensajes.aplicar(cargada.mensajes, guia_.mensajes, numero);
    setGuia(std::move(cargada));
}

void Store::escuchar() {
    if (!servidor_) {
        return;
    }
    detenerEscucha();
    retiradas_.clear();
    auto activa = std::make_shared<EscuchaActiva>();
    escucha_ = activa;
    lanzar(iniciarEscucha(activa));
}

QCoro::Task<> Store::iniciarEscucha(std::shared_ptr<EscuchaActiva> activa) {
    QPointer<Store> vivo(this);
    Servidor* servidor = servidor_;
    const auto alCambiar = [vivo] {
        if (vivo) {
            vivo->recargarPronto();
        }
    };
    // The social listener starts first, then the guide's.
    for (auto canal : {&EscuchaActiva::social, &EscuchaActiva::guia}) {
        std::shared_ptr<Escucha> escucha;
        if (canal == &EscuchaActiva::social) {
            escucha = co_await servidor->escucharSocial(alCambiar);
        } else {
            escucha = co_await servidor->escucharGuia(alCambiar);
        }
        if (!vivo || activa->inicio.cancelada()) {
            if (escucha) {
                escucha->detener();
            }
            co_return;
        }
        if (!escucha) {
            continue;
        }
        (*activa).*canal = escucha;
        connect(escucha.get(), &Escucha::terminada, this, [this, activa] {
            // Streams that ended leave the store deaf: drop the listener so the next load starts a new one.
            if (escucha_ == activa) {
                detenerEscucha();
            }
        });
        // A channel that joins again says the backend answers: what waits for it goes now.
        connect(escucha.get(), &Escucha::reconectada, this, [this] {
            reintentarYa();
            recargarPronto();
        });
        // Changes made between the load and the channel's first join were not heard: reload once it has
        // joined (both channels' joins fall in one debounced reload).
        if (escucha->unida()) {
            recargarPronto();
        } else {
            connect(escucha.get(), &Escucha::seUnio, this, [this] {
                reintentarYa();
                recargarPronto();
            });
        }
    }
}

bool Store::escuchando() const {
    if (!escucha_) {
        return false;
    }
    const auto& canales = {escucha_->social, escucha_->guia};
    return std::all_of(canales.begin(), canales.end(),
                       [](const std::shared_ptr<Escucha>& e) { return e && e->activa() && e->unida(); });
}

void Store::detenerEscucha() {
    if (!escucha_) {
        return;
    }
    auto activa = std::move(escucha_);
    escucha_.reset();
    activa->inicio.cancelar();
    for (const auto& escucha : {activa->social, activa->guia}) {
        if (escucha) {
            disconnect(escucha.get(), nullptr, this, nullptr);
            escucha->detener();
        }
    }
    // Possibly inside a listener's own signal: release it later, not here.
    retiradas_.push_back(std::move(activa));
}

void Store::recargarPronto() {
    if (recarga_) {
        recarga_->cancelar();
    }
    recarga_ = Cancelacion();
    recarga_->seguir(fin_);
    lanzar(recargaDiferida(*recarga_));
}

QCoro::Task<> Store::recargaDiferida(Cancelacion token) {
    QPointer<Store> vivo(this);
    const bool completa = co_await reloj_->esperar(esperaRecarga, token);
    if (!vivo || !completa || token.cancelada()) {
        co_return;
    }
    co_await cargar(token);
}

QCoro::Task<> Store::cerrarSesion() {
    QPointer<Store> vivo(this);
    sesionAbierta_ = false;
    detenerEscucha();
    if (recarga_) {
        recarga_->cancelar();
    }
    for (const auto& carga : std::exchange(cargas_, {})) {
        carga.cancelar();
    }
    if (servidor_) {
        // Waiting saves go out now, while the session is still valid. What the backend does not take now is
        // given up (the outage was told when it began): no later session sends it.
        const bool enviado = co_await vaciarEscrituras(fin_);
        if (!vivo) {
            co_return;
        }
        if (!enviado) {
            registrarSinGuardar();
            ++sesiones_;
            escrituras_->abandonar();
            reintentarYa();
        }
        if (const auto& token = Notificaciones::token()) {
            co_await servidor_->quitarDispositivo(*token);
            if (!vivo) {
                co_return;
            }
        }
        co_await servidor_->cerrarSesion();
        if (!vivo) {
            co_return;
        }
    }
    setDatos(DatosSocial{});
    setGuia(DatosGuia{});
    setSeleccion(std::nullopt);
    setProyectoID(std::nullopt);
    setFase(Fase::acceso);
}

QCoro::Task<bool> Store::vaciarEscrituras(Cancelacion corte) {
    QPointer<Store> vivo(this);
    reintentarYa();
    const bool colas = co_await escrituras_->vaciar(corte);
    // The single writes: until none is under way (those waiting to be tried again have just been tried).
    while (vivo && sueltas_ > sueltasEnEspera_ && !corte.cancelada()) {
        co_await esperarEscrituras(corte);
    }
    co_return vivo&& colas&& sueltas_ == 0;
}

QCoro::Task<bool> Store::enviarPendientes(std::chrono::milliseconds limite) {
    QPointer<Store> vivo(this);
    Cancelacion corte;
    corte.seguir(fin_);
    Cancelacion finDelPlazo;
    auto plazo = [](Reloj* reloj, std::chrono::milliseconds limite, Cancelacion fin,
                    Cancelacion corte) -> QCoro::Task<> {
        if (co_await reloj->esperar(limite, fin)) {
            corte.cancelar();
        }
    };
    lanzar(plazo(reloj_, limite, finDelPlazo, corte));
    const bool hecho = co_await vaciarEscrituras(corte);
    finDelPlazo.cancelar();
    co_return hecho;
}

void Store::registrarSinGuardar() const {
    // Ids only: titles and texts are the person's content and stay out of the log.
    QStringList filas = escrituras_->pendientes();
    if (sueltas_ > 0) {
        filas.append(QStringLiteral("%1 más").arg(sueltas_));
    }
    qWarning("Quedaron sin enviar los cambios de: %s", qUtf8Printable(filas.join(QStringLiteral(", "))));
}

QCoro::Task<> Store::abrir(std::optional<QString> proyecto, std::optional<QString> publicacion) {
    QPointer<Store> vivo(this);
    for (int i = 0; i < intentosFase && fase_ != Fase::lista; ++i) {
        co_await reloj_->esperar(esperaFase, fin_);
        if (!vivo) {
            co_return;
        }
    }
    co_await cargar();
    if (!vivo) {
        co_return;
    }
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
