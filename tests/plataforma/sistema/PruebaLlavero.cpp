// The session in a real desktop keychain (gnome-keyring's Secret Service on a D-Bus session of the test's
// own), and the same client where no keychain answers. Run through tests/support/llavero-prueba, which says
// in PELMARO_LLAVERO which of the two this run has and gives it a throwaway home.
#include "BackendDePrueba.h"
#include "Plataforma/sistema/Llavero.h"
#include "SocialData/AlmacenLlavero.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString servicio = QStringLiteral("pelmaro-social");
const QString claveSesion = QStringLiteral("pelmaro.sesion");

QString modo() {
    return qEnvironmentVariable("PELMARO_LLAVERO");
}

// Files under the throwaway home (which holds TMPDIR too) whose bytes contain `secreto`.
QStringList archivosCon(const QByteArray& secreto) {
    QStringList con;
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secreto))
            con.append(f.fileName());
    }
    return con;
}

struct Cliente {
    AlmacenLlavero* almacen = nullptr;
    std::unique_ptr<ServidorHttp> servidor;
    ServidorHttp* operator->() { return servidor.get(); }
};

// A client over the keychain storage: one launch of the application.
Cliente cliente(const BackendDePrueba& bd) {
    auto almacen = std::make_unique<AlmacenLlavero>();
    Cliente c{almacen.get(), nullptr};
    c.servidor = std::make_unique<ServidorHttp>(QUrl(bd.url()), bd.clave(), std::move(almacen));
    return c;
}

// What the client writes to the log while it lives.
struct Registro {
    static inline QStringList lineas;
    QtMessageHandler previo =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& c, const QString& m) {
            lineas << QString::fromUtf8(c.category) + QStringLiteral(": ") + m;
        });
    Registro() { lineas.clear(); }
    ~Registro() { qInstallMessageHandler(previo); }
    bool contiene(const QByteArray& texto) const { return lineas.join(u'\n').toUtf8().contains(texto); }
};

QJsonObject sesionEnLlavero() {
    const auto guardada = esperar(Llavero(servicio).leer(claveSesion));
    return guardada ? QJsonDocument::fromJson(*guardada).object() : QJsonObject();
}

} // namespace

class PruebaLlavero : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    void initTestCase() {
        if (modo().isEmpty())
            QFAIL("sin llavero de prueba: se corre a través de tests/support/llavero-prueba");
    }

    void init() {
        if (QTest::currentTestFunction() != QLatin1String("llaveroGuardaLeeYBorra") && !bd.leer())
            QFAIL("el backend de prueba no tiene gateway");
    }

    void llaveroGuardaLeeYBorra() {
        if (modo() != QLatin1String("real"))
            QSKIP("solo con el llavero real");
        Llavero llavero(servicio);
        const QString clave = QStringLiteral("prueba.binaria");
        // Bytes that are not text survive the round trip.
        const QByteArray valor("a\0b\xff\n", 5);
        esperar(llavero.escribir(clave, valor));
        QCOMPARE(esperar(llavero.leer(clave)), std::optional<QByteArray>(valor));
        esperar(llavero.escribir(clave, "otro"));
        QCOMPARE(esperar(llavero.leer(clave)), std::optional<QByteArray>("otro"));
        esperar(llavero.borrar(clave));
        QCOMPARE(esperar(llavero.leer(clave)), std::nullopt);
        // Removing what is not there is no error.
        esperar(llavero.borrar(clave));
        QCOMPARE(esperar(llavero.leer(QStringLiteral("nunca.escrita"))), std::nullopt);
    }

    // Sign-in, the next launch's restore (refreshing an expired token against the gateway), and sign-out.
    void sesionEnLlaveroReal() {
        if (modo() != QLatin1String("real"))
            QSKIP("solo con el llavero real");
        auto cuenta = bd.cuenta("lea");
        auto primero = cliente(bd);
        QCOMPARE(esperar(primero->iniciarSesion(cuenta.correo, cuenta.contrasena)), cuenta.id);
        QVERIFY(!primero.almacen->sinLlavero());
        QVERIFY(!primero->sesionSinLlavero());

        const QJsonObject guardada = sesionEnLlavero();
        const QByteArray acceso = guardada.value("access_token").toString().toUtf8();
        const QByteArray refresco = guardada.value("refresh_token").toString().toUtf8();
        QVERIFY(!acceso.isEmpty() && !refresco.isEmpty());
        // The keyring keeps its own file, encrypted: nothing on disk holds a token in the clear.
        QCOMPARE(archivosCon(acceso), QStringList());
        QCOMPARE(archivosCon(refresco), QStringList());

        {
            auto siguiente = cliente(bd);
            QCOMPARE(esperar(siguiente->sesion()), std::optional<QString>(cuenta.id));
            QCOMPARE(siguiente->correo(), std::optional<QString>(cuenta.correo.toLower()));
        }

        // An expired access token is refreshed on restore, and the new session goes back into the keychain.
        QJsonObject vencida = guardada;
        vencida.insert("expires_at", double(QDateTime::currentSecsSinceEpoch() - 5));
        esperar(
            Llavero(servicio).escribir(claveSesion, QJsonDocument(vencida).toJson(QJsonDocument::Compact)));
        auto siguiente = cliente(bd);
        QCOMPARE(esperar(siguiente->sesion()), std::optional<QString>(cuenta.id));
        const QJsonObject renovada = sesionEnLlavero();
        QVERIFY(renovada.value("refresh_token").toString() != QString::fromUtf8(refresco));
        QVERIFY(renovada.value("expires_at").toDouble() > double(QDateTime::currentSecsSinceEpoch()));

        esperar(siguiente->cerrarSesion());
        QCOMPARE(esperar(Llavero(servicio).leer(claveSesion)), std::nullopt);
        QCOMPARE(esperar(cliente(bd)->sesion()), std::nullopt);
    }

    // Without a keychain the session lives in memory only: signed out at the next launch, never on disk.
    void sinLlavero() {
        if (modo() == QLatin1String("real"))
            QSKIP("solo sin llavero");
        fallo<Llavero::NoDisponible>(Llavero(servicio).leer(claveSesion));
        fallo<Llavero::NoDisponible>(Llavero(servicio).escribir(claveSesion, "x"));

        auto cuenta = bd.cuenta("ines");
        auto primero = cliente(bd);
        Registro registro;
        QVERIFY(!primero->sesionSinLlavero()); // nothing has tried the keychain yet
        QCOMPARE(esperar(primero->iniciarSesion(cuenta.correo, cuenta.contrasena)), cuenta.id);
        QVERIFY(primero.almacen->sinLlavero());
        // What the window tells the person: this session is not remembered.
        QVERIFY(primero->sesionSinLlavero());
        QCOMPARE(esperar(primero->sesion()), std::optional<QString>(cuenta.id));
        QCOMPARE(esperar(primero.almacen->leer(claveSesion)).has_value(), true);

        const QJsonObject guardada =
            QJsonDocument::fromJson(esperar(primero.almacen->leer(claveSesion)).value_or(QByteArray()))
                .object();
        const QByteArray acceso = guardada.value("access_token").toString().toUtf8();
        const QByteArray refresco = guardada.value("refresh_token").toString().toUtf8();
        QVERIFY(!acceso.isEmpty() && !refresco.isEmpty());
        QCOMPARE(archivosCon(acceso), QStringList());
        QCOMPARE(archivosCon(refresco), QStringList());
        // The lost keychain is said in the log, by the key's name and never with the session's tokens.
        QVERIFY2(registro.contiene("pelmaro.llavero") && registro.contiene(claveSesion.toUtf8()),
                 qPrintable(Registro::lineas.join(u'\n')));
        QVERIFY(!registro.contiene(acceso) && !registro.contiene(refresco));

        QCOMPARE(esperar(cliente(bd)->sesion()), std::nullopt);

        esperar(primero->cerrarSesion());
        QCOMPARE(esperar(primero.almacen->leer(claveSesion)), std::nullopt);
        QCOMPARE(esperar(primero->sesion()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PruebaLlavero)
#include "PruebaLlavero.moc"
