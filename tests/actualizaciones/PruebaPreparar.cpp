/*
 * Checks how a published build becomes a staged copy and what the updater does around that. One
 * group calls Actualizaciones::preparar directly with good, tampered and hostile archives, then
 * looks at the error text, the resulting copy and a canary folder. The other builds an updater on
 * a fake environment that records launches and exits, publishes a record with publicar, runs
 * revisar, and checks the state, the request counts and the card's buttons. The tests share one
 * loopback server and one update folder, so the feed published last is what the next check reads,
 * and a request count is compared with one taken earlier unless the archive name belongs to a
 * single test.
 */
#include "Esperar.h"
#include "Plataforma/sistema/FirmaPaquete.h"
#include "Plataforma/vistas/Enlaces.h"
#include "Publicador.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"
#include "SocialUI/actualizaciones/AvisoActualizacion.h"
#include "SocialUI/actualizaciones/ErrorTexto.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

// The preparation of a published build: archives made and signed by the maker's tool with a throwaway anchor,
// served from loopback, unpacked by the real extractor; and the updater's checks around it.
namespace {

// Gives archivoCon, which is not a member, the bundle's folder name. Inside the test class the
// same word finds the inherited member first.
const QString& app = Publicador::app;

// A tar archive with one entry, written by hand so it can hold what the maker's tool never writes.
QByteArray archivoCon(const QString& ruta, unsigned tipo, unsigned modo, const QByteArray& enlace = {},
                      bool duro = false) {
    // The output buffer has a fixed 64 KiB, plenty for one entry with at most one byte of data;
    // libarchive writes straight into it and keeps the running length in usado.
    QByteArray salida(1 << 16, '\0');
    size_t usado = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, salida.data(), size_t(salida.size()), &usado);
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, ruta.toUtf8().constData());
    // The type is set apart from the permissions, so a caller can ask for a character device
    // (AE_IFCHR) or a link as easily as for a file. Nothing is created on disk, so no privileges
    // are needed.
    archive_entry_set_filetype(e, tipo);
    archive_entry_set_perm(e, modo);
    if (!enlace.isEmpty())
        archive_entry_set_symlink(e, enlace.constData());
    // The hard link names the bundle's own program, so its target lies inside the bundle: the
    // refusal expected of the "hard link" row concerns the kind of entry, not where it leads.
    if (duro)
        archive_entry_set_hardlink(e, (app + QStringLiteral("/bin/pelmaro-social")).toUtf8().constData());
    const QByteArray datos = "x";
    // The size has to be in the entry before its header is written, because a tar header states
    // how many data bytes follow. Links and devices carry no data, so they get neither a size nor
    // a body.
    if (tipo == AE_IFREG && !duro)
        archive_entry_set_size(e, datos.size());
    archive_write_header(a, e);
    if (tipo == AE_IFREG && !duro)
        archive_write_data(a, datos.constData(), size_t(datos.size()));
    archive_entry_free(e);
    // Closing writes the end of the archive and brings usado to its final value, so the buffer is
    // cut to length only after this.
    archive_write_close(a);
    archive_write_free(a);
    return salida.left(qsizetype(usado));
}

} // namespace

// Qt Test runs the private slots in order, initTestCase first, and pairs each X_data slot with the
// test X, which then runs once per row. Publicador supplies the server, the keys and the packaging
// helpers that the tests share.
class PruebaPreparar : public QObject, private Publicador {
    Q_OBJECT

    QByteArray canario() const {
        // Lists the paths under the canary folder, hidden ones included, one per line. Comparing
        // the listing before and after a preparation shows whether an entry was added there or
        // removed; it holds names, not file contents.
        QByteArray todo;
        QDirIterator it(ruta(QStringLiteral("canario")),
                        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            todo += it.next().toUtf8() + '\n';
        return todo;
    }

private slots:
    // The order matters: the certificates made below need the anchor and team keys that claves()
    // leaves in the temporary folder, and the "otro" key pair has to exist before it can sign one.
    // A failure here stops the whole run, so later tests can count on these files.
    void initTestCase() {
        QVERIFY2(QFileInfo(firmar_).isExecutable(), "PELMARO_FIRMAR");
        QVERIFY2(QFileInfo(entorno().extractor).isExecutable(), "PELMARO_DESEMPACAR");
        QVERIFY(claves());
        QVERIFY(correr(firmar_, {QStringLiteral("claves"), ruta(QStringLiteral("otro.priv")),
                                 ruta(QStringLiteral("otro.pub"))}));
        // A certificate of another team, signed by the same anchor; and one of our team signed by another
        // key.
        QVERIFY(correr(firmar_, {QStringLiteral("certificado"), ruta(QStringLiteral("ancla.priv")),
                                 QStringLiteral("OTRO000000"), ruta(QStringLiteral("equipo.pub")),
                                 ruta(QStringLiteral("cert-otro-equipo"))}));
        // Both odd certificates cover the same equipo.pub as the good one. Each therefore differs
        // in a single respect, the team's name here kept and the signer changed, or the reverse
        // above, and each row tests one rule.
        QVERIFY(
            correr(firmar_, {QStringLiteral("certificado"), ruta(QStringLiteral("otro.priv")), equipo,
                             ruta(QStringLiteral("equipo.pub")), ruta(QStringLiteral("cert-otra-ancla"))}));
        // Creates the canary folder with one file in it, so the listing starts non-empty and an
        // archive entry aimed at the folder would find it there.
        escribir(ruta(QStringLiteral("canario/dentro")), "canario");
    }

    // Each row names a case, which preparar() turns into an archive or an address, and the exact
    // error text expected. The row's tag also becomes the archive's name on the server, so tags
    // must stay distinct after spaces turn into dashes: "an extra file" is served as
    // "an-extra-file.tar.gz".
    void preparar_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("error"); // empty: a verified copy
        // The message for a failed helper starts with the path of the program, so it is built from
        // the configured extractor instead of being written out.
        const QString fallo = QFileInfo(entorno().extractor).filePath() + QStringLiteral(" falló (2)");
        QTest::newRow("signed, same build") << "buena"
                                            << "";
        QTest::newRow("signed, higher build") << "mayor"
                                              << "";
        // The published record says build 6 in every row. A package of build 6 or 7 passes, while
        // one of build 5 is correctly signed and still refused, which keeps a record from leading
        // to a downgrade.
        QTest::newRow("lower build") << "vieja"
                                     << "Versión inesperada";
        QTest::newRow("a file changed after signing") << "alterada"
                                                      << "Firma no válida";
        QTest::newRow("an extra file") << "sobra"
                                       << "Firma no válida";
        QTest::newRow("a missing file") << "falta"
                                        << "Firma no válida";
        QTest::newRow("a changed mode") << "modo"
                                        << "Firma no válida";
        QTest::newRow("no signature folder") << "sinFirma"
                                             << "Firma no válida";
        QTest::newRow("another team") << "otroEquipo"
                                      << "Firma no válida";
        QTest::newRow("a certificate not from the anchor") << "otraAncla"
                                                           << "Firma no válida";
        // This package has the normal certificate but another identifier, so a good signature from
        // the right team is not enough by itself.
        QTest::newRow("another bundle id") << "otroId"
                                           << "Firma no válida";
        QTest::newRow("not found") << "404"
                                   << "Descarga fallida";
        QTest::newRow("ftp address") << "ftp"
                                     << "URL no válida";
        // The expected error is about the address and not about the download, so this row and the
        // ftp one are refused before any transfer and need no outside network.
        QTest::newRow("plain http to another host") << "httpAjeno"
                                                    << "URL no válida";
        // From here to the hard link, the extractor itself must turn the archive down. These
        // archives are unsigned, so if an entry were let through, the error would be the
        // signature's text instead and the row would fail.
        QTest::newRow("entry with ..") << "puntos" << fallo;
        QTest::newRow("absolute entry") << "absoluta" << fallo;
        QTest::newRow("link out of the bundle") << "enlaceFuera" << fallo;
        QTest::newRow("setuid file") << "setuid" << fallo;
        QTest::newRow("device") << "dispositivo" << fallo;
        QTest::newRow("hard link") << "duro" << fallo;
        // The asterisk accepts any non-empty error, since the wording for a broken transfer is not
        // fixed here.
        QTest::newRow("cut transfer") << "cortada"
                                      << "*";
    }
    // Builds the archive for the row, serves it, runs the preparation and compares one string:
    // obtenido stays empty on success and holds the message on failure. A single comparison thus
    // catches both an unexpected error and a missing one.
    void preparar() {
        QFETCH(QString, caso);
        QFETCH(QString, error);
        const QString nombre = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        int compilacion = 6;
        QByteArray archivo;
        ServidorArchivos::Respuesta r;
        QString url = servidor_.url(nombre + QStringLiteral(".tar.gz"));
        if (caso == QLatin1String("buena") || caso == QLatin1String("cortada")) {
            archivo = archivar(paquete(nombre, 6));
        } else if (caso == QLatin1String("mayor")) {
            archivo = archivar(paquete(nombre, 7));
        } else if (caso == QLatin1String("vieja")) {
            archivo = archivar(paquete(nombre, 5));
        } else if (caso == QLatin1String("alterada") || caso == QLatin1String("sobra") ||
                   caso == QLatin1String("falta") || caso == QLatin1String("modo") ||
                   caso == QLatin1String("sinFirma")) {
            // The package is complete and signed when paquete returns; the change is made in its
            // folder afterwards and only then archived. Doing it in another order would sign the
            // altered content and the row would prove nothing.
            const QString raiz = paquete(nombre, 6);
            if (caso == QLatin1String("alterada"))
                escribir(raiz + QStringLiteral("/lib/libsocial.so.1"), QByteArray(100000, 'c'));
            else if (caso == QLatin1String("sobra"))
                escribir(raiz + QStringLiteral("/lib/extra"), "x");
            else if (caso == QLatin1String("falta"))
                QVERIFY(QFile::remove(raiz + QStringLiteral("/bin/pelmaro-social")));
            else if (caso == QLatin1String("modo"))
                QVERIFY(::chmod(QFile::encodeName(raiz + QStringLiteral("/lib/libsocial.so.1")).constData(),
                                0777) == 0);
            else
                QVERIFY(QDir(raiz + QStringLiteral("/firma")).removeRecursively());
            archivo = archivar(raiz);
        } else if (caso == QLatin1String("otroEquipo")) {
            archivo = archivar(paquete(nombre, 6, QStringLiteral("cert-otro-equipo")));
        } else if (caso == QLatin1String("otraAncla")) {
            archivo = archivar(paquete(nombre, 6, QStringLiteral("cert-otra-ancla")));
        } else if (caso == QLatin1String("otroId")) {
            archivo = archivar(paquete(nombre, 6, QStringLiteral("cert"), QStringLiteral("social.otro")));
        } else if (caso == QLatin1String("404")) {
            r.estado = 404;
        } else if (caso == QLatin1String("ftp")) {
            url = QStringLiteral("ftp://127.0.0.1/a.tar.gz");
        } else if (caso == QLatin1String("httpAjeno")) {
            url = QStringLiteral("http://example.com/a.tar.gz");
        } else if (caso == QLatin1String("puntos")) {
            archivo = archivoCon(app + QStringLiteral("/../../canario/puesto"), AE_IFREG, 0644);
        } else if (caso == QLatin1String("absoluta")) {
            archivo = archivoCon(ruta(QStringLiteral("canario/puesto")), AE_IFREG, 0644);
        } else if (caso == QLatin1String("enlaceFuera")) {
            archivo = archivoCon(app + QStringLiteral("/lib/fuera"), AE_IFLNK, 0777, "../../../canario");
        } else if (caso == QLatin1String("setuid")) {
            archivo = archivoCon(app + QStringLiteral("/bin/x"), AE_IFREG, 04755);
        } else if (caso == QLatin1String("dispositivo")) {
            archivo = archivoCon(app + QStringLiteral("/dev"), AE_IFCHR, 0644);
        } else if (caso == QLatin1String("duro")) {
            archivo = archivoCon(app + QStringLiteral("/bin/y"), AE_IFREG, 0755, {}, true);
        }
        // Stops the row if the archive could not be made. Otherwise an empty body would be served,
        // and a row that expects an error might pass for the wrong reason. The 404, ftp and
        // foreign-host rows have no archive by design.
        QVERIFY(caso == QLatin1String("404") || url.startsWith(QLatin1String("http://example")) ||
                url.startsWith(QLatin1String("ftp")) || !archivo.isEmpty());
        r.cuerpo = archivo;
        // Half of the archive's bytes are sent before the cut: for a 40000-byte archive the
        // transfer breaks after 20000.
        if (caso == QLatin1String("cortada"))
            r.cortar = archivo.size() / 2;
        servidor_.poner(nombre + QStringLiteral(".tar.gz"), r);

        // Taken after the package is built and just before the preparation, so a difference found
        // later comes from the preparation alone.
        const QByteArray antes = canario();
        const VersionPublicada v{QStringLiteral("2.0"), compilacion, QString(), url};
        QString obtenido;
        QString copia;
        try {
            // The empty callback shows that progress reporting is optional. A failure arrives as
            // an ErrorTexto thrown through the awaited task; an exception of another type is not
            // caught and fails the test.
            copia = esperar(Actualizaciones::preparar(v, {}, entorno()));
        } catch (const ErrorTexto& e) {
            obtenido = e.mensaje();
        }
        if (error == QLatin1String("*")) {
            QVERIFY(!obtenido.isEmpty());
        } else {
            QCOMPARE(obtenido, error);
        }
        if (error.isEmpty()) {
            // The staged copy has one fixed place, the bundle's name inside the update folder, so
            // successive rows reuse it. It is verified again here, independently of the
            // preparation's own check, and the downloaded archive must be gone.
            QCOMPARE(copia, entorno().carpeta + u'/' + app);
            QVERIFY(FirmaPaquete::verificar(copia, entorno().requisito).isEmpty());
            QVERIFY(!QFileInfo::exists(entorno().carpeta + QStringLiteral("/VarovirIraroz.tar.gz")));
        }
        // Nothing is written outside the update folder, and the unpacked volume never stays.
        QCOMPARE(canario(), antes);
        // Checked for failures as well as successes, so the working folder has to be removed on
        // the error paths too.
        QVERIFY(!QFileInfo::exists(entorno().carpeta + QStringLiteral("/volumen")));
    }

    void avance_data() {
        QTest::addColumn<bool>("conLargo");
        QTest::newRow("announced length") << true;
        QTest::newRow("no length") << false;
    }
    // Serves the same kind of package with and without an announced length and collects the
    // fractions reported while it downloads.
    void avance() {
        QFETCH(bool, conLargo);
        const QString nombre = conLargo ? QStringLiteral("con-largo") : QStringLiteral("sin-largo");
        servidor_.poner(nombre, {200, archivar(paquete(nombre, 6)), conLargo, -1});
        QList<double> informados;
        const VersionPublicada v{QStringLiteral("2.0"), 6, QString(), servidor_.url(nombre)};
        esperar(Actualizaciones::preparar(
            v, [&](double f) { informados << f; }, entorno()));
        // Without a total there is no fraction to compute, so the callback must not be called at
        // all, not even with 1.0 at the end.
        if (!conLargo) {
            QVERIFY(informados.isEmpty());
            return;
        }
        QVERIFY(!informados.isEmpty());
        QCOMPARE(informados.last(), 1.0);
        // Reports are thinned out: each must be at least 0.01 above the one before, except that
        // 1.0 may follow at any distance. After 0.40, a report of 0.405 fails and 0.42 passes;
        // after 0.995, 1.0 passes.
        for (qsizetype i = 1; i < informados.size(); ++i)
            QVERIFY(informados[i] >= informados[i - 1] + 0.01 || informados[i] == 1.0);
    }

private slots:
    // Answers that leave the state as it was: a record that is not newer or cannot be read.
    void revisarSinCambio_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<int>("resultado");
        const QByteArray igual =
            "{\"version\":\"1\",\"compilacion\":6,\"notas\":\"\",\"url\":\"http://127.0.0.1/x\"}";
        QTest::newRow("same build") << 200 << igual << int(Actualizaciones::Resultado::alDia);
        QTest::newRow("older build")
            << 200 << QByteArray("{\"version\":\"1\",\"compilacion\":2,\"notas\":\"\",\"url\":\"u\"}")
            << int(Actualizaciones::Resultado::alDia);
        // The body is a readable record for build 6, which would give alDia on its own, so this
        // row shows that the HTTP status is decisive.
        QTest::newRow("not found") << 404 << igual << int(Actualizaciones::Resultado::sinConexion);
        // Build 9 is newer than the installed one, yet a record that lacks a field, or has the
        // build as text as in the next row, is rejected whole and reported like a failed
        // connection.
        QTest::newRow("no notes") << 200 << QByteArray("{\"version\":\"1\",\"compilacion\":9,\"url\":\"u\"}")
                                  << int(Actualizaciones::Resultado::sinConexion);
        QTest::newRow("build as text")
            << 200 << QByteArray("{\"version\":\"1\",\"compilacion\":\"9\",\"notas\":\"\",\"url\":\"u\"}")
            << int(Actualizaciones::Resultado::sinConexion);
    }
    void revisarSinCambio() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(int, resultado);
        QList<Lanzado> lanzados;
        // The environment receives the addresses of these two locals, so they are declared before
        // the updater and outlive it; the tests below follow the same order.
        int salidas = 0;
        Actualizaciones act(corriendo(&lanzados, &salidas, false));
        // First a newer build this copy cannot install: the manual download is offered.
        publicar(9, QStringLiteral("nada.tar.gz"));
        QCOMPARE(esperar(act.revisar(false)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::manual);
        const auto antes = act.estado();
        // Only the feed's answer is replaced, so the updater keeps the offer it already made. The
        // whole state is compared afterwards, not just its case, for a background check and then
        // for one the person starts.
        servidor_.poner(feed(), {estado, cuerpo});
        for (const bool aMano : {false, true}) {
            QCOMPARE(int(esperar(act.revisar(aMano))), resultado);
            QCOMPARE(act.estado(), antes);
        }
        QVERIFY(lanzados.isEmpty());
    }

    // Follows a build from the check to the hand-over at quit: staged first, shown on the card
    // with its restart button, then given to a shell command that swaps the bundles.
    void prepararEInstalarAlSalir() {
        QList<Lanzado> lanzados;
        int salidas = 0;
        Actualizaciones act(corriendo(&lanzados, &salidas));
        servidor_.poner(QStringLiteral("siete.tar.gz"), {200, archivar(paquete(QStringLiteral("siete"), 7))});
        publicar(7, QStringLiteral("siete.tar.gz"));
        QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::lista);
        QCOMPARE(act.avance(), std::optional<double>(1.0));
        // While a build is staged no check asks anything.
        const int pedidos = servidor_.pedidos(feed());
        // The result is still nueva, answered from the staged build; the unchanged request count
        // shows that the feed was not read again.
        QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
        QCOMPARE(servidor_.pedidos(feed()), pedidos);

        // The card is created when the build is already staged, so it must take its content from
        // the updater's current state and cannot rely on a change signal.
        AvisoActualizacion tarjeta(act);
        tarjeta.resize(240, tarjeta.sizeHint().height());
        QVERIFY(tarjeta.isVisibleTo(nullptr) || !tarjeta.isHidden());
        QVERIFY(tarjeta.findChild<QPushButton*>(QStringLiteral("reiniciarAhora")));

        act.instalarAlSalir();
        act.instalarAlSalir(); // the copy is handed over once
        QCOMPARE(lanzados.size(), 1);
        const Lanzado& l = lanzados.first();
        QCOMPARE(l.programa, QStringLiteral("/bin/sh"));
        // With sh -c, the argument after the script becomes $0 and the following ones $1 and $2:
        // here the name "actualizar", the installed bundle and the staged copy. Passing paths this
        // way keeps spaces or quotes in them from being read as shell code.
        QCOMPARE(l.argumentos.size(), 5);
        QCOMPARE(l.argumentos[0], QStringLiteral("-c"));
        QVERIFY(!l.argumentos[1].contains(QStringLiteral("setsid"))); // no reopening at quit
        QVERIFY(!l.argumentos[1].contains(ruta(QString())));          // paths only as arguments
        QCOMPARE(l.argumentos[2], QStringLiteral("actualizar"));
        QCOMPARE(l.argumentos[3], ruta(QStringLiteral("instalado/") + app));
        QCOMPARE(l.argumentos[4], entorno().carpeta + u'/' + app);
        // The application is already quitting when this is called, so the updater must not ask for
        // an exit; a restart does ask, as the next test shows.
        QCOMPARE(salidas, 0);
    }

    void reinicioTrasElArranque() {
        QList<Lanzado> lanzados;
        int salidas = 0;
        Actualizaciones::Entorno e = corriendo(&lanzados, &salidas);
        // An hour is far longer than the test takes, so the build is sure to be found inside the
        // window. The window must be set before the updater is made on this environment.
        e.ventanaReinicio = std::chrono::hours(1); // found "just after start": installed without a click
        Actualizaciones act(e);
        servidor_.poner(QStringLiteral("ocho.tar.gz"), {200, archivar(paquete(QStringLiteral("ocho"), 8))});
        publicar(8, QStringLiteral("ocho.tar.gz"));
        QCOMPARE(esperar(act.revisar(false)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::instalando);
        AvisoActualizacion tarjeta(act);
        QVERIFY(tarjeta.findChild<QWidget*>(QStringLiteral("filaActualizacion")));
        // The state turns to instalando before the exit is asked for, so the exit count is waited
        // for, whereas the state is compared at once.
        QTRY_COMPARE(salidas, 1);
        QCOMPARE(lanzados.size(), 1);
        QVERIFY(lanzados.first().argumentos[1].contains(QStringLiteral("setsid")));
        act.reiniciar(); // already installing: nothing more
        act.instalarAlSalir();
        QCOMPARE(lanzados.size(), 1);
    }

    // The record is valid but its archive is not on the server. The check still answers nueva,
    // because a newer build exists, and the failed download shows only in the state, which falls
    // back to the manual offer.
    void preparacionFallidaOfreceLaDescarga() {
        QList<Lanzado> lanzados;
        int salidas = 0;
        Actualizaciones act(corriendo(&lanzados, &salidas));
        publicar(9, QStringLiteral("no-existe.tar.gz"));
        QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::manual);
        QVERIFY(!act.ocupada());
        QList<QUrl> abiertas;
        // Replaces the program that opens links, so the click records the address instead of
        // starting a browser.
        Enlaces::fijarAbridor([&](const QUrl& u) {
            abiertas << u;
            return true;
        });
        AvisoActualizacion tarjeta(act);
        tarjeta.resize(240, tarjeta.sizeHint().height());
        auto* descargar = tarjeta.findChild<QPushButton*>(QStringLiteral("descargarActualizacion"));
        QVERIFY(descargar);
        descargar->click();
        QCOMPARE(abiertas, QList<QUrl>{QUrl(servidor_.url(QStringLiteral("no-existe.tar.gz")))});
        // Opening the link does not end the offer: the person may not finish the download, so the
        // button has to remain.
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::manual);
        // The opener holds a reference to the local list, so it is taken away before the list goes
        // out of scope.
        Enlaces::fijarAbridor({});
    }

    // A server that sends the start of the archive and then holds the connection without a byte more: the
    // download gives up once nothing has come for the idle limit, and the manual download is offered, as for
    // any failed download.
    void descargaDetenidaOfreceLaDescarga() {
        QList<Lanzado> lanzados;
        int salidas = 0;
        Actualizaciones::Entorno e = corriendo(&lanzados, &salidas);
        // Shortens the idle limit so that the test does not wait for the normal one. It limits the
        // silence between bytes, not the length of the whole download.
        e.sinDatos = std::chrono::milliseconds(300);
        const QByteArray archivo = archivar(paquete(QStringLiteral("detenida"), 9));
        QVERIFY(!archivo.isEmpty());
        servidor_.poner(QStringLiteral("detenida.tar.gz"),
                        {.estado = 200, .cuerpo = archivo, .cortar = archivo.size() / 2, .retener = true});
        publicar(9, QStringLiteral("detenida.tar.gz"));
        Actualizaciones act(e);
        QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::manual);
        QVERIFY(!act.ocupada());
        QVERIFY(lanzados.isEmpty());
        // One request means that the updater gave up after the stall and did not start the
        // download again.
        QCOMPARE(servidor_.pedidos(QStringLiteral("detenida.tar.gz")), 1);
        // Lets go of the connection the server is still holding, so it does not linger into the
        // tests that follow.
        servidor_.soltar();
    }

    // A connection dropped before any answer: the network layer sends the request again by itself, and when
    // that one stalls the download still gives up after the idle limit.
    void descargaRepetidaQueSeDetiene() {
        QList<Lanzado> lanzados;
        int salidas = 0;
        Actualizaciones::Entorno e = corriendo(&lanzados, &salidas);
        e.sinDatos = std::chrono::milliseconds(300);
        const QByteArray archivo = archivar(paquete(QStringLiteral("repetida"), 9));
        servidor_.poner(
            QStringLiteral("repetida.tar.gz"),
            {.estado = 200, .cuerpo = archivo, .cortar = archivo.size() / 2, .retener = true, .colgar = 1});
        publicar(9, QStringLiteral("repetida.tar.gz"));
        Actualizaciones act(e);
        QCOMPARE(esperar(act.revisar(true)), Actualizaciones::Resultado::nueva);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::manual);
        QCOMPARE(servidor_.pedidos(QStringLiteral("repetida.tar.gz")), 2);
        servidor_.soltar();
    }

    // The background loop checks at once when started: one loop however often it is started, none without a
    // build number.
    void empezar_data() {
        QTest::addColumn<qint64>("compilacion");
        QTest::addColumn<int>("veces");
        QTest::addColumn<int>("bucles");
        QTest::newRow("build 6, started once") << qint64(6) << 1 << 1;
        QTest::newRow("build 6, started twice") << qint64(6) << 2 << 1;
        QTest::newRow("build 0") << qint64(0) << 2 << 0;
        QTest::newRow("negative build") << qint64(-3) << 1 << 0;
    }
    void empezar() {
        QFETCH(qint64, compilacion);
        QFETCH(int, veces);
        QFETCH(int, bucles);
        QList<Lanzado> lanzados;
        int salidas = 0;
        // Installing is switched off, so for builds 0 and -3, where the published build 6 is
        // newer, a check ends in the manual offer. A staged build would silence later checks and
        // upset the counts.
        Actualizaciones::Entorno e = corriendo(&lanzados, &salidas, false);
        e.compilacion = compilacion;
        publicar(6, QStringLiteral("nada.tar.gz"));
        const int antes = servidor_.pedidos(feed());
        Actualizaciones act(e);
        for (int i = 0; i < veces; ++i)
            act.empezar();
        // Checks of the person's after the loops' first ones: each asks once more, and by the second any
        // loop started has asked too.
        esperar(act.revisar(true));
        // The loop's request may reach the server after the person's check has finished, so this
        // count is waited for. For build 6 it is 1 + 1 = 2 and then 3, whether started once or
        // twice; for build 0 it is 1 and then 2.
        QTRY_COMPARE_WITH_TIMEOUT(servidor_.pedidos(feed()) - antes, bucles + 1, 30000);
        esperar(act.revisar(true));
        QCOMPARE(servidor_.pedidos(feed()) - antes, bucles + 2);
    }

    // With one CPU the global pool has a single thread, which Qt's painting also waits on: a preparation
    // (a child process, the signature check and its hashing) needs none of it, even while it is taken.
    void unaCpu() {
        QThreadPool* global = QThreadPool::globalInstance();
        const int hilos = global->maxThreadCount();
        global->setMaxThreadCount(1);
        QSemaphore soltar;
        // This task occupies the pool's only thread until the semaphore is released, so any work
        // the preparation queued there would never start and the wait below would not end.
        global->start([&soltar] { soltar.acquire(); });
        // Runs on every way out, including a failed comparison. The release must come first, or
        // waitForDone would wait forever for the blocked task; the old thread limit returns once
        // the pool is empty.
        const auto restaurar = qScopeGuard([&] {
            soltar.release();
            global->waitForDone();
            global->setMaxThreadCount(hilos);
        });
        const QString nombre = QStringLiteral("una-cpu");
        servidor_.poner(nombre + QStringLiteral(".tar.gz"), {200, archivar(paquete(nombre, 7))});
        const VersionPublicada v{QStringLiteral("2.0"), 7, QString(),
                                 servidor_.url(nombre + QStringLiteral(".tar.gz"))};
        QCOMPARE(esperar(Actualizaciones::preparar(v, {}, entorno())), entorno().carpeta + u'/' + app);
        QCOMPARE(global->activeThreadCount(), 1); // still held by this test
    }

    // A background check and one the person starts find the same build: one preparation runs.
    void unaPreparacionALaVez() {
        QList<Lanzado> lanzados;
        int salidas = 0;
        Actualizaciones act(corriendo(&lanzados, &salidas));
        servidor_.poner(QStringLiteral("nueve.tar.gz"), {200, archivar(paquete(QStringLiteral("nueve"), 9))});
        publicar(9, QStringLiteral("nueve.tar.gz"));
        const int antes = servidor_.pedidos(QStringLiteral("nueve.tar.gz"));
        // A QCoro task starts running when it is called, so both checks are under way before the
        // first is awaited. Tasks can only be moved, hence the std::move when they are handed to
        // esperar.
        auto fondo = act.revisar(false);
        auto aMano = act.revisar(true);
        QCOMPARE(esperar(std::move(fondo)), Actualizaciones::Resultado::nueva);
        QCOMPARE(esperar(std::move(aMano)), Actualizaciones::Resultado::nueva);
        // Both checks report the new build, but its archive is fetched once: the second check
        // joins or leaves alone the preparation in progress instead of writing to the same folder
        // at the same time.
        QCOMPARE(servidor_.pedidos(QStringLiteral("nueve.tar.gz")) - antes, 1);
        QCOMPARE(act.estado().caso, Actualizaciones::Caso::lista);
    }
};

// Several tests create the update card, a widget, so they need the application object and event
// loop that this macro sets up before running the slots.
QTEST_MAIN(PruebaPreparar)
#include "PruebaPreparar.moc"
