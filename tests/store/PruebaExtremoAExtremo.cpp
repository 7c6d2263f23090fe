// Roads through the real backend of the test fixture: an edit is saved, comes back as a change event and
// shows in a second store of the same person after its reload.

#include "StoreReal.h"

namespace {
const Publicacion* buscarEn(const Store& s, const QString& id) {
    for (const auto& p : s.datos().publicaciones) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}
} // namespace

class PruebaExtremoAExtremo : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    void initTestCase() {
        if (!bd.leer()) {
            QFAIL("el backend de prueba no tiene gateway");
        }
    }

    void edicionLlegaAOtroStore() {
        try {
            recorrido();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    void recorrido() {
        DosStores d(bd, bd.cuenta(QStringLiteral("ana")));
        StoreReal& uno = d.uno;
        StoreReal& dos = d.dos;
        uno.entrar(d.persona);
        QCOMPARE(uno.store->fase(), Store::Fase::sinProyectos);

        // A new project: written, then reloaded with the membership the backend made.
        const QString proyecto =
            uno.crearProyecto(bd, QStringLiteral("Extremo"), QStringLiteral("star"), ColorProyecto::verde);
        QVERIFY(uno.store->administro());

        dos.entrar(d.persona);
        QCOMPARE(dos.store->fase(), Store::Fase::lista);
        QCOMPARE(dos.store->proyectoID(), std::optional(proyecto));
        dos.escuchar();

        uno.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion nueva = *uno.store->nueva();
        nueva.titulo = QStringLiteral("Primera");
        uno.store->crear(nueva);
        // The card stays in its own store through every reload, its own echo's included.
        QVERIFY(buscarEn(*uno.store, nueva.id));
        QTRY_VERIFY_WITH_TIMEOUT(buscarEn(*dos.store, nueva.id), 30000);

        const Publicacion* enUno = buscarEn(*uno.store, nueva.id);
        QVERIFY(enUno);
        Publicacion editada = *enUno;
        editada.titulo = QStringLiteral("Editada en uno");
        editada.texto = QStringLiteral("Con texto");
        uno.store->editar(editada);
        const auto tituloEnDos = [&] {
            const Publicacion* p = buscarEn(*dos.store, nueva.id);
            return p ? p->titulo : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(tituloEnDos(), QStringLiteral("Editada en uno"), 30000);
        const Publicacion* enDos = buscarEn(*dos.store, nueva.id);
        QVERIFY(enDos);
        QCOMPARE(enDos->texto, QStringLiteral("Con texto"));
        QVERIFY(!uno.store->error());

        // And back: the second store moves the card, the first sees it.
        dos.store->mover(nueva.id, EstadoPub::aprobado);
        const auto estadoEnUno = [&] {
            const Publicacion* p = buscarEn(*uno.store, nueva.id);
            return p ? std::optional(p->estado) : std::nullopt;
        };
        QTRY_COMPARE_WITH_TIMEOUT(estadoEnUno(), std::optional(EstadoPub::aprobado), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!uno.store->hayEscrituras() && !dos.store->hayEscrituras(), 30000);
        QVERIFY(!dos.store->error());

        // Quitting right after an edit: the waiting save goes out first, and the backend has it.
        enUno = buscarEn(*uno.store, nueva.id);
        QVERIFY(enUno);
        editada = *enUno;
        editada.titulo = QStringLiteral("Antes de salir");
        uno.store->editar(editada);
        auto salida = correr(uno.store->enviarPendientes(std::chrono::seconds(5)));
        QTRY_VERIFY_WITH_TIMEOUT(salida.listo(), 30000);
        QVERIFY(*salida);
        QCOMPARE(bd.sql(QStringLiteral("select titulo from publicaciones where id = '%1'").arg(nueva.id)),
                 QStringLiteral("Antes de salir"));
    }
};

QTEST_GUILESS_MAIN(PruebaExtremoAExtremo)
#include "PruebaExtremoAExtremo.moc"
