// The write path: the save pipelines, the guarded single writes, their failures and the flush.

#include "SocialUI/store/StoreEscrituras.h"

#include "SocialData/Cancelado.h"
#include "SocialData/Columnas.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/FilaAuditoria.h"
#include "SocialData/FilaPub.h"
#include "SocialData/FilaSeccion.h"
#include "SocialData/Servidor.h"
#include "SocialData/Traducir.h"
#include "SocialUI/store/StoreInterno.h"

using namespace store_interno;

Store::Escrituras::Escrituras(Store& store)
    : tarjetas(
          *store.reloj_, [&store] { return store.cargasIniciadas(); }, {},
          [&store](QCoro::Task<> t) { store.lanzar(std::move(t)); }),
      secciones(
          *store.reloj_, [&store] { return store.cargasIniciadas(); }, {},
          [&store](QCoro::Task<> t) { store.lanzar(std::move(t)); }),
      auditorias(
          *store.reloj_, [&store] { return store.cargasIniciadas(); }, {},
          [&store](QCoro::Task<> t) { store.lanzar(std::move(t)); }),
      comentarios([&store] { return store.cargasIniciadas(); }),
      proyectos([&store] { return store.cargasIniciadas(); }),
      miembros([&store] { return store.cargasIniciadas(); }),
      gente([&store] { return store.cargasIniciadas(); }),
      invitaciones([&store] { return store.cargasIniciadas(); }),
      mensajes([&store] { return store.cargasIniciadas(); }) {
    // A failed save keeps the local row and shows the text; a failed deletion shows the text, and
    // for guide rows reloads so that the row shows again at once. A backend that did not answer shows
    // no text: the write waits to be tried again, and the window tells the outage.
    const auto cambio = [&store] { store.avisarEscrituras(); };
    const auto escrito = [&store] { store.escrituraHecha(); };
    const auto fallo = [&store](const std::exception& e) { store.falloAlEscribir(e); };
    const auto falloDe = [&store](const auto& fila, const std::exception& e) {
        store.falloAlEscribir(e, std::nullopt, fila.titulo);
    };
    const auto falloYRecarga = [&store](const QString&, const std::exception& e) {
        store.falloAlEscribir(e);
        if (!ErrorServidor::sinRespuesta(e)) {
            store.lanzar(store.cargar());
        }
    };
    tarjetas.ponerOyentes({.guardadoFallido =
                               [&store](const Publicacion& p, const std::exception& e) {
                                   store.falloAlEscribir(e,
                                                         QStringLiteral("No se pudo guardar «") + p.titulo +
                                                             QStringLiteral("»: ") + describir(e),
                                                         p.titulo);
                               },
                           .borradoFallido = [fallo](const QString&, const std::exception& e) { fallo(e); },
                           .cambio = cambio,
                           .escrito = escrito});
    secciones.ponerOyentes(
        {.guardadoFallido = falloDe, .borradoFallido = falloYRecarga, .cambio = cambio, .escrito = escrito});
    auditorias.ponerOyentes(
        {.guardadoFallido = falloDe, .borradoFallido = falloYRecarga, .cambio = cambio, .escrito = escrito});
    Servidor* servidor = store.fachada_;
    // Cards, guide sections and audits go after their project when it was made here and is not stored yet.
    const auto trasSuProyecto = [&store](const auto& fila) {
        return store.esperarCreadas(QStringList{fila.proyectoID});
    };
    tarjetas.ponerEscritor(ColaGuardado<Publicacion>::Escritor{
        .guardar =
            [servidor](Publicacion p, std::optional<Publicacion> anterior) {
                return servidor->guardar(std::move(p), std::move(anterior));
            },
        .borrar = [servidor](QString id) { return servidor->borrarPublicacion(std::move(id)); },
        .antes = trasSuProyecto});
    secciones.ponerEscritor(ColaGuardado<SeccionGuia>::Escritor{
        .guardar =
            [servidor](SeccionGuia s, std::optional<SeccionGuia> anterior) {
                return servidor->guardarSeccion(std::move(s), std::move(anterior));
            },
        .borrar = [servidor](QString id) { return servidor->borrarSeccion(std::move(id)); },
        .antes = trasSuProyecto});
    auditorias.ponerEscritor(ColaGuardado<Auditoria>::Escritor{
        .guardar =
            [servidor](Auditoria a, std::optional<Auditoria> anterior) {
                return servidor->guardarAuditoria(std::move(a), std::move(anterior));
            },
        .borrar = [servidor](QString id) { return servidor->borrarAuditoria(std::move(id)); },
        .antes = trasSuProyecto});
}

namespace {
// Waits for each in turn (each gives false once `fin` is cancelled); true when the store is still there in
// the session it was in (a gone store ends it false, through `hastaElFin`).
QCoro::Task<bool> esperarTodas(QList<Promesa<bool>> faltan, Cancelacion fin, QPointer<QObject> store,
                               const quint64* sesiones, quint64 sesion) {
    for (const auto& promesa : faltan) {
        co_await tras(store, esperarPromesa(promesa, fin));
    }
    co_return *sesiones == sesion;
}
} // namespace

std::optional<QCoro::Task<bool>> Store::esperarCreadas(const QStringList& necesita) {
    QList<Promesa<bool>> faltan;
    for (const auto& id : necesita) {
        if (const auto p = escrituras_->creandose.find(id); p != escrituras_->creandose.end()) {
            const Promesa<bool> promesa;
            p->push_back(promesa);
            faltan.append(promesa);
        } else if (auto tarjeta = escrituras_->tarjetas.creacion(id)) {
            faltan.append(*tarjeta);
        } else if (auto auditoria = escrituras_->auditorias.creacion(id)) {
            faltan.append(*auditoria);
        }
    }
    if (faltan.isEmpty()) {
        return std::nullopt;
    }
    return hastaElFin(esperarTodas(std::move(faltan), fin_, QPointer<QObject>(this), &escrituras_->sesiones,
                                   escrituras_->sesiones),
                      false);
}

bool Store::Escrituras::ocupada() const {
    return tarjetas.ocupada() || secciones.ocupada() || auditorias.ocupada();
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

bool Store::Escrituras::esperanRespuesta() const {
    return sueltasEnEspera > 0 || tarjetas.esperanRespuesta() || secciones.esperanRespuesta() ||
           auditorias.esperanRespuesta();
}

bool Store::hayEscrituras() const {
    return escrituras_->hayEscrituras() || escrituras_->sueltas > 0;
}

bool Store::sinConexion() const {
    return escrituras_ && (escrituras_->sinConexion || escrituras_->esperanRespuesta());
}

void Store::marcarConexion(std::optional<bool> caida) {
    if (!escrituras_) {
        return;
    }
    if (caida) {
        escrituras_->sinConexion = *caida;
    }
    if (sinConexion() != sinConexionMostrada_) {
        sinConexionMostrada_ = !sinConexionMostrada_;
        emit sinConexionCambiada();
    }
}

namespace {
// The titles in «», then a count of the changes without one.
QStringList nombrarCambios(const QStringList& titulos, int otros) {
    QStringList nombres;
    for (const auto& titulo : titulos) {
        nombres.append(QStringLiteral("«") + titulo + QStringLiteral("»"));
    }
    if (otros == 1) {
        nombres.append(QStringLiteral("otro cambio"));
    } else if (otros > 1) {
        nombres.append(QStringLiteral("otros %1 cambios").arg(otros));
    }
    return nombres;
}
} // namespace

void Store::falloAlEscribir(const std::exception& e, const std::optional<QString>& texto,
                            const std::optional<QString>& titulo) {
    if (dynamic_cast<const SesionTerminada*>(&e)) {
        // One text names every change the ended session could not save, however many writes it took.
        auto& e2 = *escrituras_;
        if (error_ != e2.textoPerdidas) {
            e2.perdidas.clear();
            e2.otrasPerdidas = 0;
        }
        if (titulo) {
            e2.perdidas.append(*titulo);
        } else {
            ++e2.otrasPerdidas;
        }
        e2.textoPerdidas = QStringLiteral("Tu sesión terminó y no se guardaron estos cambios: %1. Vuelve a "
                                          "iniciar sesión.")
                               .arg(nombrarCambios(e2.perdidas, e2.otrasPerdidas).join(QStringLiteral(", ")));
        setError(e2.textoPerdidas);
        return;
    }
    // Not a refusal: the write waits for the backend, and an alert would take the keyboard from whoever
    // is typing.
    if (ErrorServidor::sinRespuesta(e)) {
        marcarConexion(true);
        return;
    }
    if (texto) {
        setError(*texto);
    } else {
        fallo(e);
    }
}

void Store::escrituraHecha() {
    marcarConexion(false);
}

void Store::avisarEscrituras() {
    marcarConexion();
    emit guardadosCambiados();
    for (const auto& promesa : std::exchange(escrituras_->alCambiar, {})) {
        promesa.dar(true);
    }
}

QCoro::Task<> Store::esperarEscrituras(Cancelacion corte) {
    Promesa<bool> promesa;
    escrituras_->alCambiar.push_back(promesa);
    QObject contexto;
    darAlCancelar(corte, &contexto, promesa, false);
    co_await promesa;
}

void Store::reintentarYa() {
    escrituras_->despertar.cancelar();
    escrituras_->despertar = Cancelacion();
    escrituras_->reintentarYa();
}

QStringList Store::sinGuardar() const {
    QStringList titulos;
    for (const auto& p : escrituras_->tarjetas.filasPendientes()) {
        titulos.append(p.titulo);
    }
    for (const auto& s : escrituras_->secciones.filasPendientes()) {
        titulos.append(s.titulo);
    }
    for (const auto& a : escrituras_->auditorias.filasPendientes()) {
        titulos.append(a.titulo);
    }
    // Deletions and single writes are told by their number.
    const int otros = static_cast<int>(escrituras_->pendientes().size()) - static_cast<int>(titulos.size()) +
                      escrituras_->sueltas;
    return nombrarCambios(titulos, otros);
}

void Store::enviar(const Escritura& escritura, bool recargarSiFalla) {
    lanzar(escribir(escritura(*fachada_), recargarSiFalla));
}

void Store::lanzar(QCoro::Task<> tarea) {
    std::erase_if(tareas_, [](const QCoro::Task<>& t) { return t.isReady(); });
    auto hastaQueSeVaya = hastaElFin(std::move(tarea));
    if (!hastaQueSeVaya.isReady()) {
        tareas_.push_back(std::move(hastaQueSeVaya));
    }
}

QCoro::Task<bool> Store::intentar(QCoro::Task<> escritura) {
    try {
        co_await vivo(std::move(escritura));
        co_return true;
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        fallo(e);
    }
    co_return false;
}

QCoro::Task<> Store::escribir(QCoro::Task<> escritura, bool recargarSiFalla) {
    const bool hecho = co_await vivo(intentar(std::move(escritura)));
    if (!hecho && recargarSiFalla) {
        co_await vivo(cargar());
    }
}

QCoro::Task<bool> Store::vaciarEscrituras(Cancelacion corte) {
    reintentarYa();
    while (true) {
        co_await vivo(escrituras_->vaciar(corte));
        // The single writes: until none is under way (those waiting to be tried again have just been
        // tried).
        while (escrituras_->sueltas > escrituras_->sueltasEnEspera && !corte.cancelada()) {
            co_await vivo(esperarEscrituras(corte));
        }
        // A row that waited for one of them (a card for its new project) may be under way now.
        if (corte.cancelada() || !escrituras_->ocupada()) {
            break;
        }
    }
    co_return !escrituras_->hayEscrituras() && escrituras_->sueltas == 0;
}

QCoro::Task<bool> Store::enviarPendientes(std::chrono::milliseconds limite) {
    return hastaElFin(enviarPendientesTarea(limite), false);
}

QCoro::Task<bool> Store::enviarPendientesTarea(std::chrono::milliseconds limite) {
    Cancelacion corte;
    corte.seguir(fin_);
    // The time limit's wait ends with the flush, or with the store.
    Cancelacion finDelPlazo;
    finDelPlazo.seguir(fin_);
    auto plazo = [](Reloj* reloj, std::chrono::milliseconds limite, Cancelacion fin,
                    Cancelacion corte) -> QCoro::Task<> {
        if (co_await reloj->esperar(limite, fin)) {
            corte.cancelar();
        }
    };
    lanzar(plazo(reloj_, limite, finDelPlazo, corte));
    const bool hecho = co_await vivo(vaciarEscrituras(corte));
    finDelPlazo.cancelar();
    co_return hecho;
}

namespace {
// "tabla id (columnas)" for each row of the pipeline whose save is unfinished and changes something, and
// "tabla id (borrado)" for each unfinished deletion.
template <typename Fila, typename Cuerpo>
void anotarPendientes(QStringList& lineas, const char* tabla, const ColaGuardado<Fila>& cola, Cuerpo cuerpo) {
    const QString nombre = QString::fromLatin1(tabla);
    for (const auto& c : cola.cambiosPendientes()) {
        QString columnas = QStringLiteral("fila nueva");
        if (c.base) {
            columnas =
                Columnas::cambiadas(cuerpo(c.version), cuerpo(*c.base)).keys().join(QStringLiteral(", "));
        }
        if (!columnas.isEmpty()) {
            lineas.append(nombre + u' ' + c.version.id + QStringLiteral(" (") + columnas + u')');
        }
    }
    for (const auto& clave : cola.borradosPendientes()) {
        lineas.append(nombre + u' ' + clave + QStringLiteral(" (borrado)"));
    }
}
} // namespace

QStringList Store::cambiosSinEnviar() const {
    const auto& e = *escrituras_;
    QStringList lineas;
    anotarPendientes(lineas, "publicaciones", e.tarjetas,
                     [](const Publicacion& p) { return FilaPub(p).aJson(); });
    anotarPendientes(lineas, "guia_secciones", e.secciones, &FilaSeccion::cuerpo);
    anotarPendientes(lineas, "auditorias", e.auditorias, &FilaAuditoria::cuerpo);
    // The single writes, by the row each waits on.
    const std::pair<const void*, const char*> tablas[] = {
        {&e.comentarios, "publicacion_comentarios"}, {&e.proyectos, "proyectos"},
        {&e.miembros, "proyecto_miembros"},          {&e.gente, "perfiles"},
        {&e.invitaciones, "invitaciones"},           {&e.mensajes, "ideas_mensajes"},
    };
    int nombradas = 0;
    for (auto it = e.cadenas.begin(); it != e.cadenas.end(); ++it) {
        const QString resguardo = it.key().section(u'/', 0, 0);
        const QString clave = it.key().section(u'/', 1);
        for (const auto& [donde, tabla] : tablas) {
            if (resguardo == QString::number(reinterpret_cast<quintptr>(donde))) {
                lineas.append(QString::fromLatin1(tabla) + u' ' + clave);
                ++nombradas;
            }
        }
    }
    if (e.sueltas > nombradas) {
        lineas.append(QStringLiteral("%1 cambios más").arg(e.sueltas - nombradas));
    }
    return lineas;
}

void Store::registrarSinGuardar() const {
    // Which rows and columns, never their values: titles and texts are the person's content.
    for (const QString& linea : cambiosSinEnviar()) {
        qWarning("Cambio sin enviar: %s", qUtf8Printable(linea));
    }
}
