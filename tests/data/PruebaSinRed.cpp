// The backend access without a backend: an unreachable port, a server that never answers, and replies the
// real gateway never gives, and a realtime connection that drops.
#include "AlmacenCompartido.h"
#include "Esperar.h"
#include "Plataforma/sistema/RetornoWeb.h"
#include "PuertoCerrado.h"
#include "RespuestasFijas.h"
#include "SocialData/AlmacenLlavero.h"
#include "SocialData/Cancelado.h"
#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/ServidorHttp.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

const QString claveSesion = QStringLiteral("pelmaro.sesion");

// Qt's messages that a reply was failed twice, while a test watches for them.
int repetidos = 0;
QtMessageHandler anterior = nullptr;
void vigilar(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensaje) {
    if (mensaje.contains(QLatin1String("this method must only be called once")))
        ++repetidos;
    anterior(tipo, contexto, mensaje);
}

QByteArray sesionGuardada(qint64 expira) {
    const QJsonObject usuario{{"id", "0A1B2C3D-0000-4000-8000-00000000000F"}, {"email", "ana@ejemplo.org"}};
    return QJsonDocument(QJsonObject{{"access_token", "a.b.c"},
                                     {"refresh_token", "r1"},
                                     {"expires_at", double(expira)},
                                     {"user", usuario}})
        .toJson();
}

struct Banco {
    std::shared_ptr<SesionEnMemoria> memoria = std::make_shared<SesionEnMemoria>();
    std::unique_ptr<ServidorHttp> servidor;
    explicit Banco(const QString& url)
        : servidor(std::make_unique<ServidorHttp>(QUrl(url), "clave-publica",
                                                  std::make_unique<AlmacenCompartido>(memoria))) {}
};

} // namespace

class PruebaSinRed : public QObject {
    Q_OBJECT

private slots:
    void sesionValidaSinRedDaLaPersonaGuardada() {
        const PuertoCerrado cerrado;
        Banco b(cerrado.url());
        b.memoria->poner(claveSesion, sesionGuardada(QDateTime::currentSecsSinceEpoch() + 3600));
        QCOMPARE(esperar(b.servidor->sesion()),
                 std::optional<QString>("0a1b2c3d-0000-4000-8000-00000000000f"));
        QVERIFY(b.memoria->valor(claveSesion)); // not signed out
        QCOMPARE(b.servidor->correo(), std::optional<QString>("ana@ejemplo.org"));
    }

    void sesionVencidaSinRedNoCierraNada() {
        const PuertoCerrado cerrado;
        Banco b(cerrado.url());
        b.memoria->poner(claveSesion, sesionGuardada(QDateTime::currentSecsSinceEpoch() - 10));
        QCOMPARE(esperar(b.servidor->sesion()), std::nullopt);
        QVERIFY(b.memoria->valor(claveSesion)); // it can still be refreshed once the network is back
    }

    void sinSesionNoHayPeticiones() {
        RespuestasFijas falso;
        Banco b(falso.url());
        QCOMPARE(esperar(b.servidor->sesion()), std::nullopt);
        QVERIFY(falso.recibidas().isEmpty());
    }

    void operacionesSinRed() {
        const PuertoCerrado cerrado;
        Banco b(cerrado.url());
        b.memoria->poner(claveSesion, sesionGuardada(QDateTime::currentSecsSinceEpoch() + 3600));
        auto& s = *b.servidor;
        QCOMPARE(fallo<ErrorSocial>(s.iniciarSesion("a@b.c", "x")).mensaje(),
                 QStringLiteral("Sin conexión a internet."));
        QCOMPARE(fallo<ErrorSocial>(s.confirmar("a@b.c", "123456")).mensaje(),
                 QStringLiteral("El código no es correcto o ya venció."));
        QCOMPARE(fallo<ErrorServidor>(s.cargarSocial()).tipo(), ErrorServidor::Tipo::NoConecta);
        QCOMPARE(fallo<ErrorServidor>(s.cargarGuia()).tipo(), ErrorServidor::Tipo::NoConecta);
        QCOMPARE(fallo<ErrorServidor>(s.guardarAvisos({}, "u")).tipo(), ErrorServidor::Tipo::NoConecta);
        QCOMPARE(esperar(s.avisos("u")), std::nullopt);
        QCOMPARE(esperar(s.estadoClaude("p")), std::nullopt);
        QVERIFY(esperar(s.proveedores()).isEmpty());
        esperar(s.quitarDispositivo("t"));

        int cambios = 0;
        auto escucha = esperar(s.escucharSocial([&](const CambioFila&) { ++cambios; }));
        QVERIFY(escucha && escucha->activa());
        escucha->detener();
        QVERIFY(!escucha->activa());
        QCOMPARE(cambios, 0);

        esperar(s.cerrarSesion());
        QVERIFY(!b.memoria->valor(claveSesion));
    }

    // Outages fail every read of a load at once: the first failure cancels the others, whose network
    // thread may have their own error on the way. No reply is failed twice for it.
    void cargasSinRedNoFallanDosVeces() {
        const PuertoCerrado cerrado;
        Banco b(cerrado.url());
        b.memoria->poner(claveSesion, sesionGuardada(QDateTime::currentSecsSinceEpoch() + 3600));
        repetidos = 0;
        anterior = qInstallMessageHandler(vigilar);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(fallo<ErrorServidor>(b.servidor->cargarSocial()).tipo(), ErrorServidor::Tipo::NoConecta);
            QCOMPARE(fallo<ErrorServidor>(b.servidor->cargarGuia()).tipo(), ErrorServidor::Tipo::NoConecta);
        }
        // A round's late errors arrive during the next one's; the last one's go with the client.
        b.servidor.reset();
        qInstallMessageHandler(anterior);
        QCOMPARE(repetidos, 0);
    }

    // Every write carries the client's id and its number, in the order the writes are made; the kinds of
    // write that run beside one another on one row (an audit's result, a profile's name, its notification
    // settings) each go under an id of their own, the rest under the client's.
    void marcasDeEscritura() {
        RespuestasFijas falso;
        for (int i = 0; i < 6; ++i)
            falso.responder(204, "");
        Banco b(falso.url());
        b.memoria->poner(claveSesion, sesionGuardada(QDateTime::currentSecsSinceEpoch() + 3600));
        auto& s = *b.servidor;
        esperar(s.guardar(Publicacion{.id = "c1", .proyectoID = "p1", .titulo = "Una"}));
        esperar(s.guardarAuditoria(Auditoria{.id = "a1", .proyectoID = "p1", .titulo = "Marzo"}));
        esperar(s.guardarResultado("a1", ResultadoAuditoria{}));
        esperar(s.ponerNombre("Ana", "u1"));
        esperar(s.guardarAvisos({}, "u1"));
        esperar(s.borrarPublicacion("c1"));
        QStringList ids;
        for (qsizetype i = 0; i < falso.recibidas().size(); ++i) {
            const QList<QByteArray> marca = falso.recibidas().at(i).cabeceras.value("x-escritura").split('/');
            QCOMPARE(marca.size(), 2);
            QVERIFY(!QUuid::fromString(QLatin1String(marca.at(0))).isNull());
            QCOMPARE(marca.at(1).toInt(), i + 1);
            ids.append(QString::fromLatin1(marca.at(0)));
        }
        QCOMPARE(ids.size(), 6);
        QCOMPARE(ids.at(1), ids.at(0));
        QCOMPARE(ids.at(5), ids.at(0));
        QCOMPARE(QSet<QString>(ids.begin(), ids.begin() + 5).size(), 4);
    }

    void cargaCanceladaEsCancelacion() {
        RespuestasFijas mudo;
        mudo.callar();
        Banco b(mudo.url());
        for (int guia = 0; guia < 2; ++guia) {
            Cancelacion c;
            QTimer::singleShot(50, [c] { c.cancelar(); });
            try {
                if (guia)
                    esperar(b.servidor->cargarGuia(c));
                else
                    esperar(b.servidor->cargarSocial(c));
                QFAIL("la carga no debía terminar");
            } catch (const Cancelado&) {
            }
        }
    }

    // Quitting with a write the backend never answers: the write ends at once as cancelled instead of staying
    // suspended on the network, and no call made after goes out at all.
    void llamadasSinRespuestaSeCierran() {
        RespuestasFijas mudo;
        mudo.callar();
        Banco b(mudo.url());
        b.memoria->poner(claveSesion, sesionGuardada(QDateTime::currentSecsSinceEpoch() + 3600));
        auto& s = *b.servidor;
        auto enVuelo = s.guardarAvisos({}, QStringLiteral("u"));
        QTRY_COMPARE_WITH_TIMEOUT(mudo.recibidas().size(), qsizetype(1), 10000);
        QVERIFY(!enVuelo.isReady());
        s.cerrarLlamadas();
        QVERIFY(enVuelo.isReady());
        QVERIFY_THROWS_EXCEPTION(Cancelado, esperar(std::move(enVuelo)));

        auto despues = s.guardarAvisos({}, QStringLiteral("u"));
        QVERIFY(despues.isReady());
        QVERIFY_THROWS_EXCEPTION(Cancelado, esperar(std::move(despues)));
        QCOMPARE(mudo.recibidas().size(), qsizetype(1));
    }

    // A backend that goes away in the middle of the bodies: each load fails as a whole with the transport's
    // error, although whole pieces of rows had arrived and were being read (rows of the wrong table, which
    // would fail to decode: the broken transfer is what is reported).
    void cargaCortadaFallaEntera() {
        QByteArray filas = "[";
        for (int i = 0; i < 4000; ++i)
            filas += QStringLiteral("%1{\"id\":\"c%2\",\"publicacion_id\":\"p\",\"texto\":\"%3\","
                                    "\"tipo\":\"comentario\",\"resuelto\":false}")
                         .arg(i ? "," : "")
                         .arg(i)
                         .arg(QString(200, u'x'))
                         .toUtf8();
        filas += "]";
        RespuestasFijas cortado;
        // Every read and every attempt the network layer makes again by itself after a drop meets a cut body.
        cortado.responderSiempreCortada(filas, filas.size() * 3 / 4);
        Banco b(cortado.url());
        b.memoria->poner(claveSesion, sesionGuardada(QDateTime::currentSecsSinceEpoch() + 3600));
        QCOMPARE(fallo<ErrorServidor>(b.servidor->cargarSocial()).tipo(), ErrorServidor::Tipo::NoConecta);
        QCOMPARE(fallo<ErrorServidor>(b.servidor->cargarGuia()).tipo(), ErrorServidor::Tipo::NoConecta);
        // A reply read whole is no different: the part that came is not taken for a malformed body.
        QCOMPARE(fallo<ErrorServidor>(b.servidor->pedirIdeas("p", "dame ideas", "m")).tipo(),
                 ErrorServidor::Tipo::NoConecta);
    }

    void respuestasDeLaFuncion_data() {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("mensaje"); // ErrorSocial's text; "decodificacion" for a decoding error
        const QString sinRespuesta = QStringLiteral("Claude no respondió. Intenta de nuevo.");
        QTest::newRow("html del relevo")
            << "revisar" << 502 << QByteArray("<html>Bad gateway</html>") << sinRespuesta;
        QTest::newRow("vacío") << "ideas" << 500 << QByteArray() << sinRespuesta;
        QTest::newRow("sin texto error")
            << "auditar" << 400 << QByteArray("{\"mensaje\":\"x\"}") << sinRespuesta;
        QTest::newRow("su propio texto")
            << "revisar" << 403 << QByteArray("{\"error\":\"Falta la clave.\"}") << "Falta la clave.";
        QTest::newRow("texto vacío") << "ideas" << 400 << QByteArray("{\"error\":\"\"}") << "";
        QTest::newRow("clave sin texto")
            << "configurar" << 500 << QByteArray("<html/>") << "No se pudo guardar.";
        QTest::newRow("ideas sin ideas")
            << "ideas" << 200 << QByteArray("{\"id\":\"m\",\"proyecto_id\":\"p\",\"texto\":\"t\"}")
            << "decodificacion";
        QTest::newRow("auditar no objeto") << "auditar" << 200 << QByteArray("[]") << "decodificacion";
        QTest::newRow("auditar vacío") << "auditar" << 200 << QByteArray("{}") << "ok";
        QTest::newRow("auditar con estado")
            << "auditar" << 200 << QByteArray("{\"estado\":\"analizando\"}") << "ok";
    }
    void respuestasDeLaFuncion() {
        QFETCH(QString, accion);
        QFETCH(int, status);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, mensaje);
        RespuestasFijas falso;
        falso.responder(status, cuerpo,
                        status == 200 || cuerpo.startsWith('{') ? "application/json" : "text/html");
        Banco b(falso.url());
        auto& s = *b.servidor;
        auto correr = [&]() -> QCoro::Task<> {
            if (accion == "ideas")
                co_await s.pedirIdeas("p", "dame ideas", "m");
            else if (accion == "revisar")
                co_await s.revisarConClaude("c");
            else if (accion == "auditar")
                co_await s.auditarConClaude("a");
            else
                co_await s.configurarClaude("p", std::nullopt, true, std::nullopt);
        };
        try {
            esperar(correr());
            QCOMPARE(QStringLiteral("ok"), mensaje);
        } catch (const ErrorSocial& e) {
            QCOMPARE(e.mensaje(), mensaje);
        } catch (const ErrorServidor& e) {
            QCOMPARE(e.tipo(), ErrorServidor::Tipo::Decodificacion);
            QCOMPARE(QStringLiteral("decodificacion"), mensaje);
        }
        QCOMPARE(falso.recibidas().size(), 1);
        const auto& r = falso.recibidas().first();
        QCOMPARE(r.metodo, QByteArray("POST"));
        QCOMPARE(r.ruta, QByteArray("/functions/v1/social"));
        QCOMPARE(r.cabeceras.value("apikey"), QByteArray("clave-publica"));
        QCOMPARE(r.cabeceras.value("authorization"), QByteArray("Bearer clave-publica"));
        QCOMPARE(QJsonDocument::fromJson(r.cuerpo).object().value("accion").toString(), accion);
    }

    void estadoDeLaClave_data() {
        QTest::addColumn<QByteArray>("respuesta");
        QTest::addColumn<std::optional<Servidor::EstadoClaude>>("esperado");
        QTest::newRow("vacía") << QByteArray("[]") << std::optional<Servidor::EstadoClaude>();
        QTest::newRow("nula") << QByteArray("null") << std::optional<Servidor::EstadoClaude>();
        QTest::newRow("dos filas")
            << QByteArray("[{\"activo\":true,\"clave_fin\":\"wxyz\"},{\"activo\":false,\"clave_fin\":\"\"}]")
            << std::optional<Servidor::EstadoClaude>({true, "wxyz"});
        QTest::newRow("mal formada") << QByteArray("[{\"activo\":\"si\",\"clave_fin\":\"x\"}]")
                                     << std::optional<Servidor::EstadoClaude>();
    }
    void estadoDeLaClave() {
        QFETCH(QByteArray, respuesta);
        RespuestasFijas falso;
        falso.responder(200, respuesta);
        Banco b(falso.url());
        QTEST(esperar(b.servidor->estadoClaude("p1")), "esperado");
        QCOMPARE(falso.recibidas().first().ruta, QByteArray("/rest/v1/rpc/estado_claude"));
        QCOMPARE(falso.recibidas().first().cuerpo, QByteArray("{\"p\":\"p1\"}"));
    }

    void retornoDelNavegador() {
        QStandardPaths::setTestModeEnabled(true);
        // States of this run only: copies of this test running at once wait on sockets of their own.
        const QString propio = QUuid::createUuid().toString(QUuid::Id128);
        const QString ajeno = QUuid::createUuid().toString(QUuid::Id128);
        const auto vuelta = [](const QString& estado, const char* codigo) {
            return QStringLiteral("varoviriraroz://auth?estado=%1&code=%2")
                .arg(estado, QLatin1String(codigo));
        };
        // Another running instance of the same person, waiting for a flow of its own.
        QLocalServer otra;
        QVERIFY(otra.listen(RetornoWeb::nombreSocket(ajeno)));
        QSignalSpy otraConectada(&otra, &QLocalServer::newConnection);
        QUrl abierta;
        RetornoWeb::ponerAbridor([&](const QUrl& u) {
            abierta = u;
            QTimer::singleShot(0, [&] {
                QVERIFY(!RetornoWeb::reenviar(vuelta(QUuid::createUuid().toString(QUuid::Id128), "nadie")));
                QVERIFY(RetornoWeb::reenviar(vuelta(ajeno, "ajeno")));
                QVERIFY(RetornoWeb::reenviar(vuelta(propio, "bueno")));
            });
            return true;
        });
        const QUrl recibida =
            esperar(RetornoWeb::abrir(QUrl("https://proveedor.invalid/entrar"), "varoviriraroz", propio));
        QCOMPARE(abierta, QUrl("https://proveedor.invalid/entrar"));
        QCOMPARE(QUrlQuery(recibida).queryItemValue("code"), QStringLiteral("bueno"));
        // The flow's socket goes with it; the other instance got its own callback.
        QVERIFY(!QFileInfo::exists(RetornoWeb::nombreSocket(propio)));
        QVERIFY(otraConectada.count() > 0 || otraConectada.wait());
        QLocalSocket* s = otra.nextPendingConnection();
        QVERIFY(s);
        QTRY_VERIFY(s->canReadLine());
        QCOMPARE(QString::fromUtf8(s->readLine()).trimmed(), vuelta(ajeno, "ajeno"));

        RetornoWeb::ponerEspera(200);
        RetornoWeb::ponerAbridor([](const QUrl&) { return true; });
        fallo<RetornoWeb::Cancelada>(
            RetornoWeb::abrir(QUrl("https://proveedor.invalid/entrar"), "varoviriraroz", propio));
        RetornoWeb::ponerEspera(10 * 60 * 1000);
    }

    // The web sign-in: what the browser is sent to, and a closed sign-in is a cancellation, not an error.
    void inicioWebCancelado() {
        QStandardPaths::setTestModeEnabled(true);
        const PuertoCerrado cerrado;
        Banco b(cerrado.url());
        QUrl abierta;
        RetornoWeb::ponerAbridor([&](const QUrl& u) {
            abierta = u;
            return false; // no browser
        });
        fallo<Cancelado>(b.servidor->iniciarConGoogle());
        const QUrlQuery q(abierta);
        QCOMPARE(abierta.path(), QStringLiteral("/auth/v1/authorize"));
        QCOMPARE(q.queryItemValue("provider"), QStringLiteral("google"));
        QCOMPARE(q.queryItemValue("prompt"), QStringLiteral("select_account"));
        QVERIFY(
            q.queryItemValue("redirect_to", QUrl::FullyDecoded).startsWith("varoviriraroz://auth?estado="));
        QCOMPARE(q.queryItemValue("code_challenge").size(), 43);
        fallo<Cancelado>(b.servidor->iniciarConAppleWeb());
        QCOMPARE(QUrlQuery(abierta).queryItemValue("scopes", QUrl::FullyDecoded),
                 QStringLiteral("name email"));
    }

    // Without a keychain the session lives in memory only.
    void sinLlaveroLaSesionQuedaEnMemoria() {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        AlmacenLlavero almacen;
        esperar(almacen.guardar("pelmaro.sesion", "secreto"));
        QVERIFY(almacen.sinLlavero());
        QCOMPARE(esperar(almacen.leer("pelmaro.sesion")), std::optional<QByteArray>("secreto"));
        esperar(almacen.quitar("pelmaro.sesion"));
        QCOMPARE(esperar(almacen.leer("pelmaro.sesion")), std::nullopt);
    }

    // A dropped realtime connection comes back after the back-off, joins its channel again and says so; each
    // change event is one call. A channel the server errs (it may have missed changes) is joined again on the
    // same connection and said so too, which makes the store load afresh.
    void tiempoRealSeReconecta() {
        QWebSocketServer ws(QStringLiteral("prueba"), QWebSocketServer::NonSecureMode);
        QVERIFY(ws.listen(QHostAddress::LocalHost));
        QList<QWebSocket*> conexiones;
        QStringList uniones;
        int rechazar = 0; // joins still to refuse
        QObject::connect(&ws, &QWebSocketServer::newConnection, &ws, [&] {
            QWebSocket* c = ws.nextPendingConnection();
            // The server hands the connection over without a parent.
            c->setParent(&ws);
            conexiones.append(c);
            QObject::connect(c, &QWebSocket::textMessageReceived, c, [&, c](const QString& texto) {
                const QJsonObject m = QJsonDocument::fromJson(texto.toUtf8()).object();
                if (m.value("event").toString() != "phx_join")
                    return;
                uniones.append(m.value("topic").toString());
                const bool rechazada = rechazar > 0;
                rechazar -= rechazada;
                QJsonObject respuesta{{"topic", m.value("topic")},
                                      {"event", "phx_reply"},
                                      {"ref", m.value("ref")},
                                      {"payload", QJsonObject{{"status", rechazada ? "error" : "ok"},
                                                              {"response", QJsonObject{}}}}};
                c->sendTextMessage(
                    QString::fromUtf8(QJsonDocument(respuesta).toJson(QJsonDocument::Compact)));
            });
        });
        Banco b(QStringLiteral("http://127.0.0.1:%1").arg(ws.serverPort()));
        int cambios = 0;
        auto escucha = esperar(b.servidor->escucharGuia([&](const CambioFila&) { ++cambios; }));
        QCOMPARE(uniones, QStringList{"realtime:guia"});
        QSignalSpy reconectada(escucha.get(), &Escucha::reconectada);

        const QJsonObject cambio{{"topic", "realtime:guia"},
                                 {"event", "postgres_changes"},
                                 {"ref", QJsonValue()},
                                 {"payload", QJsonObject{{"ids", QJsonArray{1}}}}};
        const QString textoCambio = QString::fromUtf8(QJsonDocument(cambio).toJson(QJsonDocument::Compact));
        conexiones.last()->sendTextMessage(textoCambio);
        QTRY_COMPARE(cambios, 1);

        conexiones.last()->close();
        QTRY_COMPARE_WITH_TIMEOUT(uniones.size(), 2, 30000);
        QTRY_COMPARE(reconectada.size(), 1);
        conexiones.last()->sendTextMessage(textoCambio);
        conexiones.last()->sendTextMessage(textoCambio);
        QTRY_COMPARE(cambios, 3);

        const QJsonObject error{{"topic", "realtime:guia"},
                                {"event", "phx_error"},
                                {"ref", QJsonValue()},
                                {"payload", QJsonObject{}}};
        conexiones.last()->sendTextMessage(
            QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE_WITH_TIMEOUT(uniones.size(), 3, 30000);
        QTRY_COMPARE(reconectada.size(), 2);
        QCOMPARE(conexiones.size(), 2);
        conexiones.last()->sendTextMessage(textoCambio);
        QTRY_COMPARE(cambios, 4);

        // A join the server refuses is tried again, and the listener reloads once it is joined.
        rechazar = 1;
        conexiones.last()->sendTextMessage(
            QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact)));
        QTRY_COMPARE_WITH_TIMEOUT(uniones.size(), 5, 30000);
        QTRY_COMPARE(reconectada.size(), 3);
        QCOMPARE(conexiones.size(), 2);

        escucha->detener();
        conexiones.last()->sendTextMessage(textoCambio);
        QTest::qWait(100);
        QCOMPARE(cambios, 4);
    }

    // A listener still waiting for its channel's join ends, not joined, when the backend access goes first
    // (instead of waiting for a client that is gone).
    void unionSinRespuestaAcabaConElCliente() {
        QWebSocketServer ws(QStringLiteral("prueba"), QWebSocketServer::NonSecureMode);
        QVERIFY(ws.listen(QHostAddress::LocalHost));
        int uniones = 0;
        QObject::connect(&ws, &QWebSocketServer::newConnection, &ws, [&] {
            QWebSocket* c = ws.nextPendingConnection();
            c->setParent(&ws);
            QObject::connect(c, &QWebSocket::textMessageReceived, c, [&](const QString& texto) {
                if (QJsonDocument::fromJson(texto.toUtf8()).object().value("event").toString() == "phx_join")
                    ++uniones;
            });
        });
        Banco b(QStringLiteral("http://127.0.0.1:%1").arg(ws.serverPort()));
        using Resultado = std::optional<std::shared_ptr<Escucha>>;
        auto resultado = std::make_shared<Resultado>();
        auto tarea = [](ServidorHttp* s, AlCambiar alCambiar, std::shared_ptr<Resultado> r)
            -> QCoro::Task<> { *r = co_await s->escucharGuia(std::move(alCambiar)); }(
                b.servidor.get(), [](const CambioFila&) {}, resultado);
        QTRY_COMPARE(uniones, 1);
        QVERIFY(!resultado->has_value());
        b.servidor.reset();
        QVERIFY(tarea.isReady());
        QVERIFY(resultado->has_value() && **resultado);
        QVERIFY(!(**resultado)->unida());
    }

    void fotoSeSubeYSeAnota() {
        RespuestasFijas falso;
        falso.responder(200, "{\"Key\":\"fotos/u1/foto.jpg\",\"Id\":\"x\"}");
        falso.responder(204, "");
        Banco b(falso.url());
        const QString url = esperar(b.servidor->subirFoto("JPEG", "u1"));
        QCOMPARE(falso.recibidas().size(), 2);
        const auto& subida = falso.recibidas().at(0);
        QVERIFY(QRegularExpression("^/storage/v1/object/fotos/u1/foto-\\d+\\.jpg$")
                    .match(QString::fromLatin1(subida.ruta))
                    .hasMatch());
        QCOMPARE(subida.cabeceras.value("content-type"), QByteArray("image/jpeg"));
        QCOMPARE(subida.cabeceras.value("x-upsert"), QByteArray("true"));
        QCOMPARE(subida.cabeceras.value("cache-control"), QByteArray("max-age=3600"));
        QCOMPARE(subida.cuerpo, QByteArray("JPEG"));
        QCOMPARE(url,
                 falso.url() +
                     QString::fromLatin1(subida.ruta).replace("/object/fotos/", "/object/public/fotos/"));
        const auto& anotacion = falso.recibidas().at(1);
        QCOMPARE(anotacion.metodo, QByteArray("PATCH"));
        QCOMPARE(anotacion.ruta, QByteArray("/rest/v1/perfiles?id=eq.u1"));
        QCOMPARE(QJsonDocument::fromJson(anotacion.cuerpo).object().value("foto").toString(), url);
    }
};

QTEST_GUILESS_MAIN(PruebaSinRed)
#include "PruebaSinRed.moc"
