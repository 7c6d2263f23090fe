// A client's writes of a row land in the order it made them, on the real backend of the test fixture: a
// gateway of the test's own is frozen past the client's time-out while one field of a card is written again
// and again, then thawed, with and without another session holding the card's row lock; two people's writes
// of one row, and one person's on two devices, all land. Every check reads the database.

#include "GatewayPropio.h"
#include "SocialCore/Identificador.h"

#include <QProcess>
#include <QTest>
#include <QUuid>

namespace {

using namespace std::chrono_literals;

// The client gives a frozen write up this soon, so that a round does not wait the default half minute.
constexpr auto esperaCorta = 600ms;

// Awaits a write apart: `fin` becomes 1 when it succeeds, 2 when it fails.
QCoro::Task<> aparte(QCoro::Task<> escritura, std::shared_ptr<int> fin) {
    try {
        co_await std::move(escritura);
        *fin = 1;
    } catch (...) {
        *fin = 2;
    }
}

// Another session holding the lock of one card's row until `soltar`.
class Bloqueo {
public:
    Bloqueo(const BackendDePrueba& bd, const QString& tarjeta) {
        psql_.setProcessChannelMode(QProcess::MergedChannels);
        psql_.start(QStringLiteral("psql"),
                    {bd.ajuste(QStringLiteral("PELMARO_PRUEBA_BD")), QStringLiteral("-AtX")});
        psql_.write(
            QStringLiteral("begin;\nselect 'bloqueada:' || pg_backend_pid() from public.publicaciones "
                           "where id = '%1' for update;\n")
                .arg(tarjeta)
                .toUtf8());
        if (!QTest::qWaitFor([&] { return leer().contains("bloqueada:"); }, 30000))
            qFatal("la fila no se bloqueó: %s", salida_.constData());
        pid_ = salida_.mid(salida_.indexOf("bloqueada:") + 10).trimmed().toInt();
    }
    ~Bloqueo() { soltar(); }
    int pid() const { return pid_; }
    void soltar() {
        if (psql_.state() == QProcess::NotRunning)
            return;
        psql_.write("commit;\n");
        psql_.closeWriteChannel();
        psql_.waitForFinished(30000);
    }

private:
    const QByteArray& leer() {
        salida_ += psql_.readAll();
        return salida_;
    }
    QProcess psql_;
    QByteArray salida_;
    int pid_ = 0;
};

} // namespace

class PruebaOrden : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

    QString sql(const QString& orden) const { return bd.sql(orden); }

private slots:
    void initTestCase() {
        if (!bd.leer())
            QFAIL("el backend de prueba no tiene gateway");
        // Every update of the cards this test watches that reaches the database, skipped or not: a trigger
        // that sorts before every other of the row, run as its maker whoever writes (other suites write
        // cards meanwhile, as other roles).
        sql(QStringLiteral(
            "create schema if not exists prueba_orden; "
            "create table if not exists prueba_orden.vigiladas (id uuid primary key); "
            "create table if not exists prueba_orden.llegadas (id uuid, pedido text); "
            "create or replace function prueba_orden.anotar() returns trigger "
            "  language plpgsql security definer set search_path = pg_catalog as $$ begin "
            "  if exists (select 1 from prueba_orden.vigiladas v where v.id = new.id) then "
            "    insert into prueba_orden.llegadas values (new.id, new.pedido); end if; return new; end $$; "
            "create or replace trigger \"0_prueba_orden\" before update on public.publicaciones "
            "  for each row execute function prueba_orden.anotar()"));
    }

    void cleanupTestCase() {
        sql(QStringLiteral("drop trigger if exists \"0_prueba_orden\" on public.publicaciones; "
                           "drop schema if exists prueba_orden cascade"));
    }

    // While the gateway is frozen, each version of the card's "Pedido" is sent and given up for lost after
    // the client's time-out; the last may still be on its way when the gateway is thawed. Thawed, the gateway
    // runs every one of them in whatever order; only the newest may stay. With `bloqueo`, another session
    // holds the row's lock until they wait for it in the database.
    void congelado_data() {
        QTest::addColumn<int>("versiones");
        QTest::addColumn<bool>("ultimaEnCamino");
        QTest::addColumn<bool>("bloqueo");
        QTest::newRow("dos") << 2 << false << false;
        QTest::newRow("tres, la última en camino") << 3 << true << false;
        QTest::newRow("cinco") << 5 << false << false;
        QTest::newRow("cuatro, la última en camino") << 4 << true << false;
        QTest::newRow("ocho") << 8 << false << false;
        QTest::newRow("seis, la última en camino") << 6 << true << false;
        QTest::newRow("dos con la fila bloqueada") << 2 << false << true;
        QTest::newRow("cinco con la fila bloqueada") << 5 << false << true;
        QTest::newRow("tres con la fila bloqueada, la última en camino") << 3 << true << true;
        QTest::newRow("siete con la fila bloqueada") << 7 << false << true;
    }

    void congelado() {
        QFETCH(int, versiones);
        QFETCH(bool, ultimaEnCamino);
        QFETCH(bool, bloqueo);
        GatewayPropio gateway(bd);
        QVERIFY(gateway.arrancar());
        auto cuenta = bd.cuenta(QStringLiteral("ana"));
        auto cliente = gateway.cliente(cuenta.memoria);
        const Proyecto proyecto{
            .id = Identificador::nuevo(), .nombre = QStringLiteral("Orden"), .simbolo = "star"};
        esperar(cliente->guardarProyecto(proyecto));
        Publicacion tarjeta{.id = Identificador::nuevo(), .proyectoID = proyecto.id, .titulo = "Orden"};
        tarjeta.pedido = QStringLiteral("Pedido k00");
        esperar(cliente->guardar(tarjeta));
        const Publicacion guardada = tarjeta;
        sql(QStringLiteral("insert into prueba_orden.vigiladas values ('%1')").arg(tarjeta.id));
        const QString llegadas =
            QStringLiteral("select count(*) from prueba_orden.llegadas where id = '%1'").arg(tarjeta.id);

        cliente->http().ponerEsperaMaxima(esperaCorta);
        std::unique_ptr<Bloqueo> cerrojo;
        if (bloqueo)
            cerrojo = std::make_unique<Bloqueo>(bd, tarjeta.id);
        QVERIFY(gateway.congelar());
        auto enCamino = std::make_shared<int>(0);
        QCoro::Task<> ultima;
        for (int i = 1; i <= versiones; ++i) {
            tarjeta.pedido = QStringLiteral("Pedido k%1").arg(i, 2, 10, QLatin1Char('0'));
            // Each goes on the version the backend is known to have, as the store's writes do.
            if (i == versiones && ultimaEnCamino) {
                ultima = aparte(cliente->guardar(tarjeta, guardada), enCamino);
                break;
            }
            const auto e = fallo<ErrorServidor>(cliente->guardar(tarjeta, guardada));
            QVERIFY2(ErrorServidor::sinRespuesta(e), qPrintable(e.descripcion()));
        }
        QVERIFY(gateway.reanudar());
        if (cerrojo) {
            // Versions wait for the lock, behind the session that holds it or behind one another (those
            // the gateway sent on one connection wait there instead).
            const QString esperando = QStringLiteral("with recursive detras(pid) as (select %1 union "
                                                     "select a.pid from pg_stat_activity a, detras d where "
                                                     "d.pid = any(pg_blocking_pids(a.pid))) "
                                                     "select count(*) - 1 from detras")
                                          .arg(cerrojo->pid());
            QTRY_VERIFY_WITH_TIMEOUT(sql(esperando).toInt() >= 1, 30000);
            cerrojo->soltar();
        }
        QTRY_COMPARE_WITH_TIMEOUT(sql(llegadas), QString::number(versiones), 30000);
        if (ultimaEnCamino)
            QTRY_VERIFY_WITH_TIMEOUT(*enCamino != 0, 30000);
        QCOMPARE(sql(QStringLiteral("select pedido from publicaciones where id = '%1'").arg(tarjeta.id)),
                 tarjeta.pedido);
    }

    // A version given up for lost while the gateway was frozen, then the field set back to the value the
    // backend had confirmed: that second write has nothing new beside the confirmed version, yet it must go,
    // or the first, thawed, would stay. Both reach the database; the set-back value is what stays.
    void vueltaAtrasTrasSinRespuesta() {
        GatewayPropio gateway(bd);
        QVERIFY(gateway.arrancar());
        auto cuenta = bd.cuenta(QStringLiteral("ana"));
        auto cliente = gateway.cliente(cuenta.memoria);
        const Proyecto proyecto{
            .id = Identificador::nuevo(), .nombre = QStringLiteral("Atrás"), .simbolo = "star"};
        esperar(cliente->guardarProyecto(proyecto));
        Publicacion tarjeta{.id = Identificador::nuevo(), .proyectoID = proyecto.id, .titulo = "Atrás"};
        tarjeta.pedido = QStringLiteral("Pedido k00");
        esperar(cliente->guardar(tarjeta));
        const Publicacion guardada = tarjeta;
        sql(QStringLiteral("insert into prueba_orden.vigiladas values ('%1')").arg(tarjeta.id));

        cliente->http().ponerEsperaMaxima(esperaCorta);
        QVERIFY(gateway.congelar());
        tarjeta.pedido = QStringLiteral("Pedido k01");
        const auto e = fallo<ErrorServidor>(cliente->guardar(tarjeta, guardada));
        QVERIFY2(ErrorServidor::sinRespuesta(e), qPrintable(e.descripcion()));
        const auto otro = fallo<ErrorServidor>(cliente->guardar(guardada, guardada));
        QVERIFY2(ErrorServidor::sinRespuesta(otro), qPrintable(otro.descripcion()));
        QVERIFY(gateway.reanudar());
        QTRY_COMPARE_WITH_TIMEOUT(
            sql(QStringLiteral("select count(*) from prueba_orden.llegadas where id = '%1'").arg(tarjeta.id)),
            QStringLiteral("2"), 30000);
        QCOMPARE(sql(QStringLiteral("select pedido from publicaciones where id = '%1'").arg(tarjeta.id)),
                 guardada.pedido);
        // The second went unanswered too, so the next change still carries the field; once one is answered,
        // nothing older can land, and the next sends only what changed.
        cliente->http().ponerEsperaMaxima(std::chrono::seconds(30));
        esperar(cliente->guardar(guardada, guardada));
        QCOMPARE(
            sql(QStringLiteral("select count(*) from prueba_orden.llegadas where id = '%1'").arg(tarjeta.id)),
            QStringLiteral("3"));
        esperar(cliente->guardar(guardada, guardada));
        Publicacion ultima = guardada;
        ultima.titulo = QStringLiteral("Atrás, otra vez");
        esperar(cliente->guardar(ultima, guardada));
        QCOMPARE(
            sql(QStringLiteral("select count(*) from prueba_orden.llegadas where id = '%1'").arg(tarjeta.id)),
            QStringLiteral("4"));
        QCOMPARE(sql(QStringLiteral("select titulo || ' / ' || pedido from publicaciones where id = '%1'")
                         .arg(tarjeta.id)),
                 QStringLiteral("Atrás, otra vez / Pedido k00"));
    }

    // A write the backend skips, being older than one of the same client it has applied, is answered as done,
    // as it would have been in its turn: it was superseded. A header that cannot be read is refused.
    void escrituraViejaEsExito() {
        auto ana = bd.cuenta(QStringLiteral("ana"));
        const Proyecto proyecto{
            .id = Identificador::nuevo(), .nombre = QStringLiteral("Viejas"), .simbolo = "star"};
        esperar(ana->guardarProyecto(proyecto));
        const Publicacion tarjeta{
            .id = Identificador::nuevo(), .proyectoID = proyecto.id, .titulo = "Viejas"};
        esperar(ana->guardar(tarjeta));
        const QByteArray cliente = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const QList<QPair<QString, QString>> porId{{QStringLiteral("id"), tarjeta.id}};
        const auto pedido = [&](const QString& texto) {
            return PeticionesRest::actualizar(QStringLiteral("publicaciones"), porId, {{"pedido", texto}});
        };
        const auto enviar = [&](Peticion p, const QByteArray& marca) {
            p.cabecera("X-Escritura", marca);
            p.aceptarErrores = true;
            return esperar(ana->http().enviar(std::move(p))).status;
        };
        QCOMPARE(enviar(pedido(QStringLiteral("nuevo")), cliente + "/9"), 204);
        QCOMPARE(enviar(pedido(QStringLiteral("viejo")), cliente + "/5"), 204);
        const QJsonObject fila{{"id", tarjeta.id},
                               {"proyecto_id", proyecto.id},
                               {"titulo", "Viejas"},
                               {"pedido", "viejo combinado"}};
        QCOMPARE(enviar(PeticionesRest::combinar(QStringLiteral("publicaciones"), fila), cliente + "/6"),
                 201);
        QCOMPARE(enviar(PeticionesRest::borrar(QStringLiteral("publicaciones"), porId), cliente + "/7"), 204);
        QCOMPARE(sql(QStringLiteral("select pedido from publicaciones where id = '%1'").arg(tarjeta.id)),
                 QStringLiteral("nuevo"));
        QCOMPARE(enviar(pedido(QStringLiteral("ilegible")), "sin-numero"), 400);
    }

    // Two people, and one person on a second device, write one card's fields in turns; each client's count
    // of writes is its own, so a fresh client's first write lands after another's fiftieth.
    void variosClientes() {
        auto ana = bd.cuenta(QStringLiteral("ana"));
        auto beto = bd.cuenta(QStringLiteral("beto"));
        const Proyecto proyecto{
            .id = Identificador::nuevo(), .nombre = QStringLiteral("Juntos"), .simbolo = "star"};
        esperar(ana->guardarProyecto(proyecto));
        sql(QStringLiteral(
                "insert into proyecto_miembros (proyecto_id, perfil_id, rol) values ('%1', '%2', 'editor')")
                .arg(proyecto.id, beto.id));
        Publicacion tarjeta{.id = Identificador::nuevo(), .proyectoID = proyecto.id, .titulo = "t0"};
        esperar(ana->guardar(tarjeta));
        for (int i = 1; i <= 50; ++i) {
            Publicacion otra = tarjeta;
            otra.titulo = QStringLiteral("t%1").arg(i);
            esperar(ana->guardar(otra, tarjeta));
            tarjeta = otra;
        }
        auto anaOtra = bd.cliente(std::make_shared<SesionEnMemoria>());
        QCOMPARE(esperar(anaOtra->iniciarSesion(ana.correo, ana.contrasena)), ana.id);

        struct Turno {
            ServidorHttp* cliente;
            QString titulo;
            QString pedido;
        };
        const QList<Turno> turnos{{beto.servidor.get(), "de beto", "pedido de beto"},
                                  {ana.servidor.get(), "de ana", "pedido de ana"},
                                  {anaOtra.get(), "de ana en otro equipo", "pedido de ana en otro equipo"},
                                  {beto.servidor.get(), "otra vez de beto", "otro pedido de beto"}};
        for (const Turno& t : turnos) {
            Publicacion otra = tarjeta;
            otra.titulo = t.titulo;
            otra.pedido = t.pedido;
            esperar(t.cliente->guardar(otra, tarjeta));
            tarjeta = otra;
            QCOMPARE(sql(QStringLiteral("select titulo || '|' || pedido from publicaciones where id = '%1'")
                             .arg(tarjeta.id)),
                     t.titulo + u'|' + t.pedido);
        }
    }
};

QTEST_GUILESS_MAIN(PruebaOrden)
#include "PruebaOrden.moc"
