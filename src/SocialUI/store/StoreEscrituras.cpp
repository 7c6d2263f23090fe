// The write path: the save pipelines, the guarded single writes, their failures and the flush.

#include "SocialUI/store/StoreEscrituras.h"

#include "SocialData/Cancelado.h"
#include "SocialData/Columnas.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/FilaBorrada.h"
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
    const auto falloDe = [&store](const QString& tabla) {
        return [&store, tabla](const auto& fila, const std::exception& e) {
            if (dynamic_cast<const FilaBorrada*>(&e)) {
                store.filaBorradaFuera(tabla, fila.id, Store::entreComillas(fila.titulo));
                return;
            }
            store.falloAlEscribir(e, std::nullopt, Store::entreComillas(fila.titulo));
        };
    };
    const auto falloYRecarga = [&store](const QString&, const std::exception& e) {
        store.falloAlEscribir(e);
        if (!ErrorServidor::sinRespuesta(e)) {
            store.lanzar(store.cargar());
        }
    };
    tarjetas.ponerOyentes({.guardadoFallido =
                               [&store](const Publicacion& p, const std::exception& e) {
                                   if (dynamic_cast<const FilaBorrada*>(&e)) {
                                       store.filaBorradaFuera(nombreDe<Publicacion>(), p.id,
                                                              Store::entreComillas(p.titulo));
                                       return;
                                   }
                                   store.falloAlEscribir(e,
                                                         QStringLiteral("No se pudo guardar «") + p.titulo +
                                                             QStringLiteral("»: ") + describir(e),
                                                         Store::entreComillas(p.titulo));
                               },
                           .borradoFallido = [fallo](const QString&, const std::exception& e) { fallo(e); },
                           .cambio = cambio,
                           .escrito = escrito});
    secciones.ponerOyentes({.guardadoFallido = falloDe(nombreDe<SeccionGuia>()),
                            .borradoFallido = falloYRecarga,
                            .cambio = cambio,
                            .escrito = escrito});
    auditorias.ponerOyentes({.guardadoFallido = falloDe(nombreDe<Auditoria>()),
                             .borradoFallido = falloYRecarga,
                             .cambio = cambio,
                             .escrito = escrito});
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
// Waits for each in turn (each gives false once `fin` is cancelled); true when every row was stored and the
// store is still there in the session it was in (a gone store ends it false, through `hastaElFin`).
QCoro::Task<bool> esperarTodas(QList<Promesa<bool>> faltan, Cancelacion fin, QPointer<QObject> store,
                               const quint64* sesiones, quint64 sesion) {
    bool todas = true;
    for (const auto& promesa : faltan) {
        const bool guardada = co_await tras(store, esperarPromesa(promesa, fin));
        todas = todas && guardada;
    }
    co_return todas&&* sesiones == sesion;
}

QCoro::Task<bool> valor(bool v) {
    co_return v;
}
} // namespace

std::optional<QCoro::Task<bool>> Store::esperarCreadas(const QStringList& necesita) {
    if (necesitaPerdida(necesita)) {
        return valor(false);
    }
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

std::optional<Store::Falta> Store::necesitaPerdida(const QStringList& necesita) const {
    const auto& e = *escrituras_;
    for (const auto& id : necesita) {
        if (e.tarjetas.borradaFuera(id) || e.auditorias.borradaFuera(id)) {
            return Falta::fuera;
        }
        if (e.tarjetas.descartada(id) || e.auditorias.descartada(id) || e.proyectosPerdidos.contains(id)) {
            return Falta::aqui;
        }
    }
    return std::nullopt;
}

void Store::perderPorFalta(const Suelta& suelta, Falta falta) {
    // Deleted or given up here: the person undid what it needed, and nothing is said.
    if (falta == Falta::fuera) {
        const bool tarjeta =
            std::any_of(suelta.necesita.begin(), suelta.necesita.end(),
                        [this](const QString& id) { return escrituras_->tarjetas.borradaFuera(id); });
        avisarBorrada(suelta.nombre.isEmpty() ? QStringLiteral("un cambio") : suelta.nombre,
                      QString::fromUtf8(tarjeta ? Tabla<Publicacion>::queEs : Tabla<Auditoria>::queEs));
    }
}

bool Store::atenderFallo(Suelta& suelta, const std::exception_ptr& error, bool& dejada) {
    try {
        std::rethrow_exception(error);
    } catch (const Cancelado&) {
        // Ended while in flight (quitting): the backend may have it all the same.
        suelta.quizaLlego = true;
        dejada = true;
        return false;
    } catch (const std::exception& e) {
        suelta.quizaLlego = suelta.quizaLlego || ErrorServidor::puedeHaberLlegado(e);
        if (ErrorServidor::sinRespuesta(e)) {
            falloAlEscribir(e);
            return true;
        }
        if (dynamic_cast<const FilaBorrada*>(&e)) {
            filaBorradaFuera(suelta.tabla, suelta.clave, suelta.nombre);
            dejada = true;
            return false;
        }
        // Refused because what it needed went meanwhile (a card deleted here while its comment was in
        // flight): as if it had gone first.
        if (const auto falta = necesitaPerdida(suelta.necesita)) {
            perderPorFalta(suelta, *falta);
            dejada = true;
            return false;
        }
        falloAlEscribir(e, std::nullopt,
                        suelta.nombre.isEmpty() ? std::nullopt : std::optional(suelta.nombre));
    }
    return false;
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
    return escrituras_->hayEscrituras() || !escrituras_->sueltas.empty();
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

QString Store::entreComillas(const QString& texto) {
    // A long text is named by its start: the alert names, it does not quote.
    constexpr qsizetype largo = 60;
    const QString corto = texto.size() > largo ? texto.left(largo - 1).trimmed() + u'…' : texto;
    return QStringLiteral("«") + corto + QStringLiteral("»");
}

namespace {
// The names as given, then a count of the changes without one.
QStringList nombrarCambios(QStringList nombres, int otros) {
    if (otros == 1) {
        nombres.append(QStringLiteral("otro cambio"));
    } else if (otros > 1) {
        nombres.append(QStringLiteral("otros %1 cambios").arg(otros));
    }
    return nombres;
}
} // namespace

void Store::falloAlEscribir(const std::exception& e, const std::optional<QString>& texto,
                            const std::optional<QString>& nombre) {
    if (dynamic_cast<const SesionTerminada*>(&e)) {
        sesionTerminada(nombre);
        return;
    }
    // A write still under way when its session ended or was closed (it then goes signed out and is refused,
    // or its reply is lost): the session's end has told what it did not save, and nothing waits for the
    // backend any more.
    if (escrituras_->sesionCerrada) {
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

void Store::avisarBorrada(const QString& cambio, const QString& fila) {
    // One alert names every change lost so while it shows.
    auto& e = *escrituras_;
    const QString frase = QStringLiteral("No se guardó %1: otra persona borró %2.").arg(cambio, fila);
    if (error_ && error_ == e.textoBorradas) {
        if (error_->split(u'\n').contains(frase)) {
            return;
        }
        e.textoBorradas = *error_ + u'\n' + frase;
    } else {
        e.textoBorradas = frase;
    }
    setError(e.textoBorradas);
}

void Store::filaBorradaFuera(const QString& tabla, const QString& clave, const QString& nombre) {
    // The row is gone: it leaves the screen now (its open inspector with it), and the person hears why.
    const QString cambio =
        QStringLiteral("tu cambio en ") + (nombre.isEmpty() ? QStringLiteral("un cambio") : nombre);
    const bool sola = TablasSolas::conNombre(tabla, [&]<typename F>() {
        const auto quitar = [&clave](auto& datos) { (datos.*Tabla<F>::lista).removeIf(conId<F>(clave)); };
        if constexpr (deLaGuia<F>()) {
            cambiarGuia(quitar);
        } else {
            cambiarDatos(quitar);
        }
        if (std::is_same_v<F, Publicacion> && seleccion_ == clave) {
            setSeleccion(std::nullopt);
        }
        avisarBorrada(cambio, QString::fromUtf8(Tabla<F>::queEs));
    });
    if (!sola) {
        avisarBorrada(cambio, QStringLiteral("lo que cambiaba"));
        lanzar(cargar());
    }
}

void Store::sesionTerminada(const std::optional<QString>& nombre) {
    auto& e = *escrituras_;
    if (!sesionAbierta_) {
        // Told already: what was still under way when it ended was named then.
        return;
    }
    // The session is over: every change not stored is named, taken off the screen with the rest of the
    // session's data, and the sign-in screens show. Nothing is sent for it any more.
    QStringList nombres = sinGuardar();
    if (nombre && !nombres.contains(*nombre)) {
        nombres.prepend(*nombre);
    }
    registrarSinGuardar();
    sesionAbierta_ = false;
    detenerEscucha();
    soltarCargas();
    ++e.sesiones;
    e.sesionCerrada = true;
    e.abandonar();
    reintentarYa();
    e.sinConexion = false;
    e.textoPerdidas = nombres.isEmpty()
                          ? QStringLiteral("Tu sesión terminó. Vuelve a iniciar sesión.")
                          : QStringLiteral("Tu sesión terminó y no se guardaron estos cambios: %1. Vuelve a "
                                           "iniciar sesión.")
                                .arg(nombres.join(QStringLiteral(", ")));
    setError(e.textoPerdidas);
    lanzar(fachada_->cerrarSesion());
    setDatos(DatosSocial{});
    setGuia(DatosGuia{});
    setSeleccion(std::nullopt);
    setProyectoID(std::nullopt);
    setFase(Fase::acceso);
    marcarConexion(false);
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
    QStringList nombres;
    for (const auto& p : escrituras_->tarjetas.filasPendientes()) {
        nombres.append(entreComillas(p.titulo));
    }
    for (const auto& s : escrituras_->secciones.filasPendientes()) {
        nombres.append(entreComillas(s.titulo));
    }
    for (const auto& a : escrituras_->auditorias.filasPendientes()) {
        nombres.append(entreComillas(a.titulo));
    }
    // Deletions are told by their number, and so are the single writes without a name.
    int otros = static_cast<int>(escrituras_->pendientes().size()) - static_cast<int>(nombres.size());
    for (const auto& suelta : escrituras_->sueltas) {
        if (suelta->nombre.isEmpty()) {
            ++otros;
        } else if (!nombres.contains(suelta->nombre)) {
            nombres.append(suelta->nombre);
        }
    }
    return nombrarCambios(nombres, otros);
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

QCoro::Task<bool> Store::vaciarEscrituras(Cancelacion corte) {
    reintentarYa();
    while (true) {
        co_await vivo(escrituras_->vaciar(corte));
        // The single writes: until none is under way (those waiting to be tried again have just been
        // tried).
        while (std::ssize(escrituras_->sueltas) > escrituras_->sueltasEnEspera && !corte.cancelada()) {
            co_await vivo(esperarEscrituras(corte));
        }
        // A row that waited for one of them (a card for its new project) may be under way now.
        if (corte.cancelada() || !escrituras_->ocupada()) {
            break;
        }
    }
    co_return !escrituras_->hayEscrituras() && escrituras_->sueltas.empty();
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
// "tabla id (columnas)": the columns that differ from `base`, "fila nueva" without one; none when nothing
// does.
template <typename Fila, typename Cuerpo>
void anotar(QStringList& lineas, const QString& tabla, const Fila& fila, const std::optional<Fila>& base,
            Cuerpo cuerpo) {
    QString columnas = QStringLiteral("fila nueva");
    if (base) {
        columnas = Columnas::cambiadas(cuerpo(fila), cuerpo(*base)).keys().join(QStringLiteral(", "));
    }
    if (!columnas.isEmpty()) {
        lineas.append(tabla + u' ' + fila.id + QStringLiteral(" (") + columnas + u')');
    }
}

// For each row of the pipeline whose save is unfinished: what was sent without an answer (over what the
// backend is known to have) and what was never sent (over what was sent, or what the backend has); and
// "tabla id (borrado)" for each unfinished deletion.
template <typename Fila> void anotarPendientes(Store::SinConfirmar& lineas, const ColaGuardado<Fila>& cola) {
    const QString nombre = nombreDe<Fila>();
    const auto cuerpo = Tabla<Fila>::cuerpo;
    for (const auto& c : cola.cambiosPendientes()) {
        if (c.enviada) {
            anotar(lineas.sinRespuesta, nombre, *c.enviada, c.base, cuerpo);
            anotar(lineas.sinEnviar, nombre, c.version, c.enviada, cuerpo);
        } else {
            anotar(lineas.sinEnviar, nombre, c.version, c.base, cuerpo);
        }
    }
    for (const auto& [clave, enviado] : cola.borradosPendientes()) {
        (enviado ? lineas.sinRespuesta : lineas.sinEnviar)
            .append(nombre + u' ' + clave + QStringLiteral(" (borrado)"));
    }
}
} // namespace

Store::SinConfirmar Store::cambiosSinConfirmar() const {
    const auto& e = *escrituras_;
    SinConfirmar lineas;
    anotarPendientes(lineas, e.tarjetas);
    anotarPendientes(lineas, e.secciones);
    anotarPendientes(lineas, e.auditorias);
    // The single writes, each by the row it writes.
    for (const auto& suelta : e.sueltas) {
        const QString linea = suelta->tabla + u' ' + suelta->clave +
                              (suelta->borrado ? QStringLiteral(" (borrado)") : QString());
        (suelta->enVuelo || suelta->quizaLlego ? lineas.sinRespuesta : lineas.sinEnviar).append(linea);
    }
    return lineas;
}

QStringList Store::cambiosSinEnviar() const {
    return cambiosSinConfirmar().sinEnviar;
}

void Store::registrarSinGuardar() const {
    // Which rows and columns, never their values: titles and texts are the person's content. A change sent
    // without an answer may still land: it is told apart from one that never left.
    const SinConfirmar lineas = cambiosSinConfirmar();
    for (const QString& linea : lineas.sinRespuesta) {
        qWarning("Cambio enviado sin respuesta (puede haberse guardado): %s", qUtf8Printable(linea));
    }
    for (const QString& linea : lineas.sinEnviar) {
        qWarning("Cambio sin enviar: %s", qUtf8Printable(linea));
    }
}
