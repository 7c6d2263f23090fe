// The backend failing under the person's edits, on the real backend of the test fixture: a gateway of the
// test's own is stopped around edits and started again, and two stores edit one card at once. Every check
// reads the database.

#include "GatewayPropio.h"
#include "ProxyToken.h"
#include "SocialCore/Identificador.h"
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

// A person signed in on a store over a gateway of the test's own, with a stored project; every text the
// alert takes is kept in order.
struct ConProyecto {
    GatewayPropio gateway;
    BackendDePrueba::Cuenta cuenta;
    std::unique_ptr<StoreReal> real;
    QStringList errores;

    ConProyecto(const BackendDePrueba& bd, const QString& proyecto) : gateway(bd) {
        if (!gateway.arrancar()) {
            throw std::runtime_error("el gateway propio no arrancó");
        }
        cuenta = bd.cuenta(QStringLiteral("ana"));
        real = std::make_unique<StoreReal>(gateway.cliente(cuenta.memoria));
        real->entrar(cuenta.id);
        store().crearProyecto(proyecto, QStringLiteral("star"), ColorProyecto::verde);
        if (!QTest::qWaitFor([&] { return store().escuchando() && !store().hayEscrituras(); }, 30000)) {
            throw std::runtime_error("el proyecto no llegó al backend");
        }
        QObject::connect(&store(), &Store::errorCambiado, [this] {
            if (store().error()) {
                errores.append(*store().error());
            }
        });
    }
    Store& store() { return *real->store; }
};

// A gateway of ten-second tokens (refreshed three seconds before they expire) behind the relay that fails
// refreshes, and the account signed in through it while they fail: its first token, which expires at `vence`,
// is the only one until the relay heals.
struct TokensCortos {
    GatewayPropio gateway;
    ProxyToken proxy;
    BackendDePrueba::Cuenta cuenta;
    std::unique_ptr<ServidorHttp> cliente;
    qint64 vence = 0;

    explicit TokensCortos(const BackendDePrueba& bd) : gateway(bd, {"PELMARO_JWT_DURACION=10"}) {
        if (!gateway.arrancar()) {
            throw std::runtime_error("el gateway propio no arrancó");
        }
        if (const QString fallo = proxy.arrancar(gateway.url()); !fallo.isEmpty()) {
            throw std::runtime_error(fallo.toStdString());
        }
        cuenta = bd.cuenta(QStringLiteral("ana"));
        cliente = std::make_unique<ServidorHttp>(
            QUrl(proxy.url()), bd.clave(),
            std::make_unique<AlmacenCompartido>(std::make_shared<SesionEnMemoria>()));
        if (!proxy.fallar() ||
            esperar(cliente->iniciarSesion(cuenta.correo, cuenta.contrasena)) != cuenta.id) {
            throw std::runtime_error("no se pudo entrar por el relevo");
        }
        vence = QDateTime::currentSecsSinceEpoch() + 10;
    }
};

// A new card in the open project, with its title; saved at once.
Publicacion tarjetaNueva(Store& store, const QString& titulo) {
    store.nuevaPublicacion(EstadoPub::idea, std::nullopt);
    Publicacion p = *store.nueva();
    p.titulo = titulo;
    store.crear(p);
    return p;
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
        sinExcepcion([this] { sinServidor(); });
    }

    // Two people change different fields of one card (and of one guide section) at the same moment: both
    // changes are kept.
    void dosEdicionesDeUnaFila() {
        sinExcepcion([this] { dosALaVez(); });
    }

    // Rows made in one outage that need each other (a comment and its new card, a card, a section and an
    // audit and their new project, a card's edit and its insert) all reach the database once it is back,
    // each after what it needs; nothing is refused for having gone first.
    void filasQueDependenDeOtras() {
        sinExcepcion([this] { dependientes(); });
    }

    // The sign-in service cannot be reached until the access token has expired: a write made then waits
    // and gets through once a token can be had; the change channel the gateway closed for the expired
    // token joins again and shows a teammate's change made meanwhile; once the service refuses the refresh
    // (the session is over), the person is told which edit was not saved.
    void tokenVencido() {
        sinExcepcion([this] { conTokenVencido(); });
    }

    // Another person deletes a card, a guide section and a comment while an edit of each waits for the
    // backend: once it is back, each row leaves the screen (the card's inspector with it) and the alert says
    // which change was not kept and why; nothing comes back in the database.
    void borradasPorOtraPersona() {
        sinExcepcion([this] { borradasFuera(); });
    }

    // A card, a comment on it and the card's deletion, in one outage: the comment is dropped without a word
    // (the person undid what it needed), and the database has neither. The same for a stored card.
    void comentarioDeTarjetaBorrada_data() {
        QTest::addColumn<bool>("nueva");
        QTest::newRow("card made in the outage") << true;
        QTest::newRow("stored card") << false;
    }
    void comentarioDeTarjetaBorrada() {
        QFETCH(bool, nueva);
        sinExcepcion([this, nueva] { comentarioSinTarjeta(nueva); });
    }

    // Refreshes fail until the token has expired; an edit and a comment wait; the session is revoked and the
    // refreshes let through: the alert names both (the comment by its text), nothing unsaved stays on
    // screen, the outage band goes, and the sign-in screens show.
    void sesionRevocadaTrasFallos() {
        sinExcepcion([this] { sesionRevocada(); });
    }

private:
    void borradasFuera() {
        ConProyecto sesion(bd, QStringLiteral("Borradas"));
        GatewayPropio& gateway = sesion.gateway;
        Store& store = sesion.store();
        const Publicacion editada = tarjetaNueva(store, QStringLiteral("Receta"));
        const Publicacion conHilo = tarjetaNueva(store, QStringLiteral("Con hilo"));
        store.comentar(QStringLiteral("Cambiar la foto de portada"), Comentario::Tipo::cambio, conHilo.id);
        SeccionGuia seccion = *store.nuevaSeccion();
        seccion.titulo = QStringLiteral("Tono");
        store.guardarSeccion(seccion);
        QTRY_VERIFY_WITH_TIMEOUT(!store.hayEscrituras(), 30000);
        QCOMPARE(
            sql(QStringLiteral("select count(*) from publicacion_comentarios where publicacion_id = '%1'")
                    .arg(conHilo.id)),
            QStringLiteral("1"));
        const Comentario comentario = store.comentarios(conHilo.id).first();

        gateway.parar();
        Publicacion p = *tarjetaEn(store, editada.id);
        p.pedido = QStringLiteral("Escrito mientras la borraban");
        store.editar(p);
        store.setSeleccion(editada.id);
        seccion = *seccionEn(store, seccion.id);
        seccion.contenido = QStringLiteral("Cercano");
        store.guardarSeccion(seccion);
        store.resolver(comentario);
        QTRY_VERIFY_WITH_TIMEOUT(store.sinConexion() && store.guardando(editada.id), 15000);
        sql(QStringLiteral("delete from publicaciones where id = '%1'; delete from guia_secciones where id = "
                           "'%2'; delete from publicacion_comentarios where id = '%3'")
                .arg(editada.id, seccion.id, comentario.id));

        QVERIFY(gateway.arrancar());
        QTRY_VERIFY_WITH_TIMEOUT(!store.hayEscrituras(), 60000);
        const QString aviso = sesion.errores.join(u'\n');
        for (const QString& frase :
             {QStringLiteral("No se guardó tu cambio en «Receta»: otra persona borró la publicación."),
              QStringLiteral("No se guardó tu cambio en «Tono»: otra persona borró la sección."),
              QStringLiteral("No se guardó tu cambio en el comentario «Cambiar la foto de portada»: otra "
                             "persona borró el comentario.")}) {
            QVERIFY2(store.error() && store.error()->contains(frase), qPrintable(aviso));
        }
        QVERIFY(!tarjetaEn(store, editada.id));
        QCOMPARE(store.seleccion(), std::nullopt);
        QVERIFY(!seccionEn(store, seccion.id));
        QVERIFY(store.comentarios(conHilo.id).isEmpty());
        QVERIFY(tarjetaEn(store, conHilo.id));
        QCOMPARE(sql(QStringLiteral("select (select count(*) from publicaciones where id = '%1') + (select "
                                    "count(*) from guia_secciones where id = '%2') + (select count(*) from "
                                    "publicacion_comentarios where id = '%3')")
                         .arg(editada.id, seccion.id, comentario.id)),
                 QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(!store.sinConexion(), 30000);
    }

    void comentarioSinTarjeta(bool nueva) {
        ConProyecto sesion(bd, QStringLiteral("Deshecho"));
        GatewayPropio& gateway = sesion.gateway;
        Store& store = sesion.store();
        Publicacion tarjeta;
        if (!nueva) {
            tarjeta = tarjetaNueva(store, QStringLiteral("Efímera"));
            QTRY_VERIFY_WITH_TIMEOUT(!store.hayEscrituras(), 30000);
        }
        gateway.parar();
        if (nueva) {
            tarjeta = tarjetaNueva(store, QStringLiteral("Efímera"));
        }
        store.comentar(QStringLiteral("Sobre la efímera"), Comentario::Tipo::comentario, tarjeta.id);
        QTRY_VERIFY_WITH_TIMEOUT(store.sinConexion(), 15000);
        store.borrar(tarjeta.id);

        QVERIFY(gateway.arrancar());
        QTRY_VERIFY2_WITH_TIMEOUT(!store.hayEscrituras(), qPrintable(store.sinGuardar().join(u',')), 60000);
        QVERIFY2(sesion.errores.isEmpty(), qPrintable(sesion.errores.join(u'|')));
        QCOMPARE(sql(QStringLiteral("select (select count(*) from publicaciones where id = '%1') + (select "
                                    "count(*) from publicacion_comentarios where publicacion_id = '%1')")
                         .arg(tarjeta.id)),
                 QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(!store.sinConexion(), 30000);
    }

    void sesionRevocada() {
        TokensCortos tokens(bd);
        ProxyToken& proxy = tokens.proxy;
        const auto& cuenta = tokens.cuenta;
        const qint64 vence = tokens.vence;
        StoreReal uno(std::move(tokens.cliente));
        Store& store = *uno.store;
        const QString proyecto = Identificador::nuevo();
        const QString tarjeta = Identificador::nuevo();
        sql(QStringLiteral("insert into proyectos (id, nombre) values ('%1', 'Revocada'); insert into "
                           "proyecto_miembros (proyecto_id, perfil_id, rol) values ('%1', '%2', 'admin'); "
                           "insert into publicaciones (id, proyecto_id, titulo) values ('%3', '%1', 'Antes')")
                .arg(proyecto, cuenta.id, tarjeta));
        entrar(uno, cuenta.id);
        QTRY_VERIFY_WITH_TIMEOUT(tarjetaEn(store, tarjeta), 15000);
        QCOMPARE(store.fase(), Store::Fase::lista);

        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > vence + 1, 20000);
        Publicacion editada = *tarjetaEn(store, tarjeta);
        editada.titulo = QStringLiteral("Sin sesión");
        store.editar(editada);
        store.comentar(QStringLiteral("Comentario que no se guardará"), Comentario::Tipo::comentario,
                       tarjeta);
        QTRY_VERIFY_WITH_TIMEOUT(store.sinConexion(), 15000);
        QVERIFY2(!store.error(), qPrintable(store.error().value_or(QString())));

        sql(QStringLiteral("delete from auth.sessions where user_id = '%1'").arg(cuenta.id));
        QVERIFY(proxy.sanar());
        QTRY_COMPARE_WITH_TIMEOUT(store.fase(), Store::Fase::acceso, 60000);
        QVERIFY(store.error());
        const QString& aviso = *store.error();
        QVERIFY2(aviso.startsWith(QStringLiteral("Tu sesión terminó")), qPrintable(aviso));
        QVERIFY2(aviso.contains(QStringLiteral("«Sin sesión»")), qPrintable(aviso));
        QVERIFY2(aviso.contains(QStringLiteral("el comentario «Comentario que no se guardará»")),
                 qPrintable(aviso));
        QVERIFY2(!aviso.contains(QStringLiteral("otro cambio")), qPrintable(aviso));
        QVERIFY(!store.sinConexion());
        QVERIFY(!tarjetaEn(store, tarjeta));
        QVERIFY(store.datos().comentarios.isEmpty());
        QVERIFY(!store.hayEscrituras());
        QCOMPARE(columna("publicaciones", "titulo", tarjeta), QStringLiteral("Antes"));
        QCOMPARE(
            sql(QStringLiteral("select count(*) from publicacion_comentarios where publicacion_id = '%1'")
                    .arg(tarjeta)),
            QStringLiteral("0"));
    }

    // The store's steps throw when the backend does not answer in time: the test fails there.
    template <typename F> static void sinExcepcion(F pasos) {
        try {
            pasos();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    QString sql(const QString& orden) const { return bd.sql(orden); }
    QString columna(const QString& tabla, const QString& columna, const QString& id) const {
        return sql(QStringLiteral("select %1 from %2 where id = '%3'").arg(columna, tabla, id));
    }

    void sinServidor() {
        ConProyecto sesion(bd, QStringLiteral("Cortes"));
        GatewayPropio& gateway = sesion.gateway;
        Store& store = sesion.store();
        // Every text the alert took: the outage takes none, since the person may be typing.
        const QStringList& errores = sesion.errores;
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

    void dependientes() {
        ConProyecto sesion(bd, QStringLiteral("Guardado"));
        GatewayPropio& gateway = sesion.gateway;
        Store& store = sesion.store();
        const QStringList& errores = sesion.errores;

        gateway.parar();
        // In the stored project: a new card and a comment on it.
        const Publicacion conComentario = tarjetaNueva(store, QStringLiteral("Con comentario"));
        store.comentar(QStringLiteral("Sobre la tarjeta nueva"), Comentario::Tipo::comentario,
                       conComentario.id);
        // A new project, and in it a card with a comment and then an edit, a guide section and an audit.
        store.crearProyecto(QStringLiteral("Nuevo sin red"), QStringLiteral("star"), ColorProyecto::azul);
        const QString proyecto = *store.proyectoID();
        Publicacion enNuevo = tarjetaNueva(store, QStringLiteral("En proyecto nuevo"));
        store.comentar(QStringLiteral("En el proyecto nuevo"), Comentario::Tipo::cambio, enNuevo.id);
        enNuevo = *tarjetaEn(store, enNuevo.id);
        enNuevo.texto = QStringLiteral("Editada sin red");
        store.editar(enNuevo);
        const auto seccion = store.nuevaSeccion();
        QVERIFY(seccion);
        const Auditoria auditoria{.id = Identificador::nuevo(),
                                  .proyectoID = proyecto,
                                  .titulo = QStringLiteral("Diciembre"),
                                  .datos = QStringLiteral("Seguidores: 10")};
        store.guardarAuditoria(auditoria);

        QVERIFY(gateway.arrancar());
        QTRY_VERIFY2_WITH_TIMEOUT(!store.hayEscrituras(),
                                  qPrintable(store.sinGuardar().join(u',') + u'|' + errores.join(u'|')),
                                  90000);
        QCOMPARE(sql(QStringLiteral("select nombre from proyectos where id = '%1'").arg(proyecto)),
                 QStringLiteral("Nuevo sin red"));
        QCOMPARE(columna("publicaciones", "titulo", conComentario.id), QStringLiteral("Con comentario"));
        QCOMPARE(columna("publicaciones", "proyecto_id", enNuevo.id), proyecto);
        QCOMPARE(columna("publicaciones", "texto", enNuevo.id), QStringLiteral("Editada sin red"));
        QCOMPARE(sql(QStringLiteral("select texto from publicacion_comentarios where publicacion_id = '%1'")
                         .arg(conComentario.id)),
                 QStringLiteral("Sobre la tarjeta nueva"));
        QCOMPARE(sql(QStringLiteral("select texto from publicacion_comentarios where publicacion_id = '%1'")
                         .arg(enNuevo.id)),
                 QStringLiteral("En el proyecto nuevo"));
        QCOMPARE(columna("guia_secciones", "proyecto_id", seccion->id), proyecto);
        QCOMPARE(columna("auditorias", "datos", auditoria.id), QStringLiteral("Seguidores: 10"));
        // Only the outage itself was told; no write was refused.
        for (const QString& error : errores) {
            QVERIFY2(!error.contains(QStringLiteral("row-level security")), qPrintable(errores.join(u'|')));
        }
    }

    void conTokenVencido() {
        TokensCortos tokens(bd);
        ProxyToken& proxy = tokens.proxy;
        const auto& cuenta = tokens.cuenta;
        ServidorHttp* servidor = tokens.cliente.get();
        const qint64 vence = tokens.vence;
        StoreReal uno(std::move(tokens.cliente));
        Store& store = *uno.store;
        entrar(uno, cuenta.id);
        const QString proyecto = Identificador::nuevo();
        sql(QStringLiteral("insert into proyectos (id, nombre) values ('%1', 'Vence'); insert into "
                           "proyecto_miembros (proyecto_id, perfil_id, rol) values ('%1', '%2', 'admin')")
                .arg(proyecto, cuenta.id));
        const QString mia = Identificador::nuevo();
        const QString ajena = Identificador::nuevo();
        sql(QStringLiteral("insert into publicaciones (id, proyecto_id, titulo) values ('%1', '%3', 'Mía'), "
                           "('%2', '%3', 'Ajena')")
                .arg(mia, ajena, proyecto));
        QTRY_VERIFY_WITH_TIMEOUT(tarjetaEn(store, ajena) && tarjetaEn(store, mia), 15000);
        QVERIFY(store.escuchando());

        // Past the token's expiry, the refresh still failing, another person changes a card: the gateway has
        // closed the channel, which joins again once the service answers and shows the change without any
        // change of this store's own starting a reload.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > vence + 1, 20000);
        sql(QStringLiteral("update publicaciones set titulo = 'Cambiada por otra persona' where id = '%1'")
                .arg(ajena));
        QVERIFY(proxy.sanar());
        QTRY_COMPARE_WITH_TIMEOUT(tarjetaEn(store, ajena)->titulo,
                                  QStringLiteral("Cambiada por otra persona"), 60000);
        QCOMPARE(columna("publicaciones", "titulo", ajena), QStringLiteral("Cambiada por otra persona"));

        // Again until the fresh token has expired; then a write.
        QVERIFY(proxy.fallar());
        const qint64 venceOtra = QDateTime::currentSecsSinceEpoch() + 10;
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() > venceOtra + 1, 20000);
        Publicacion editada = *tarjetaEn(store, mia);
        editada.titulo = QStringLiteral("Tras vencer");
        store.editar(editada);
        // An expired token is no refusal: the write waits, shown as an outage, never as an alert.
        QTRY_VERIFY_WITH_TIMEOUT(store.sinConexion(), 15000);
        QVERIFY2(!store.error(), qPrintable(store.error().value_or(QString())));
        QCOMPARE(columna("publicaciones", "titulo", mia), QStringLiteral("Mía"));
        QVERIFY(store.guardando(mia));
        QVERIFY(proxy.sanar());
        QTRY_COMPARE_WITH_TIMEOUT(columna("publicaciones", "titulo", mia), QStringLiteral("Tras vencer"),
                                  60000);
        QTRY_VERIFY_WITH_TIMEOUT(!store.hayEscrituras(), 30000);
        QCOMPARE(tarjetaEn(store, mia)->titulo, QStringLiteral("Tras vencer"));

        // The session is revoked: the next refresh is refused, and an edit after it is not saved and named.
        sql(QStringLiteral("delete from auth.sessions where user_id = '%1'").arg(cuenta.id));
        QTRY_VERIFY_WITH_TIMEOUT(!servidor->correo(), 30000);
        editada = *tarjetaEn(store, mia);
        editada.titulo = QStringLiteral("Sin sesión");
        store.editar(editada);
        QTRY_VERIFY_WITH_TIMEOUT(store.error() && store.error()->contains(QStringLiteral("«Sin sesión»")),
                                 15000);
        QVERIFY2(store.error()->startsWith(QStringLiteral("Tu sesión terminó")), qPrintable(*store.error()));
        QTRY_VERIFY_WITH_TIMEOUT(!store.guardando(mia), 15000);
        QCOMPARE(columna("publicaciones", "titulo", mia), QStringLiteral("Tras vencer"));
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
