// The backend failing under the person's edits, on the real backend of the test fixture: a gateway of the
// test's own is stopped around edits and started again, and two stores edit one card at once. Every check
// reads the database.

#include "GatewayPropio.h"
#include "StoreReal.h"

#include <QSignalSpy>
#include <QTest>

namespace {
std::optional<Publicacion> tarjetaEn(const Store& s, const QString& id) {
    for (const auto& p : s.datos().publicaciones) {
        if (p.id == id) {
            return p;
        }
    }
    return std::nullopt;
}

std::optional<SeccionGuia> seccionEn(const Store& s, const QString& id) {
    for (const auto& x : s.guia().secciones) {
        if (x.id == id) {
            return x;
        }
    }
    return std::nullopt;
}

void entrar(StoreReal& s, const QString& id) {
    auto r = correr(s.store->entrar(id));
    QTRY_VERIFY_WITH_TIMEOUT(r.listo(), 30000);
}
} // namespace

class PruebaCortes : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    void initTestCase() {
        if (!bd.leer()) {
            QFAIL("el backend de prueba no tiene gateway");
        }
    }

    // Edits and a new card made while the gateway is down stay on screen through every reload, are not
    // lost by quitting's flush, and reach the database once it is back.
    void edicionesSinServidor() {
        try {
            sinServidor();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    // Two people change different fields of one card (and of one guide section) at the same moment: both
    // changes are kept.
    void dosEdicionesDeUnaFila() {
        try {
            dosALaVez();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    QString sql(const QString& orden) const { return bd.sql(orden); }
    QString columna(const QString& tabla, const QString& columna, const QString& id) const {
        return sql(QStringLiteral("select %1 from %2 where id = '%3'").arg(columna, tabla, id));
    }

    void sinServidor() {
        GatewayPropio gateway(bd);
        QVERIFY(gateway.arrancar());
        auto cuenta = bd.cuenta(QStringLiteral("ana"));
        StoreReal uno(gateway.cliente(cuenta.memoria));
        Store& store = *uno.store;
        entrar(uno, cuenta.id);
        store.crearProyecto(QStringLiteral("Cortes"), QStringLiteral("star"), ColorProyecto::verde);
        QTRY_VERIFY_WITH_TIMEOUT(!store.hayEscrituras(), 30000);
        store.nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion tarjeta = *store.nueva();
        tarjeta.titulo = QStringLiteral("Antes");
        store.crear(tarjeta);
        QTRY_COMPARE_WITH_TIMEOUT(columna("publicaciones", "titulo", tarjeta.id), QStringLiteral("Antes"),
                                  15000);
        QTRY_VERIFY_WITH_TIMEOUT(store.escuchando() && !store.hayEscrituras(), 30000);

        // Whatever reloads run from here on, the edited card never shows its old title again.
        bool revertida = false;
        bool editada = false;
        QObject::connect(&store, &Store::datosCambiados, [&] {
            const auto p = tarjetaEn(store, tarjeta.id);
            if (editada && (!p || p->titulo != QStringLiteral("Sin red"))) {
                revertida = true;
            }
        });

        // Every text the alert took: the outage takes none, since the person may be typing.
        QStringList errores;
        QObject::connect(&store, &Store::errorCambiado, [&] {
            if (store.error()) {
                errores.append(*store.error());
            }
        });

        gateway.parar();
        tarjeta = *tarjetaEn(store, tarjeta.id);
        tarjeta.titulo = QStringLiteral("Sin red");
        tarjeta.texto = QStringLiteral("Escrito sin servidor");
        store.editar(tarjeta);
        editada = true;
        store.nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion nueva = *store.nueva();
        nueva.titulo = QStringLiteral("Nueva sin red");
        store.crear(nueva);
        store.setSeleccion(tarjeta.id);
        QTRY_VERIFY_WITH_TIMEOUT(store.sinConexion(), 15000);

        // Quitting now would leave them unsent: the flush says so and names them.
        auto salida = correr(store.enviarPendientes(std::chrono::seconds(10)));
        QTRY_VERIFY_WITH_TIMEOUT(salida.listo(), 30000);
        QVERIFY(!*salida);
        const QStringList sinGuardar = store.sinGuardar();
        QVERIFY2(sinGuardar.contains(QStringLiteral("«Sin red»")), qPrintable(sinGuardar.join(u',')));
        QVERIFY2(sinGuardar.contains(QStringLiteral("«Nueva sin red»")), qPrintable(sinGuardar.join(u',')));
        // A reload while the backend is away changes nothing on screen.
        auto carga = correr(store.cargar());
        QTRY_VERIFY_WITH_TIMEOUT(carga.listo(), 30000);
        QCOMPARE(tarjetaEn(store, tarjeta.id)->titulo, QStringLiteral("Sin red"));
        QVERIFY(tarjetaEn(store, nueva.id));
        QCOMPARE(columna("publicaciones", "titulo", tarjeta.id), QStringLiteral("Antes"));

        QVERIFY(gateway.arrancar());
        QTRY_COMPARE_WITH_TIMEOUT(columna("publicaciones", "titulo", tarjeta.id), QStringLiteral("Sin red"),
                                  60000);
        QTRY_COMPARE_WITH_TIMEOUT(columna("publicaciones", "titulo", nueva.id),
                                  QStringLiteral("Nueva sin red"), 60000);
        QCOMPARE(columna("publicaciones", "texto", tarjeta.id), QStringLiteral("Escrito sin servidor"));
        QTRY_VERIFY_WITH_TIMEOUT(!store.hayEscrituras(), 30000);
        // The reload after the channel joined again, and one more, show the stored rows.
        auto otra = correr(store.cargar());
        QTRY_VERIFY_WITH_TIMEOUT(otra.listo(), 30000);
        QCOMPARE(tarjetaEn(store, tarjeta.id)->titulo, QStringLiteral("Sin red"));
        QVERIFY(tarjetaEn(store, nueva.id));
        QCOMPARE(store.seleccion(), std::optional(tarjeta.id));
        QVERIFY(!revertida);
        // The outage was told in the store's state, never in the alert, and is over once all is stored.
        QVERIFY2(errores.isEmpty(), qPrintable(errores.join(u'|')));
        QTRY_VERIFY_WITH_TIMEOUT(!store.sinConexion(), 30000);
    }

    void dosALaVez() {
        auto cuenta = bd.cuenta(QStringLiteral("ana"));
        auto segundo = bd.cliente(std::make_shared<SesionEnMemoria>());
        QCOMPARE(esperar(segundo->iniciarSesion(cuenta.correo, cuenta.contrasena)), cuenta.id);
        StoreReal uno(std::move(cuenta.servidor));
        StoreReal dos(std::move(segundo));
        entrar(uno, cuenta.id);
        uno.store->crearProyecto(QStringLiteral("A la vez"), QStringLiteral("star"), ColorProyecto::azul);
        QTRY_VERIFY_WITH_TIMEOUT(!uno.store->hayEscrituras(), 30000);
        uno.store->nuevaPublicacion(EstadoPub::idea, std::nullopt);
        Publicacion tarjeta = *uno.store->nueva();
        tarjeta.titulo = QStringLiteral("Título");
        tarjeta.pedido = QStringLiteral("Pedido");
        uno.store->crear(tarjeta);
        const auto seccion = uno.store->nuevaSeccion();
        QVERIFY(seccion);
        QTRY_VERIFY_WITH_TIMEOUT(!uno.store->hayEscrituras(), 30000);
        QCOMPARE(columna("publicaciones", "titulo", tarjeta.id), QStringLiteral("Título"));
        QCOMPARE(columna("guia_secciones", "titulo", seccion->id), QStringLiteral("Nueva sección"));
        entrar(dos, cuenta.id);
        QVERIFY(tarjetaEn(*dos.store, tarjeta.id));
        QVERIFY(seccionEn(*dos.store, seccion->id));

        // Both edits are made before either save goes out.
        Publicacion enUno = *tarjetaEn(*uno.store, tarjeta.id);
        enUno.titulo = QStringLiteral("Título de uno");
        uno.store->editar(enUno);
        Publicacion enDos = *tarjetaEn(*dos.store, tarjeta.id);
        enDos.pedido = QStringLiteral("Pedido de dos");
        dos.store->editar(enDos);
        SeccionGuia seccionUno = *seccionEn(*uno.store, seccion->id);
        seccionUno.titulo = QStringLiteral("Voz");
        uno.store->guardarSeccion(seccionUno);
        SeccionGuia seccionDos = *seccionEn(*dos.store, seccion->id);
        seccionDos.contenido = QStringLiteral("Cercana.");
        dos.store->guardarSeccion(seccionDos);

        QTRY_VERIFY_WITH_TIMEOUT(!uno.store->hayEscrituras() && !dos.store->hayEscrituras(), 30000);
        QVERIFY(!uno.store->error());
        QVERIFY(!dos.store->error());
        QCOMPARE(columna("publicaciones", "titulo", tarjeta.id), QStringLiteral("Título de uno"));
        QCOMPARE(columna("publicaciones", "pedido", tarjeta.id), QStringLiteral("Pedido de dos"));
        QCOMPARE(columna("guia_secciones", "titulo", seccion->id), QStringLiteral("Voz"));
        QCOMPARE(columna("guia_secciones", "contenido", seccion->id), QStringLiteral("Cercana."));

        // The same field twice: the last write wins.
        enUno = *tarjetaEn(*uno.store, tarjeta.id);
        enUno.pilar = QStringLiteral("Primero");
        uno.store->editar(enUno);
        QTRY_VERIFY_WITH_TIMEOUT(!uno.store->hayEscrituras(), 30000);
        enDos = *tarjetaEn(*dos.store, tarjeta.id);
        enDos.pilar = QStringLiteral("Después");
        dos.store->editar(enDos);
        QTRY_VERIFY_WITH_TIMEOUT(!dos.store->hayEscrituras(), 30000);
        QCOMPARE(columna("publicaciones", "pilar", tarjeta.id), QStringLiteral("Después"));
        QCOMPARE(columna("publicaciones", "titulo", tarjeta.id), QStringLiteral("Título de uno"));
    }
};

QTEST_GUILESS_MAIN(PruebaCortes)
#include "PruebaCortes.moc"
