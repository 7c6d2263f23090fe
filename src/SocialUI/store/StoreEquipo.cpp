// Team, profile and project operations.

#include "SocialCore/Identificador.h"
#include "SocialData/Servidor.h"
#include "SocialUI/store/StoreEscrituras.h"
#include "SocialUI/store/StoreInterno.h"

using namespace store_interno;

std::optional<Gente> Store::yoMismo() const {
    return persona(yo_);
}

bool Store::administro() const {
    // A person whose profile is not loaded still administers through an admin membership.
    const auto yo = yoMismo();
    if (yo && yo->esAdmin) {
        return true;
    }
    return proyectoID_ &&
           std::any_of(datos_.miembros.begin(), datos_.miembros.end(), [this](const MiembroProyecto& m) {
               return m.proyectoID == *proyectoID_ && m.perfilID == yo_ && m.esAdmin;
           });
}

QCoro::Task<bool> Store::cambiarFoto(std::optional<QByteArray> foto) {
    return hastaElFin(cambiarFotoTarea(std::move(foto)), false);
}

QCoro::Task<bool> Store::cambiarFotoTarea(std::optional<QByteArray> foto) {
    std::optional<QString> direccion;
    QCoro::Task<> escritura;
    if (foto) {
        escritura = [](Servidor* servidor, QByteArray foto, QString perfil,
                       std::optional<QString>& direccion) -> QCoro::Task<> {
            direccion = co_await servidor->subirFoto(std::move(foto), std::move(perfil));
        }(fachada_, *foto, yo_, direccion);
    } else {
        escritura = fachada_->quitarFoto(yo_);
    }
    // The profile is guarded like every row the person writes: a load that started before the upload ended
    // (the profile's own change starts one) cannot put the old photo back.
    const QString clave = yo_;
    escrituras_->gente.empezar(clave);
    const bool hecho = co_await vivo(intentar(std::move(escritura)));
    if (hecho) {
        // Looked up after the upload: the data may have been reloaded meanwhile.
        auto it = buscar(datos_.gente, conId<Gente>(clave));
        if (it != datos_.gente.end()) {
            it->foto = direccion;
            emitirDatos(CambioDatos::completo());
        }
    }
    escrituras_->gente.terminar(clave);
    co_return hecho;
}

namespace {
// Made outside the coroutine (docs/corrutinas.md, rule 4).
Store::Escritura escrituraNombre(const QString& nombre, const QString& perfil) {
    return [nombre, perfil](Servidor& s) { return s.ponerNombre(nombre, perfil); };
}
} // namespace

QCoro::Task<bool> Store::ponerMiNombre(QString nombre) {
    return hastaElFin(ponerMiNombreTarea(std::move(nombre)), false);
}

QCoro::Task<bool> Store::ponerMiNombreTarea(QString nombre) {
    auto it = buscar(datos_.gente, conId<Gente>(yo_));
    if (it != datos_.gente.end()) {
        it->nombre = nombre;
        emitirDatos(CambioDatos::completo());
    }
    // Guarded like every row the person writes, and awaited: the profile sheet says "saved" only once the
    // backend has it, after any wait for it to answer.
    Suelta suelta{.clave = yo_, .nombre = QStringLiteral("tu nombre")};
    const bool hecho = co_await vivo(escribirFila<Gente>(std::move(suelta), escrituraNombre(nombre, yo_)));
    if (!hecho) {
        co_await vivo(cargar());
    }
    co_return hecho;
}

void Store::quitarMiembro(const QString& perfil) {
    if (!proyectoID_) {
        return;
    }
    const QString proyecto = *proyectoID_;
    cambiarDatos([&](DatosSocial& d) {
        d.miembros.removeIf(
            [&](const MiembroProyecto& m) { return m.proyectoID == proyecto && m.perfilID == perfil; });
    });
    enviar<MiembroProyecto>(
        Suelta{.clave = proyecto + QLatin1Char('/') + perfil, .borrado = true, .necesita = {proyecto}},
        [perfil, proyecto](Servidor& s) { return s.quitarMiembro(perfil, proyecto); });
}

void Store::cancelarInvitacion(const QString& invitacion) {
    cambiarDatos([&](DatosSocial& d) { d.invitaciones.removeIf(conId<Invitacion>(invitacion)); });
    enviar<Invitacion>(Suelta{.clave = invitacion, .borrado = true, .recargarSiFalla = true},
                       [invitacion](Servidor& s) { return s.cancelarInvitacion(invitacion); });
}

QCoro::Task<bool> Store::invitar(QString correo, bool admin) {
    return hastaElFin(invitarTarea(std::move(correo), admin), false);
}

QCoro::Task<bool> Store::invitarTarea(QString correo, bool admin) {
    if (!proyectoID_) {
        co_return false;
    }
    const QString proyecto = *proyectoID_;
    // A project made here goes to the backend before anyone is invited to it; one it did not store has
    // nobody to invite to.
    if (auto espera = esperarCreadas(QStringList{proyecto})) {
        const bool creado = co_await vivo(std::move(*espera));
        if (!creado) {
            co_return false;
        }
    }
    const bool hecho = co_await vivo(intentar(fachada_->invitar(correo, proyecto, admin)));
    if (!hecho) {
        co_return false;
    }
    // The invitation shows only through a reload: the listeners do not follow invitations.
    co_await vivo(cargar());
    co_return true;
}

void Store::crearProyecto(const QString& nombre, const QString& simbolo, ColorProyecto color) {
    double orden = 1;
    if (!datos_.proyectos.isEmpty()) {
        orden = std::max_element(datos_.proyectos.begin(), datos_.proyectos.end(),
                                 [](const Proyecto& a, const Proyecto& b) { return a.orden < b.orden; })
                    ->orden +
                1;
    }
    const Proyecto proyecto{.id = Identificador::nuevo(),
                            .nombre = nombre,
                            .simbolo = simbolo,
                            .color = color,
                            .orden = orden,
                            .archivado = false};
    const MiembroProyecto yoAdmin{.proyectoID = proyecto.id, .perfilID = yo_, .esAdmin = true};
    cambiarDatos([&](DatosSocial& d) {
        d.proyectos.append(proyecto);
        d.miembros.append(yoAdmin);
    });
    setProyectoID(proyecto.id);
    setSeleccion(std::nullopt);
    recordarProyecto(proyecto.id);
    setFase(Fase::lista);
    // The project and its membership are guarded until the write ended; the reload after it, on failure too,
    // shows what the backend has, so a project it refused does not linger.
    const QString miembro = claveDeFila(yoAdmin);
    escrituras_->miembros.empezar(miembro);
    // What is made in it meanwhile (cards, sections, audits, comments) is written after it.
    escrituras_->creandose.insert(proyecto.id, {});
    auto guardar = [](Store* store, QCoro::Task<bool> escritura, QString miembro) -> QCoro::Task<> {
        co_await store->vivo(std::move(escritura));
        store->escrituras_->miembros.terminar(miembro);
        co_await store->vivo(store->cargar());
    };
    lanzar(guardar(
        this,
        escribirFila<Proyecto>(Suelta{.clave = proyecto.id, .nombre = entreComillas(proyecto.nombre)},
                               [proyecto](Servidor& s) { return s.guardarProyecto(proyecto, std::nullopt); }),
        miembro));
}

void Store::guardarProyecto(const Proyecto& proyecto) {
    auto it = buscar(datos_.proyectos, conId<Proyecto>(proyecto.id));
    if (it == datos_.proyectos.end()) {
        return;
    }
    const Proyecto anterior = std::exchange(*it, proyecto);
    emitirDatos(CambioDatos::completo());
    enviar<Proyecto>(
        Suelta{.clave = proyecto.id, .nombre = entreComillas(proyecto.nombre), .recargarSiFalla = true},
        [proyecto, anterior](Servidor& s) { return s.guardarProyecto(proyecto, anterior); });
}
