// Two people's stores on one project of the real backend, each writing at random while it hears the other's
// changes: at the end each store holds what a full load of that moment reads, row for row and field for
// field, with the gateway up throughout and with the gateway restarted in the middle.

#include "GatewayPropio.h"
#include "SocialCore/Identificador.h"
#include "StoreReal.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {

// A card as a comparison sees it: the ids of its slides, links, files and to-dos are made fresh at every
// read.
Publicacion sinSubIds(Publicacion p) {
    // The card came in by value, so clearing ids here never touches what the store holds. The
    // slides still compare on their other fields and on their order, so a lost or swapped slide
    // shows.
    for (auto& l : p.laminas) {
        l.id.clear();
    }
    // A braced list of addresses compiles only because links and files share one element type. A
    // list of another type needs its own loop, as the to-dos have.
    for (auto* lista : {&p.enlaces, &p.archivos}) {
        for (auto& e : *lista) {
            e.id.clear();
        }
    }
    for (auto& t : p.pendientes) {
        t.id.clear();
    }
    return p;
}

// The key for rows that carry their own id. The plain overload below wins over this template for
// memberships.
template <typename T> QString claveDe(const T& x) {
    return x.id;
}
// A membership is told apart by its pair of ids: person "ana" in project "p1" gives "p1/ana", so
// the same person in two projects gives two keys.
QString claveDe(const MiembroProyecto& m) {
    return m.proyectoID + u'/' + m.perfilID;
}

// The first difference between two lists of one kind of row, compared by key and field by field; and,
// where the load has an order, whether both list the rows in it (`orden` gives each row's place in it).
template <typename T, typename Orden>
QString diferencia(const char* nombre, QList<T> tiene, QList<T> carga, Orden orden) {
    // Orders by the text of the key. It only has to line up the two lists, so it need not match
    // any order of the load.
    const auto porClave = [](const T& a, const T& b) { return claveDe(a) < claveDe(b); };
    // This runs before the sorting below, which destroys the order. It compares places rather than
    // ids, so two comments with the same millisecond may swap without a report, while projects,
    // whose place is their id, must match exactly.
    if (orden) {
        QStringList a, b;
        for (const auto& x : tiene) {
            a.append((*orden)(x));
        }
        for (const auto& x : carga) {
            b.append((*orden)(x));
        }
        // A missing row is caught here too when the kind has an order: places "1,2,3" against
        // "1,3" are reported as another order, with both lists printed, before the row check is
        // reached.
        if (a != b) {
            return QStringLiteral("%1: otro orden (%2 | %3)").arg(nombre, a.join(u','), b.join(u','));
        }
    }
    // Both lists are copies, so sorting leaves the store alone. After it, the same row sits at the
    // same index in each list unless one of them lacks a row.
    std::sort(tiene.begin(), tiene.end(), porClave);
    std::sort(carga.begin(), carga.end(), porClave);
    // Runs to the longer size so that an extra row at the end is seen. With 3 rows in the store
    // and 2 in the load, i = 2 fails the size test, which comes first so that at() is never called
    // out of range.
    for (qsizetype i = 0; i < std::max(tiene.size(), carga.size()); ++i) {
        if (i >= tiene.size() || i >= carga.size() || claveDe(tiene.at(i)) != claveDe(carga.at(i))) {
            return QStringLiteral("%1: otras filas (%2 en el store, %3 en la carga)")
                .arg(nombre)
                .arg(tiene.size())
                .arg(carga.size());
        }
        // What counts as a difference is decided by the row type's own operator==. The message
        // names the row's key but not the field.
        if (!(tiene.at(i) == carga.at(i))) {
            return QStringLiteral("%1 %2: otros valores").arg(nombre, claveDe(tiene.at(i)));
        }
    }
    // An empty text means that the lists agree; the caller drops it.
    return {};
}

// An empty value means that the order of that kind is not compared. Callers name the type in full
// because diferencia takes the whole optional as a template parameter and could not deduce it from
// a bare lambda.
template <typename T> using OrdenDe = std::optional<std::function<QString(const T&)>>;

// Turned to UTC first, so one instant held in two time zones gives one text: 10:00 at +01:00 and
// 09:00 at UTC both end in T09:00:00.000Z.
QString momento(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Everything the store holds that a full load reads, against a full load.
QString diferencias(const Store& s, const DatosSocial& social, const DatosGuia& guia) {
    const DatosSocial& d = s.datos();
    QList<Publicacion> tarjetas, cargadas;
    for (const auto& p : d.publicaciones) {
        tarjetas.append(sinSubIds(p));
    }
    for (const auto& p : social.publicaciones) {
        cargadas.append(sinSubIds(p));
    }
    // One entry per kind of row. Sections are placed by their number, so two that both have 3.5
    // may stand in either order; cards, people, members and invitations are compared as sets.
    const QStringList partes = {
        diferencia("proyectos", d.proyectos, social.proyectos,
                   OrdenDe<Proyecto>([](const Proyecto& p) { return p.id; })),
        diferencia("tarjetas", tarjetas, cargadas, OrdenDe<Publicacion>()),
        diferencia("comentarios", d.comentarios, social.comentarios,
                   OrdenDe<Comentario>([](const Comentario& c) { return momento(c.creado); })),
        diferencia("gente", d.gente, social.gente, OrdenDe<Gente>()),
        diferencia("miembros", d.miembros, social.miembros, OrdenDe<MiembroProyecto>()),
        diferencia("invitaciones", d.invitaciones, social.invitaciones, OrdenDe<Invitacion>()),
        diferencia("secciones", s.guia().secciones, guia.secciones,
                   OrdenDe<SeccionGuia>([](const SeccionGuia& x) { return QString::number(x.orden); })),
        diferencia("auditorías", s.guia().auditorias, guia.auditorias,
                   OrdenDe<Auditoria>([](const Auditoria& a) { return momento(a.creada); })),
        diferencia("mensajes", s.guia().mensajes, guia.mensajes,
                   OrdenDe<MensajeIdea>([](const MensajeIdea& m) { return momento(m.creado); })),
    };
    // Collects each kind that differs instead of stopping at the first, so one failure message
    // shows them together. An empty result is the success value that the test waits for.
    QStringList r;
    for (const auto& p : partes) {
        if (!p.isEmpty()) {
            r.append(p);
        }
    }
    return r.join(QStringLiteral("; "));
}

// What a fresh store's full load of this person reads now.
std::pair<DatosSocial, DatosGuia> cargaFresca(const GatewayPropio& gateway,
                                              const std::shared_ptr<SesionEnMemoria>& memoria) {
    // A separate client on the same session, so it reads as that person but shares nothing with
    // the store's own client. The two loads run one after the other, not as one snapshot, so
    // writes must have ended before this is called.
    auto servidor = gateway.cliente(memoria);
    DatosSocial social = esperar(servidor->cargarSocial());
    DatosGuia guia = esperar(servidor->cargarGuia());
    return {social, guia};
}

// Gives null for an empty list and then draws no number, so later draws depend on what the store
// holds. The pointer goes into the caller's list, which must outlive it unchanged; never pass a
// temporary.
template <typename T> const T* alAzar(QRandomGenerator& azar, const QList<T>& lista) {
    return lista.isEmpty() ? nullptr : &lista.at(azar.bounded(int(lista.size())));
}

} // namespace

// The backend settings are read once and shared by both rows of the test. Each row starts its own
// gateway, stores and project, so nothing passes from one run's stores to the next.
class PruebaCambiosEnVivo : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    // A failure here makes Qt Test skip the test functions, so the sequence never starts against a
    // backend without a gateway.
    void initTestCase() {
        if (!bd.leer()) {
            QFAIL("el backend de prueba no tiene gateway");
        }
    }

    void secuenciaAlAzar_data() {
        QTest::addColumn<bool>("reinicio");
        QTest::newRow("gateway up") << false;
        QTest::newRow("gateway restarted in the middle") << true;
    }

    // The sequence sits in its own function because esperar can throw; the exception becomes a
    // failure of this row. A failed check inside secuencia returns only from there, so nothing may
    // follow the call that relies on its success.
    void secuenciaAlAzar() {
        QFETCH(bool, reinicio);
        try {
            secuencia(reinicio);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    void secuencia(bool reinicio) {
        // Declared before the stores, so it is destroyed after them and they never outlive the
        // gateway they talk to.
        GatewayPropio gateway(bd);
        QVERIFY(gateway.arrancar());
        auto ana = bd.cuenta(QStringLiteral("ana"));
        auto beto = bd.cuenta(QStringLiteral("beto"));
        const auto carla = bd.cuenta(QStringLiteral("carla"));
        StoreReal uno(gateway.cliente(ana.memoria));
        StoreReal dos(gateway.cliente(beto.memoria));
        uno.entrar(ana.id);
        const QString proyecto = uno.crearProyecto(bd, QStringLiteral("En vivo"));
        // Set before the steps begin, because one of them asks for ideas on this project.
        esperar(uno.servidor->configurarClaude(proyecto, bd.claveModelo(), false, std::nullopt));
        // Writes by SQL, past both stores, so neither has a local row for the change. Adding a
        // member twice and removing an absent one do nothing, which lets random steps call it in
        // whatever order.
        const auto miembro = [&](const QString& perfil, bool dentro) {
            bd.sql(dentro ? QStringLiteral("insert into proyecto_miembros (proyecto_id, perfil_id, rol) "
                                           "values ('%1', '%2', 'editor') on conflict do nothing")
                                .arg(proyecto, perfil)
                          : QStringLiteral("delete from proyecto_miembros where proyecto_id = '%1' and "
                                           "perfil_id = '%2'")
                                .arg(proyecto, perfil));
        };
        // The membership must exist before the second store enters: its first load has to find the
        // project, as the check after it confirms.
        miembro(beto.id, true);
        dos.entrar(beto.id);
        QCOMPARE(dos.store->proyectoID(), std::optional(proyecto));
        uno.escuchar();
        dos.escuchar();

        // Both write, their writes and events interleaving; then only the first writes and the second only
        // listens, so that what it ends with comes from events alone.
        QRandomGenerator azar(20261218);
        constexpr int pasos = 300;
        // Steps 0 to 239 belong to either store; steps 240 to 299 only to the first.
        constexpr int ambos = 240;
        bool caido = false;
        for (int paso = 0; paso < pasos; ++paso) {
            // Stopped at step 120 and started again at step 140, so 20 steps of writes pile up
            // with no gateway. The stores are not rebuilt: they must reconnect and send by
            // themselves.
            if (reinicio && paso == ambos / 2) {
                gateway.parar();
                caido = true;
            }
            if (reinicio && paso == ambos / 2 + 20) {
                QVERIFY(gateway.arrancar());
                caido = false;
            }
            Store& s = paso >= ambos || azar.bounded(2) == 0 ? *uno.store : *dos.store;
            paso1(s, azar, paso, carla.id, miembro);
            // Most steps are sent at once rather than after the edit delay; the others overlap with the
            // next steps.
            if (!caido && (paso >= ambos || azar.bounded(4) != 0)) {
                auto envio = correr(s.enviarPendientes(std::chrono::seconds(20)));
                // The 30 s here exceed the flush's own limit of 20 s, so the flush ends by itself
                // first. Its result is not checked; leftover writes are awaited after the loop.
                QTRY_VERIFY_WITH_TIMEOUT(envio.listo(), 30000);
            }
            // After step 239 the second store must have no write and no model answer outstanding;
            // otherwise its own late work would mix with what it should learn from events.
            if (paso + 1 == ambos) {
                QTRY_VERIFY_WITH_TIMEOUT(!dos.store->hayEscrituras() && dos.store->pensando().isEmpty(),
                                         90000);
            }
        }

        // Every write stored; then each store ends on what a full load reads.
        const auto quietos = [&] {
            return !uno.store->hayEscrituras() && !dos.store->hayEscrituras() &&
                   uno.store->pensando().isEmpty() && dos.store->pensando().isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(quietos(), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(uno.store->escuchando() && dos.store->escuchando(), 30000);
        using Persona = std::pair<Store*, std::shared_ptr<SesionEnMemoria>>;
        // Each store is compared with a load made under its own person's session, since what a
        // load returns may depend on who asks.
        for (const auto& [store, memoria] :
             {Persona{uno.store.get(), ana.memoria}, Persona{dos.store.get(), beto.memoria}}) {
            const auto [social, guia] = cargaFresca(gateway, memoria);
            // Without these two checks, an empty store against an empty load would pass and prove
            // nothing.
            QVERIFY(!social.publicaciones.isEmpty());
            QVERIFY(!social.comentarios.isEmpty());
            qInfo("%lld tarjetas, %lld comentarios, %lld secciones, %lld auditorías, %lld mensajes, %lld "
                  "miembros",
                  qlonglong(social.publicaciones.size()), qlonglong(social.comentarios.size()),
                  qlonglong(guia.secciones.size()), qlonglong(guia.auditorias.size()),
                  qlonglong(guia.mensajes.size()), qlonglong(social.miembros.size()));
            // The load is read once and stays fixed while the store is compared again for up to 30
            // s, because the last events may still be on their way.
            QTRY_COMPARE_WITH_TIMEOUT(diferencias(*store, social, guia), QString(), 30000);
        }
    }

    // One random step by one of the two stores.
    template <typename Miembro>
    void paso1(Store& s, QRandomGenerator& azar, int paso, const QString& carla, const Miembro& miembro) {
        // These lists are the step's own values, so pointers drawn from them stay valid while the
        // store's data changes below.
        const QList<Publicacion> tarjetas = s.publicacionesDelProyecto();
        const QList<SeccionGuia> secciones = s.seccionesDelProyecto();
        const QList<Auditoria> auditorias = s.auditoriasDelProyecto();
        // Drawn at each step, even when the chosen case ignores it. Adding or removing a draw
        // shifts the numbers of all later steps.
        const Publicacion* tarjeta = alAzar(azar, tarjetas);
        // The step number makes each text distinct, as in "Título 57", so a stale version cannot
        // pass for the newest one.
        const auto texto = [paso](const char* que) { return QStringLiteral("%1 %2").arg(que).arg(paso); };
        // The number of labels on a case is its weight: editing a card has 3 of 20, asking for
        // ideas 1 of 20.
        switch (azar.bounded(20)) {
        case 0:
        case 1: {
            s.nuevaPublicacion(EstadoPub::idea, std::nullopt);
            Publicacion nueva = *s.nueva();
            nueva.titulo = texto("Tarjeta");
            nueva.laminas = {Lamina(texto("lámina"))};
            s.crear(nueva);
            break;
        }
        case 2:
        case 3:
        case 4:
            if (tarjeta) {
                Publicacion p = *tarjeta;
                p.titulo = texto("Título");
                p.texto = texto("Texto");
                p.pendientes.append(Pendiente(texto("pendiente"), false));
                s.editar(p);
            }
            break;
        case 5:
            if (tarjeta) {
                const Publicacion* antes = alAzar(azar, tarjetas);
                // The cast covers values 0 to 6, so the bound has to follow the enum. The card to
                // place it before may be the moved card itself or one in another state.
                s.mover(tarjeta->id, EstadoPub(azar.bounded(7)),
                        antes ? std::optional(antes->id) : std::nullopt);
            }
            break;
        case 6:
            // Needs four cards as this store sees them, which leaves three after the deletion and
            // gives later steps something to work on.
            if (tarjeta && tarjetas.size() > 3) {
                s.borrar(tarjeta->id);
            }
            break;
        case 7:
        case 8:
            if (tarjeta) {
                s.comentar(texto("Comentario"), Comentario::Tipo(azar.bounded(3)), tarjeta->id);
            }
            break;
        case 9:
        case 10:
            if (tarjeta) {
                // Kept in a named list because the drawn comment points into it. One time in three
                // it is deleted, otherwise passed to resolver.
                const QList<Comentario> hilo = s.comentarios(tarjeta->id);
                if (const Comentario* c = alAzar(azar, hilo)) {
                    if (azar.bounded(3) == 0) {
                        s.borrarComentario(*c);
                    } else {
                        s.resolver(*c);
                    }
                }
            }
            break;
        case 11:
            s.nuevaSeccion();
            break;
        case 12:
            if (const SeccionGuia* sec = alAzar(azar, secciones)) {
                SeccionGuia x = *sec;
                x.contenido = texto("Contenido");
                // Gives 0.5 to 9.5, which can place the section between others with whole numbers.
                // Two sections can draw the same value, which the order check allows.
                x.orden = azar.bounded(10) + 0.5;
                s.guardarSeccion(x);
            }
            break;
        case 13:
            // The last section is kept, so section edits do not run out of rows.
            if (const SeccionGuia* sec = alAzar(azar, secciones); sec && secciones.size() > 1) {
                s.borrarSeccion(sec->id);
            }
            break;
        case 14: {
            Auditoria a;
            // The id and the creation time are made here, not by the backend. The time comes from
            // the store's clock and is the place by which audits are later compared; the project
            // must be open, as its id is dereferenced.
            a.id = Identificador::nuevo();
            a.proyectoID = *s.proyectoID();
            a.titulo = texto("Auditoría");
            a.desde = QDateTime(QDate(2026, 11, 1), QTime(0, 0));
            a.hasta = QDateTime(QDate(2026, 11, 30), QTime(0, 0));
            a.estado = Auditoria::Estado::borrador;
            a.autorID = s.yo();
            a.creada = s.reloj().ahora();
            s.guardarAuditoria(a);
            break;
        }
        case 15:
            if (const Auditoria* a = alAzar(azar, auditorias)) {
                Auditoria x = *a;
                x.titulo = texto("Auditoría editada");
                x.datos = texto("datos");
                s.guardarAuditoria(x);
            }
            break;
        case 16:
            if (const Auditoria* a = alAzar(azar, auditorias)) {
                s.borrarAuditoria(a->id);
            }
            break;
        case 17:
            s.pedirIdeas(texto("Ideas"));
            break;
        case 18:
            // One in eight of one in twenty is about two times in 300 steps; more often, the
            // conversation would seldom hold messages to compare.
            if (azar.bounded(8) == 0) {
                s.borrarConversacionIdeas();
            }
            break;
        case 19:
            // A membership changes: no row of the store alone can tell what that changes. Not in the last
            // steps, whose changes only events bring.
            if (paso < 150) {
                miembro(carla, azar.bounded(2) == 0);
            }
            break;
        }
    }
};

QTEST_GUILESS_MAIN(PruebaCambiosEnVivo)
#include "PruebaCambiosEnVivo.moc"
