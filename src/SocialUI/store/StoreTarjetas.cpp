// Cards: placement and ordering, edits, the per-card save pipeline, comments and the model's review.

#include "SocialUI/store/StoreTarjetas.h"

#include "SocialCore/Fecha.h"
#include "SocialCore/FormatoPub.h"
#include "SocialCore/Identificador.h"
#include "SocialData/Cancelado.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/StoreEscrituras.h"
#include "SocialUI/store/StoreInterno.h"
#include "SocialUI/store/Vida.h"

#include <limits>

using namespace store_interno;

namespace {
// The highest `orden` in the list, or nothing when no card has one. Callers add 1 to it with 0 as
// the fallback, so the first ordered card of a column gets 1.
std::optional<double> mayorOrden(const QList<Publicacion>& tarjetas) {
    std::optional<double> mayor;
    for (const auto& p : tarjetas) {
        if (p.orden && (!mayor || *p.orden > *mayor)) {
            mayor = p.orden;
        }
    }
    return mayor;
}
} // namespace

// The pointer goes into `datos_.publicaciones` itself, so it holds only until that list changes.
// Look the card up again after anything that may add, remove or suspend.
Publicacion* Store::buscarPublicacion(const QString& id) {
    auto it = buscar(datos_.publicaciones, conId<Publicacion>(id));
    return it == datos_.publicaciones.end() ? nullptr : &*it;
}

// ---- Placement and ordering
// -----------------------------------------------------------------------------------

QList<Publicacion> Store::publicacionesDelProyecto() const {
    QList<Publicacion> lista;
    if (!proyectoID_) {
        return lista;
    }
    for (const auto& p : datos_.publicaciones) {
        if (p.proyectoID == *proyectoID_) {
            lista.append(p);
        }
    }
    return lista;
}

// Ordered cards come first, by `orden`; equal ones and the unordered are sorted by release date,
// then by creation. For example, cards with `orden` 2, no `orden` but a date, `orden` 1, and
// neither come out as 1, 2, the dated one, the undated one.
QList<Publicacion> Store::ordenadas(QList<Publicacion> publicaciones) {
    struct Clave {
        bool conOrden;
        double orden;
        qint64 salida;
        qint64 creada;
        qsizetype indice;
    };
    // Keys first: comparing QDateTime values inside the sort costs far more than comparing numbers.
    std::vector<Clave> claves;
    claves.reserve(publicaciones.size());
    for (qsizetype i = 0; i < publicaciones.size(); ++i) {
        const auto& p = publicaciones[i];
        // A card without a release date gets the largest number, which puts it after the dated
        // ones. The 0 for a missing `orden` is never compared, because `conOrden` is checked
        // first.
        claves.push_back(
            {p.orden.has_value(), p.orden.value_or(0),
             p.fechaSalida ? p.fechaSalida->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max(),
             p.creada.toMSecsSinceEpoch(), i});
    }
    // Stable, so cards with equal keys keep the order they had in the list.
    std::stable_sort(claves.begin(), claves.end(), [](const Clave& a, const Clave& b) {
        if (a.conOrden != b.conOrden) {
            return a.conOrden;
        }
        if (a.conOrden && a.orden != b.orden) {
            return a.orden < b.orden;
        }
        if (a.salida != b.salida) {
            return a.salida < b.salida;
        }
        return a.creada < b.creada;
    });
    QList<Publicacion> resultado;
    resultado.reserve(publicaciones.size());
    for (const auto& c : claves) {
        // Reading through a const view keeps operator[] from detaching a list that is still
        // shared.
        resultado.append(std::as_const(publicaciones)[c.indice]);
    }
    return resultado;
}

// Only prepares a draft and hands it to setNueva(); the card joins `datos_` and is written in
// crear().
void Store::nuevaPublicacion(EstadoPub estado, const std::optional<QDateTime>& fecha) {
    if (!proyectoID_) {
        return;
    }
    auto proyecto = buscar(datos_.proyectos, conId<Proyecto>(*proyectoID_));
    if (proyecto == datos_.proyectos.end()) {
        return;
    }
    Publicacion p{.id = Identificador::nuevo(), .proyectoID = proyecto->id, .titulo = QString()};
    p.creada = reloj_->ahora();
    p.estado = estado;
    p.fechaSalida = fecha;
    p.autorID = yo_;
    // After the release date is set, because conValores() works out `entrega` from it.
    conValores(p);
    setNueva(p);
}

void Store::crearTarjeta(const IdeaPropuesta& idea) {
    if (!proyectoID_) {
        return;
    }
    auto proyecto = buscar(datos_.proyectos, conId<Proyecto>(*proyectoID_));
    if (proyecto == datos_.proyectos.end()) {
        return;
    }
    Publicacion p{.id = Identificador::nuevo(), .proyectoID = proyecto->id, .titulo = idea.titulo};
    p.creada = reloj_->ahora();
    // The idea carries its format as text; one that is not recognised becomes a carousel.
    p.formato = desdeValor<FormatoPub>(idea.formato).value_or(FormatoPub::carrusel);
    p.pilar = idea.pilar;
    p.pedido = idea.pedido;
    p.primerasLineas = idea.primeras_lineas;
    p.autorID = yo_;
    conValores(p);
    setNueva(p);
}

// Fills a draft from its project's defaults, and leaves it as it is when the project is not in the
// store. A default person counts only while a member of the project: otherwise the responsible one
// is the current user and there is no reviewer.
void Store::conValores(Publicacion& p) const {
    auto proyecto = buscar(datos_.proyectos, conId<Proyecto>(p.proyectoID));
    if (proyecto == datos_.proyectos.end()) {
        return;
    }
    const auto esMiembro = [&](const std::optional<QString>& perfil) {
        return perfil &&
               std::any_of(datos_.miembros.begin(), datos_.miembros.end(), [&](const MiembroProyecto& m) {
                   return m.proyectoID == proyecto->id && m.perfilID == *perfil;
               });
    };
    p.responsableID = esMiembro(proyecto->responsableDefault) ? proyecto->responsableDefault : yo_;
    p.revisorID = esMiembro(proyecto->revisorDefault) ? proyecto->revisorDefault : std::nullopt;
    // Default networks the project no longer has are dropped. With project networks A and B,
    // defaults B and C give B; defaults with C alone give A, the project's first. The list stays
    // empty only when the project has none.
    QList<Red> redes;
    for (Red r : proyecto->redesDefault) {
        if (proyecto->redes.contains(r)) {
            redes.append(r);
        }
    }
    if (redes.isEmpty() && !proyecto->redes.isEmpty()) {
        redes.append(proyecto->redes.first());
    }
    p.redes = redes;
    // A delivery date already on the card wins over the project's rule.
    if (!p.entrega) {
        p.entrega = proyecto->entrega(p.fechaSalida);
    }
}

void Store::crear(Publicacion p) {
    if (!p.entrega) {
        auto proyecto = buscar(datos_.proyectos, conId<Proyecto>(p.proyectoID));
        if (proyecto != datos_.proyectos.end()) {
            p.entrega = proyecto->entrega(p.fechaSalida);
        }
    }
    // The card goes after the ordered cards of its own project and state: with `orden` 1 and 2.5
    // there, it gets 3.5. Cards without `orden` still sort after it.
    QList<Publicacion> columna;
    for (const auto& q : datos_.publicaciones) {
        if (q.proyectoID == p.proyectoID && q.estado == p.estado) {
            columna.append(q);
        }
    }
    p.orden = mayorOrden(columna).value_or(0) + 1;
    cambiarDatos([&p](DatosSocial& d) { d.publicaciones.append(p); }, CambioDatos::deTarjeta(p.id));
    setSeleccion(p.id);
    // New: written whole.
    escrituras_->tarjetas.ya(p, std::nullopt);
}

// Puts the card in the column `estado`, before the card `antesDe` if given. It takes a number
// between its new neighbours, so no other card has to be renumbered or written.
void Store::mover(const QString& id, EstadoPub estado, const std::optional<QString>& antesDe) {
    const Publicacion* actual = buscarPublicacion(id);
    if (!actual) {
        return;
    }
    Publicacion p = *actual;
    // The column of the card's own project, whatever project is open.
    QList<Publicacion> columna;
    for (const auto& q : datos_.publicaciones) {
        // The moving card is left out, so it is neither its own neighbour nor counted as the last
        // one when it moves within its column.
        if (q.proyectoID == p.proyectoID && q.estado == estado && q.id != id) {
            columna.append(q);
        }
    }
    columna = ordenadas(std::move(columna));
    // -1 stands for no target, and also for a target that is not in this column, such as the
    // moving card itself.
    qsizetype k = -1;
    if (antesDe) {
        auto it = buscar(columna, conId<Publicacion>(*antesDe));
        k = it == columna.end() ? -1 : it - columna.begin();
    }
    double orden;
    if (k >= 0 && columna[k].orden) {
        const double siguiente = *columna[k].orden;
        // Cards with an `orden` come first, so the one before an ordered card has one too.
        const double anterior = k == 0 ? siguiente - 1 : columna[k - 1].orden.value_or(siguiente - 1);
        // Halfway between both neighbours: between 1 and 2 it gives 1.5. Before a first card with
        // 1, the neighbour is taken as 0 and the result is 0.5.
        orden = (anterior + siguiente) * 0.5;
    } else {
        // At the end, or before a card without `orden`: right after the last ordered card, which is where the
        // unordered ones begin.
        orden = mayorOrden(columna).value_or(0) + 1;
    }
    p.orden = orden;
    p.estado = estado;
    // exchange() stores the new card and returns the replaced one, since ya() takes both versions.
    const Publicacion anterior = std::exchange(*buscarPublicacion(id), p);
    emitirDatos(CambioDatos::deTarjeta(id));
    escrituras_->tarjetas.ya(p, anterior);
}

// Changes the release day and keeps the hour and minute: a card set for the 3rd at 09:30 and moved
// to the 5th goes out on the 5th at 09:30. A card without a date gets 18:00, and no day clears the
// date.
void Store::programar(const QString& id, const std::optional<QDate>& dia) {
    const Publicacion* actual = buscarPublicacion(id);
    if (!actual) {
        return;
    }
    Publicacion p = *actual;
    const auto antes = p.fechaSalida;
    if (!dia) {
        p.fechaSalida = std::nullopt;
    } else {
        const QTime hora =
            antes ? QTime(antes->toLocalTime().time().hour(), antes->toLocalTime().time().minute())
                  : QTime(18, 0);
        const QDateTime salida = Fecha::enHoraLocal(*dia, hora);
        // A day and time that make no valid date leave the card without one.
        p.fechaSalida = salida.isValid() ? std::optional(salida) : std::nullopt;
    }
    // Needs the new date already in the card and the old one beside it, as it compares the two.
    seguirEntrega(p, antes);
    const Publicacion anterior = std::exchange(*buscarPublicacion(id), p);
    emitirDatos(CambioDatos::deTarjeta(id));
    escrituras_->tarjetas.ya(p, anterior);
}

void Store::borrar(const QString& id) {
    cambiarDatos([&id](DatosSocial& d) { d.publicaciones.removeIf(conId<Publicacion>(id)); },
                 CambioDatos::deTarjeta(id));
    // The selection holds an id, so it is cleared when its card goes; another card's selection
    // stays.
    if (seleccion_ == id) {
        setSeleccion(std::nullopt);
    }
    // A deletion cancels the card's waiting save and goes after a write in flight, so the card never comes
    // back.
    escrituras_->tarjetas.borrar(id);
}

std::optional<Gente> Store::persona(const std::optional<QString>& id) const {
    if (!id) {
        return std::nullopt;
    }
    auto it = buscar(datos_.gente, conId<Gente>(*id));
    return it == datos_.gente.end() ? std::nullopt : std::optional(*it);
}

namespace {
// The one rule for what counts as an open change; each place that counts them uses it, so a
// thread's total agrees however it was reached.
bool cambioAbierto(const Comentario& c) {
    return c.tipo == Comentario::Tipo::cambio && !c.resuelto;
}
} // namespace

// Only marks the index stale. The old threads stay in memory until hilos() next clears and refills
// them.
void Store::olvidarHilos() {
    tarjetas_->alDia = false;
}

// Const for its callers, yet it rebuilds the index behind `tarjetas_` when stale. One pass over
// the comments keeps each thread in list order, and later calls cost nothing until olvidarHilos().
const QHash<QString, Store::Hilo>& Store::hilos() const {
    if (!tarjetas_->alDia) {
        tarjetas_->hilos.clear();
        for (const auto& c : datos_.comentarios) {
            Hilo& h = tarjetas_->hilos[c.publicacionID];
            h.comentarios.append(c);
            h.cambiosAbiertos += cambioAbierto(c) ? 1 : 0;
        }
        tarjetas_->alDia = true;
    }
    return tarjetas_->hilos;
}

// Rebuilds just the given cards' threads from `datos_.comentarios`. With a stale index there is
// nothing to do, as hilos() will rebuild it whole.
void Store::rehacerHilos(const QSet<QString>& tarjetas) {
    if (!tarjetas_->alDia) {
        return;
    }
    // Removed first, or the pass below would add the same comments twice. A card with no comments
    // left ends without an entry, which reads as an empty thread.
    for (const auto& t : tarjetas) {
        tarjetas_->hilos.remove(t);
    }
    for (const auto& c : datos_.comentarios) {
        if (tarjetas.contains(c.publicacionID)) {
            Hilo& h = tarjetas_->hilos[c.publicacionID];
            h.comentarios.append(c);
            h.cambiosAbiertos += cambioAbierto(c) ? 1 : 0;
        }
    }
}

QList<Comentario> Store::comentarios(const QString& publicacion) const {
    const auto& h = hilos();
    // constFind() adds no entry for a card without comments, as operator[] would.
    const auto it = h.constFind(publicacion);
    return it == h.cend() ? QList<Comentario>() : it->comentarios;
}

int Store::cambiosAbiertos(const QString& publicacion) const {
    const auto& h = hilos();
    const auto it = h.constFind(publicacion);
    return it == h.cend() ? 0 : it->cambiosAbiertos;
}

// ---- Edits and the save pipeline
// ------------------------------------------------------------------------------

void Store::editar(Publicacion p) {
    // An edit to a card no longer in the store is dropped, so a late one does not bring it back.
    Publicacion* actual = buscarPublicacion(p.id);
    if (!actual) {
        return;
    }
    seguirEntrega(p, actual->fechaSalida);
    const Publicacion anterior = std::exchange(*actual, p);
    emitirDatos(CambioDatos::deTarjeta(p.id));
    // Edits wait `esperaGuardado` before they are written, while mover() and programar() write
    // through ya().
    escrituras_->tarjetas.programar(p, anterior, esperaGuardado);
}

// Moves the delivery date along with the release date while it still sits on the rule's day. Under
// a rule of two days before, release on the 10th and delivery on the 8th become the 15th and the
// 13th; a delivery set by hand to the 7th stays there.
void Store::seguirEntrega(Publicacion& p, const std::optional<QDateTime>& antes) const {
    if (p.fechaSalida == antes) {
        return;
    }
    auto proyecto = buscar(datos_.proyectos, conId<Proyecto>(p.proyectoID));
    if (proyecto == datos_.proyectos.end() || !proyecto->diasEntrega) {
        return;
    }
    // A card without a delivery date gets one from the new release date, with no old day to
    // compare.
    if (!p.entrega) {
        p.entrega = proyecto->entrega(p.fechaSalida);
        return;
    }
    // The day the rule gave for the old release date. Only local days are compared, so a different
    // hour on that day still follows the rule.
    const auto regla = proyecto->entrega(antes);
    // A delivery date off the rule's day was set by hand and stays.
    if (regla && p.entrega->toLocalTime().date() == regla->toLocalTime().date()) {
        p.entrega = proyecto->entrega(p.fechaSalida);
    }
}

bool Store::guardando(const QString& publicacion) const {
    return escrituras_->tarjetas.guardando(publicacion);
}

// ---- Comments and review
// ---------------------------------------------------------------------------------------

void Store::comentar(const QString& texto, Comentario::Tipo tipo, const QString& publicacion) {
    const Comentario c{.id = Identificador::nuevo(),
                       .publicacionID = publicacion,
                       .autorID = yo_,
                       .texto = texto,
                       .tipo = tipo,
                       .resuelto = false,
                       .creado = reloj_->ahora()};
    datos_.comentarios.append(c);
    // The comment goes to the end of both lists, which keeps their order equal. A stale index is
    // left alone: the next hilos() picks the comment up from `datos_`.
    if (tarjetas_->alDia) {
        Hilo& h = tarjetas_->hilos[publicacion];
        h.comentarios.append(c);
        h.cambiosAbiertos += cambioAbierto(c) ? 1 : 0;
    }
    emitirDatos(CambioDatos::deHilo(publicacion));
    // After its card's first write when the card is new; dropped when the card goes first.
    enviar<Comentario>(Suelta{.clave = c.id,
                              .nombre = QStringLiteral("el comentario ") + entreComillas(texto),
                              .necesita = {publicacion}},
                       [c](Servidor& s) { return s.comentar(c); });
}

void Store::resolver(const Comentario& comentario) {
    auto it = buscar(datos_.comentarios, conId<Comentario>(comentario.id));
    if (it == datos_.comentarios.end()) {
        return;
    }
    // Flips the stored comment's value, not the one in the argument, which may be an older copy.
    const bool resuelto = !it->resuelto;
    it->resuelto = resuelto;
    if (tarjetas_->alDia) {
        // The card's thread keeps the list's order, so the first entry with the id there is this one.
        const auto h = tarjetas_->hilos.find(it->publicacionID);
        if (h != tarjetas_->hilos.end()) {
            auto enHilo = buscar(h->comentarios, conId<Comentario>(it->id));
            if (enHilo != h->comentarios.end()) {
                enHilo->resuelto = resuelto;
                h->cambiosAbiertos = static_cast<int>(
                    std::count_if(h->comentarios.cbegin(), h->comentarios.cend(), cambioAbierto));
            }
        }
    }
    emitirDatos(CambioDatos::deHilo(it->publicacionID));
    // The request carries the value reached here, captured now, so a later toggle does not alter
    // what this one sends.
    enviar<Comentario>(
        Suelta{.clave = comentario.id,
               .nombre = QStringLiteral("el comentario ") + entreComillas(it->texto),
               .necesita = {it->publicacionID},
               .recargarSiFalla = true},
        [id = comentario.id, resuelto](Servidor& s) { return s.resolverComentario(id, resuelto); });
}

void Store::borrarComentario(const Comentario& comentario) {
    // A copy: the comment given may be the very one removed here.
    const QString id = comentario.id;
    // Built before the removal, while the argument's text and card can still be read.
    const Suelta suelta{.clave = id,
                        .borrado = true,
                        .nombre = QStringLiteral("el comentario ") + entreComillas(comentario.texto),
                        .necesita = {comentario.publicacionID},
                        .recargarSiFalla = true};
    // The threads to refresh come from the stored comments, and have to be collected before the
    // removal. If the comment is already gone the set is empty, but the deletion is still sent.
    CambioDatos hilos;
    for (const auto& c : std::as_const(datos_.comentarios)) {
        if (c.id == id) {
            hilos.hilos.insert(c.publicacionID);
        }
    }
    cambiarDatos([&](DatosSocial& d) { d.comentarios.removeIf(conId<Comentario>(id)); }, hilos);
    enviar<Comentario>(suelta, [id](Servidor& s) { return s.borrarComentario(id); });
}

void Store::revisarConClaude(const QString& publicacion) {
    setPensando(pensando_ + QSet<QString>{publicacion});
    // The lambda captures nothing and takes the store and the id as parameters: those are copied
    // into the coroutine's frame, while captures would die with the lambda when this method
    // returns at the first suspension.
    auto revisar = [](Store* store, QString id) -> QCoro::Task<> {
        std::optional<RevisionClaude> revision;
        Servidor* servidor = store->fachada_;
        // The function reads the card from the database: the card's waiting save (and one in flight) goes
        // first, and a failed one means no review of text the backend does not have.
        const bool guardada = co_await store->vivo(store->escrituras_->tarjetas.terminar(id, store->fin_));
        if (guardada) {
            // Cancelado is caught apart so that it does not reach fallo(). After either exception
            // `revision` stays empty and the card keeps the review it had.
            try {
                revision = co_await store->vivo(servidor->revisarConClaude(id));
            } catch (const Cancelado&) {
            } catch (const std::exception& e) {
                store->fallo(e);
            }
        }
        if (revision) {
            // Looked up only now: during the waits the card may have been deleted, and then the
            // review is dropped.
            if (Publicacion* p = store->buscarPublicacion(id)) {
                p->revisionClaude = revision;
                store->emitirDatos(CambioDatos::deTarjeta(id));
            }
        }
        // Starts from the set as it is now, since reviews of other cards may have begun or ended
        // during the waits.
        QSet<QString> pensando = store->pensando_;
        pensando.remove(id);
        store->setPensando(pensando);
    };
    lanzar(revisar(this, publicacion));
}

// Copies the review's proposal into the card. An empty field means no proposal and keeps the
// card's own value, and so does an unknown format. The result goes through editar(), so it is
// saved like a typed edit.
void Store::aplicarPropuesta(const QString& publicacion) {
    const Publicacion* actual = buscarPublicacion(publicacion);
    if (!actual || !actual->revisionClaude) {
        return;
    }
    Publicacion p = *actual;
    const auto& propuesta = actual->revisionClaude->propuesta;
    const auto copiar = [](QString& campo, const QString& valor) {
        if (!valor.isEmpty()) {
            campo = valor;
        }
    };
    copiar(p.titulo, propuesta.titulo);
    if (const auto formato = desdeValor<FormatoPub>(propuesta.formato)) {
        p.formato = *formato;
    }
    copiar(p.pilar, propuesta.pilar);
    copiar(p.pedido, propuesta.pedido);
    if (!propuesta.primeras_lineas.isEmpty()) {
        p.primerasLineas = propuesta.primeras_lineas;
    }
    if (!propuesta.laminas.isEmpty()) {
        // Proposed slides replace the whole list instead of merging: a card with five slides and a
        // proposal of three ends with three.
        p.laminas.clear();
        for (const auto& texto : propuesta.laminas) {
            p.laminas.append(Lamina(texto));
        }
    }
    copiar(p.texto, propuesta.texto);
    editar(p);
}
