// Push registration, the registration failure, opened notifications and the permission line, with a
// fake in place of the platform's push layer.

#include "Banco.h"
#include "Escenario.h"
#include "SocialUI/equipo/MisAvisos.h"
#include "SocialUI/store/Notificaciones.h"
#include "SocialUI/store/Push.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {
class PushFalso final : public Push {
public:
    bool disponible() const override { return hay; }
    void registrar() override { ++pedidos; }
    QCoro::Task<std::optional<bool>> permiso() override { co_return estado; }
    QCoro::Task<> pedirPermiso() override {
        ++preguntas;
        estado = respuesta;
        co_return;
    }

    bool hay = true;
    std::optional<bool> estado;
    std::optional<bool> respuesta = true;
    int pedidos = 0;
    int preguntas = 0;
};
} // namespace

class PruebaNotificaciones : public QObject {
    Q_OBJECT
    PushFalso push;

private slots:
    void init() {
        push = PushFalso();
        Push::fijar(&push);
    }
    void cleanup() { Push::fijar(nullptr); }

    // The first sign-in has no token to send; the delivered one is registered, and the next sign-in sends it
    // at once. The permission is asked once, while undecided.
    void primerYSegundoIngreso() {
        // The token is kept for the whole run, so this runs before any test delivers one.
        QVERIFY(!Notificaciones::token());
        Banco b;
        b.entrar(datosBase());
        QCOMPARE(push.pedidos, 1);
        QCOMPARE(b.servidor.pendientesDe("registrarDispositivo"), 0);
        QCOMPARE(push.preguntas, 1);
        Notificaciones::recibido(QByteArray::fromHex("beef"));
        QCOMPARE(b.servidor.detalle("registrarDispositivo"), "beef");
        QVERIFY(b.servidor.fallar("registrarDispositivo", std::runtime_error("sin red")));
        QVERIFY(!b.store->error()); // ignored

        auto salida = correr(b.store->cerrarSesion());
        QVERIFY(b.servidor.completar("quitarDispositivo"));
        QVERIFY(b.servidor.completar("cerrarSesion"));
        QVERIFY(salida.listo());
        b.entrar(datosBase());
        QCOMPARE(b.servidor.detalle("registrarDispositivo"), "beef");
        QVERIFY(b.servidor.completar("registrarDispositivo"));
        QCOMPARE(push.pedidos, 2);
        QCOMPARE(push.preguntas, 1); // decided by now: no second prompt
    }

    void elTokenEsHexEnMinusculas() {
        Notificaciones::recibido(QByteArray::fromHex("00A0ff0b"));
        QCOMPARE(Notificaciones::token(), std::optional<QString>("00a0ff0b"));
    }

    void sinPushSoloRecuerdaElStore() {
        push.hay = false;
        Banco b;
        b.entrar(datosBase());
        QCOMPARE(push.pedidos, 0);
        QCOMPARE(push.preguntas, 0);
        QCOMPARE(b.servidor.pendientesDe("registrarDispositivo"), 0);
        QCOMPARE(Notificaciones::store(), b.store.get());
    }

    void falloDeRegistro() {
        QTemporaryDir dir;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        const QRegularExpression forma("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000: (.*)$");
        Notificaciones::fallo("no hay servicio");
        auto m = forma.match(QSettings().value("errorPush").toString());
        QVERIFY(m.hasMatch());
        QCOMPARE(m.captured(1), "no hay servicio");
        Notificaciones::fallo("otra vez");
        QCOMPARE(forma.match(QSettings().value("errorPush").toString()).captured(1), "otra vez");
    }

    // A tap reloads and opens what it names; an unknown project opens nothing.
    void toqueDeNotificacion() {
        Banco b;
        DatosSocial d = datosBase();
        d.proyectos.append(Proyecto{.id = "p2", .nombre = "Dos", .simbolo = "star", .orden = 2});
        b.servidor.automaticas.insert("registrarDispositivo");
        b.entrar(d);
        auto desconocido = correr(Notificaciones::responder({{"proyecto", "nada"}, {"publicacion", "zzz"}}));
        b.completarCarga(d);
        QVERIFY(desconocido.listo());
        QCOMPARE(b.store->proyectoID(), std::optional<QString>("p1"));
        QCOMPARE(b.store->seleccion(), std::nullopt);
        auto conocido = correr(Notificaciones::responder({{"proyecto", "p2"}}));
        b.completarCarga(d);
        QVERIFY(conocido.listo());
        QCOMPARE(b.store->proyectoID(), std::optional<QString>("p2"));
    }

    void lineaDePermiso_data() {
        QTest::addColumn<bool>("hay");
        QTest::addColumn<int>("permiso"); // -1 undecided
        QTest::addColumn<QString>("visible");
        QTest::newRow("allowed") << true << 1 << QString();
        QTest::newRow("undecided") << true << -1 << "permitirNotificaciones";
        QTest::newRow("denied") << true << 0 << "notificacionesApagadas";
        QTest::newRow("no push in this copy") << false << 0 << "sinPush";
    }

    void lineaDePermiso() {
        QFETCH(bool, hay);
        QFETCH(int, permiso);
        QFETCH(QString, visible);
        push.hay = hay;
        push.estado = permiso < 0 ? std::nullopt : std::optional<bool>(permiso == 1);
        Escenario e;
        MisAvisos a(*e.store);
        a.show();
        asentar();
        for (const char* nombre : {"permitirNotificaciones", "notificacionesApagadas", "sinPush"})
            QCOMPARE(a.findChild<QWidget*>(nombre)->isVisible(), visible == nombre);
        if (visible == "permitirNotificaciones") {
            a.findChild<QPushButton*>("permitirNotificaciones")->click();
            asentar();
            QCOMPARE(push.preguntas, 1);
            QVERIFY(!a.findChild<QWidget*>("permitirNotificaciones")->isVisible());
        }
    }
};

QTEST_MAIN(PruebaNotificaciones)
#include "PruebaNotificaciones.moc"
