/*
 * Drives the sign-in screen against a fake backend whose calls wait until the test completes or
 * fails them, so each state between a click and its answer can be checked. All tests but three
 * build an `EnAcceso`, find the widgets by object name, act on them as a person would, and then
 * compare the recorded call and what the screen shows. A sign-in is followed past the backend's
 * answer to the loaded store, because the screen stays busy until then. The last tests read pixels
 * of the grabbed widgets to check colours and distances.
 */
#include "Banco.h"
#include "Capturas.h"
#include "Escenario.h"
#include "SocialData/Cancelado.h"
#include "SocialData/ErrorSocial.h"
#include "SocialData/FaltaCodigo.h"
#include "SocialUI/acceso/AccesoSocial.h"
#include "SocialUI/acceso/LogoG.h"
#include "SocialUI/acceso/VistaAcceso.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using Modo = VistaAcceso::Modo;
// Lets the mode travel in a QVariant, which addColumn and QFETCH need for the data tables.
Q_DECLARE_METATYPE(VistaAcceso::Modo)

namespace {

// The screen over a live store on the fake backend; the provider list answered at once with `proveedores`.
struct EnAcceso {
    // Declared before the screen and so destroyed after it: the screen is built on a reference to
    // this store.
    Banco banco;
    // Held by pointer so that a test can destroy the screen while a call is still waiting.
    std::unique_ptr<VistaAcceso> vista;

    // With the default empty set the provider list is still answered, with nobody in it, so no
    // provider call is left waiting. The screen is really shown, since the visibility checks would
    // otherwise fail for each widget.
    explicit EnAcceso(const QSet<QString>& proveedores = {}) {
        QVERIFY(banco.store->fase() == Store::Fase::cargando);
        vista = std::make_unique<VistaAcceso>(*banco.store);
        vista->resize(1360, 840);
        vista->show();
        contestarProveedores(proveedores);
    }

    // Answers as many provider requests as are waiting, and does nothing when there are none. A
    // test calls it again after a change of mode that has built a new provider block.
    void contestarProveedores(const QSet<QString>& proveedores) {
        while (banco.servidor.pendientesDe(QStringLiteral("proveedores")) > 0)
            banco.servidor.completar(QStringLiteral("proveedores"), proveedores);
    }

    // Finds a widget by type and object name, hidden ones included. A missing name ends the whole
    // run with that name in the message, instead of a null pointer being used later.
    template <typename T = QWidget> T* w(const QString& nombre) const {
        T* x = vista->findChild<T*>(nombre);
        if (!x)
            qFatal("no hay %s", qPrintable(nombre));
        return x;
    }
    QLineEdit* campo(const QString& nombre) const { return w<QLineEdit>(nombre); }
    QPushButton* boton(const QString& nombre = QStringLiteral("continuar")) const {
        return w<QPushButton>(nombre);
    }
    void escribir(const QString& nombre, const QString& texto) const { campo(nombre)->setText(texto); }
    // A hidden label counts as no message, whatever text it still holds; an empty result therefore
    // means that the person sees no error.
    QString error() const {
        return w<QLabel>(QStringLiteral("error"))->isVisible() ? w<QLabel>("error")->text() : QString();
    }
    QString aviso() const {
        return w<QLabel>(QStringLiteral("aviso"))->isVisible() ? w<QLabel>("aviso")->text() : QString();
    }
    // Serves the calls whose arguments were recorded as a list of strings; `iniciarConApple`
    // records a tuple and is read with its own type.
    QStringList argumentos(const QString& llamada) const {
        return banco.servidor.argumento<QStringList>(llamada);
    }
};

} // namespace

// Qt Test runs the private slots as tests; a slot named like another with "_data" at its end fills
// the table for that one, which then runs once per row.
class PruebaAcceso : public QObject {
    Q_OBJECT

private slots:
    // Runs once, ahead of the first test, as the application's main also installs the theme before
    // it makes its window.
    void initTestCase() { Simbolos::instalarTema(); }

    // Each row gives the mode, the four fields and whether the main action may run. A mode looks
    // only at its own fields, so the others are left empty in the rows.
    void listo_data() {
        QTest::addColumn<Modo>("modo");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("contrasena");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("listo");
        // Passwords and codes.
        QTest::newRow("entrar") << Modo::entrar << ""
                                << "a@b"
                                << "123456"
                                << "" << true;
        // Six characters is the least a password may have: "123456" passes above and "12345" does
        // not.
        QTest::newRow("entrar 5 caracteres") << Modo::entrar << ""
                                             << "a@b"
                                             << "12345"
                                             << "" << false;
        // The address needs an "@" but no dot after it: "a@b" passes, "ab.org" does not.
        QTest::newRow("entrar sin arroba") << Modo::entrar << ""
                                           << "ab.org"
                                           << "123456"
                                           << "" << false;
        QTest::newRow("entrar correo con blancos") << Modo::entrar << ""
                                                   << "  A@B.org\t"
                                                   << "123456"
                                                   << "" << true;
        // Length is counted in characters as a person sees them. This row has six, although the
        // skin tone and the flag each take two code points.
        QTest::newRow("seis emoji son seis") << Modo::entrar << ""
                                             << "a@b"
                                             << "😀👍🏽🇲🇽😀😀😀"
                                             << "" << true;
        // Five visible characters are 7 code points and 14 UTF-16 units here, so a check on
        // QString::size() would wrongly let this password through.
        QTest::newRow("cinco emoji son cinco") << Modo::entrar << ""
                                               << "a@b"
                                               << "😀👍🏽🇲🇽😀😀"
                                               << "" << false;
        // A password is not trimmed before it is counted: six blanks are six characters.
        QTest::newRow("contraseña de blancos cuenta") << Modo::entrar << ""
                                                      << "a@b"
                                                      << "      "
                                                      << "" << true;
        QTest::newRow("crear") << Modo::crear << "Ana"
                               << "a@b"
                               << "123456"
                               << "" << true;
        // The name, unlike the password, is trimmed first, so blanks and tabs alone are the same
        // as no name.
        QTest::newRow("crear nombre en blanco") << Modo::crear << " \t "
                                                << "a@b"
                                                << "123456"
                                                << "" << false;
        QTest::newRow("crear nombre vacío") << Modo::crear << ""
                                            << "a@b"
                                            << "123456"
                                            << "" << false;
        QTest::newRow("código") << Modo::codigo << ""
                                << ""
                                << ""
                                << "123456" << true;
        // Blanks and hyphens between the digits are left out of the count, so a code pasted as
        // "123 456" or "12-34-56" still has six.
        QTest::newRow("código con espacio") << Modo::codigo << ""
                                            << ""
                                            << ""
                                            << "123 456" << true;
        QTest::newRow("código con guiones") << Modo::codigo << ""
                                            << ""
                                            << ""
                                            << "12-34-56" << true;
        // Exactly six digits are asked for; a longer code is refused, not cut short.
        QTest::newRow("siete dígitos") << Modo::codigo << ""
                                       << ""
                                       << ""
                                       << "1234567" << false;
        QTest::newRow("cinco y una letra") << Modo::codigo << ""
                                           << ""
                                           << ""
                                           << "12345a" << false;
        // Six digits by Unicode's reckoning, but only 0 to 9 count. A check with QChar::isDigit()
        // would accept them.
        QTest::newRow("arábigo-índicos") << Modo::codigo << ""
                                         << ""
                                         << ""
                                         << "١٢٣٤٥٦" << false;
        // The sign for one half is a number in Unicode without being a digit, so this code has
        // only five digits.
        QTest::newRow("un medio") << Modo::codigo << ""
                                  << ""
                                  << ""
                                  << "12345½" << false;
        // Asking for a new password needs nothing but an address with an "@", even with nothing
        // behind it.
        QTest::newRow("olvide") << Modo::olvide << ""
                                << "a@"
                                << ""
                                << "" << true;
        QTest::newRow("olvide vacío") << Modo::olvide << ""
                                      << ""
                                      << ""
                                      << "" << false;
        // Needs both the code and a new password of at least six characters: "secreto" has seven,
        // "corta" in the next row five. The empty address does not block it.
        QTest::newRow("restablecer") << Modo::restablecer << ""
                                     << ""
                                     << "secreto"
                                     << "123456" << true;
        QTest::newRow("restablecer contraseña corta") << Modo::restablecer << ""
                                                      << ""
                                                      << "corta"
                                                      << "123456" << false;
        QTest::newRow("restablecer sin código") << Modo::restablecer << ""
                                                << ""
                                                << "secreto"
                                                << "12345" << false;
    }
    void listo() {
        QFETCH(Modo, modo);
        QFETCH(QString, nombre);
        QFETCH(QString, correo);
        QFETCH(QString, contrasena);
        QFETCH(QString, codigo);
        QFETCH(bool, listo);
        EnAcceso p;
        // The mode is set before the fields are filled, because entering `olvide` or `restablecer`
        // empties the code and the password.
        p.vista->cambiar(modo);
        for (auto [campo, texto] : {std::pair{"nombre", nombre}, std::pair{"correo", correo},
                                    std::pair{"contrasena", contrasena}, std::pair{"codigo", codigo}})
            p.escribir(campo, texto);
        QCOMPARE(p.vista->listo(), listo);
        QCOMPARE(p.boton()->isEnabled(), listo);
        // Return in a field runs the main action only when it may.
        QLineEdit* campo = p.campo(modo == Modo::codigo   ? "codigo"
                                   : modo == Modo::olvide ? "correo"
                                                          : "contrasena");
        QTest::keyClick(campo, Qt::Key_Return);
        QCOMPARE(p.vista->trabajando(), listo);
        // Provider requests are taken out of the count, since a change of mode can start one. In
        // `crear` with a ready form two calls wait, `registrarse` and `proveedores`, and 2 - 1
        // leaves the one expected.
        QCOMPARE(int(p.banco.servidor.pendientes.size()) - p.banco.servidor.pendientesDe("proveedores"),
                 listo ? 1 : 0);
    }

    // Follows one sign-in through its longest path: password, unconfirmed account, code, load of
    // the data, and back to the first form.
    void correoNormalizadoSubtituloComoEscrito() {
        EnAcceso p;
        p.escribir("correo", "  Ana.Ruiz@Ejemplo.ORG\t");
        p.escribir("contrasena", " clave ");
        p.boton()->click();
        // The password goes as typed, blanks included; the address trimmed and in lower case.
        QCOMPARE(p.argumentos("iniciarSesion"), (QStringList{"ana.ruiz@ejemplo.org", " clave "}));
        QVERIFY(p.w<QProgressBar>("girando")->isVisible());
        QVERIFY(!p.boton()->isEnabled());
        QVERIFY(p.banco.servidor.fallar("iniciarSesion", FaltaCodigo()));
        // An unconfirmed account: to the code, silently, password kept.
        QCOMPARE(p.vista->modo(), Modo::codigo);
        QCOMPARE(p.error(), QString());
        QVERIFY(!p.vista->trabajando());
        // The subtitle repeats the address exactly as typed, blanks and capitals included, while
        // the backend got the trimmed one in lower case.
        QCOMPARE(p.w<QLabel>("subtitulo")->text(),
                 QStringLiteral("Te enviamos un código de 6 dígitos a\n  Ana.Ruiz@Ejemplo.ORG\t"));
        QCOMPARE(p.w<QLabel>("titulo")->text(), "Revisa tu correo");
        QCOMPARE(p.boton()->text(), "Confirmar");
        p.escribir("codigo", "123 456");
        QTest::keyClick(p.campo("codigo"), Qt::Key_Return);
        // The code is sent as bare digits, so "123 456" arrives as "123456". The address comes
        // from the field filled in the earlier mode.
        QCOMPARE(p.argumentos("confirmar"), (QStringList{"ana.ruiz@ejemplo.org", "123456"}));
        QVERIFY(p.banco.servidor.completar("confirmar", QStringLiteral("ana")));
        // Busy until the store has loaded the person's data.
        QVERIFY(p.vista->trabajando());
        // Both names are entered before the load is completed, as in the other tests that follow a
        // sign-in to the end.
        p.banco.servidor.automaticas << "escucharSocial"
                                     << "escucharGuia";
        p.banco.completarCarga(datosBase());
        QCOMPARE(p.banco.store->yo(), "ana");
        QCOMPARE(p.banco.store->fase(), Store::Fase::lista);
        QVERIFY(!p.vista->trabajando());
        // Back in "Volver", the address and password are kept.
        p.boton("volver")->click();
        QCOMPARE(p.campo("correo")->text(), "  Ana.Ruiz@Ejemplo.ORG\t");
        QCOMPARE(p.campo("contrasena")->text(), " clave ");
    }

    void crearYErroresEnPantalla() {
        EnAcceso p;
        p.boton("crearCuenta")->click();
        QCOMPARE(p.vista->modo(), Modo::crear);
        QVERIFY(p.campo("nombre")->isVisible());
        QCOMPARE(p.campo("contrasena")->placeholderText(), "Contraseña (mínimo 6)");
        p.escribir("nombre", "\t Ana María  ");
        p.escribir("correo", "ana@x.org");
        p.escribir("contrasena", "secreto");
        p.boton()->click();
        // The name is trimmed at both ends and keeps its inner blank: "\t Ana María  " is sent as
        // "Ana María".
        QCOMPARE(p.argumentos("registrarse"), (QStringList{"Ana María", "ana@x.org", "secreto"}));
        QVERIFY(p.banco.servidor.fallar(
            "registrarse", ErrorSocial(QStringLiteral("Ya hay una cuenta con este correo. Inicia sesión."))));
        QCOMPARE(p.error(), "Ya hay una cuenta con este correo. Inicia sesión.");
        // Mode, fields and the store's error text stay.
        QCOMPARE(p.vista->modo(), Modo::crear);
        QCOMPARE(p.campo("nombre")->text(), "\t Ana María  ");
        QCOMPARE(p.campo("contrasena")->text(), "secreto");
        // The failure belongs to the screen alone; the store's own error stays unset.
        QCOMPARE(p.banco.store->error(), std::nullopt);
        // The fields are still valid, so the same data can be sent again without retyping.
        QVERIFY(p.boton()->isEnabled());
        Capturas::guardar(*p.vista, QStringLiteral("acceso-crear-error"));
        // The next try clears the message at its start.
        p.boton()->click();
        QCOMPARE(p.error(), QString());
        QVERIFY(
            p.banco.servidor.fallar("registrarse", ErrorSocial(QStringLiteral("Escribe un correo válido."))));
        QCOMPARE(p.error(), "Escribe un correo válido.");
    }

    // Each row is one link: the mode it is pressed in, its object name and the mode it leads to.
    // "volver" leads to `entrar` from all three modes that have it here.
    void cambiosDeModo_data() {
        QTest::addColumn<Modo>("desde");
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<Modo>("hasta");
        QTest::newRow("olvidé") << Modo::entrar << "olvide" << Modo::olvide;
        QTest::newRow("crear una") << Modo::entrar << "crearCuenta" << Modo::crear;
        QTest::newRow("ya tengo cuenta") << Modo::crear << "yaTengoCuenta" << Modo::entrar;
        QTest::newRow("volver de código") << Modo::codigo << "volver" << Modo::entrar;
        QTest::newRow("volver de olvidé") << Modo::olvide << "volver" << Modo::entrar;
        QTest::newRow("volver de restablecer") << Modo::restablecer << "volver" << Modo::entrar;
    }
    void cambiosDeModo() {
        QFETCH(Modo, desde);
        QFETCH(QString, enlace);
        QFETCH(Modo, hasta);
        EnAcceso p;
        p.vista->cambiar(desde);
        // Filled after the change to the starting mode; in the rows that start from `olvide` or
        // `restablecer`, that change would have emptied the password and the code again.
        p.escribir("correo", "a@b");
        p.escribir("contrasena", "secreto");
        p.escribir("codigo", "12");
        // Puts a message on the screen, so that its removal by the click can be seen.
        p.vista->setError(QStringLiteral("antes"));
        QVERIFY(p.boton(enlace)->isVisible());
        p.boton(enlace)->click();
        QCOMPARE(p.vista->modo(), hasta);
        // Every switch removes the messages; only olvide and restablecer empty the code and the password.
        QCOMPARE(p.error(), QString());
        QCOMPARE(p.vista->error(), std::nullopt);
        // Among these rows only "olvidé" ends in a mode that empties the password; the other five
        // must keep "secreto".
        const bool vacia = hasta == Modo::olvide || hasta == Modo::restablecer;
        QCOMPARE(p.campo("contrasena")->text(), vacia ? "" : "secreto");
        QCOMPARE(p.campo("correo")->text(), "a@b");
        // The keyboard goes to the mode's first field.
        QCOMPARE(p.vista->focusWidget()->objectName(), hasta == Modo::crear ? "nombre"
                                                       : hasta == Modo::entrar || hasta == Modo::olvide
                                                           ? "correo"
                                                           : "codigo");
        // The Apple and Google block shows exactly in the modes that have it.
        QCOMPARE(p.vista->accesoSocial() != nullptr, hasta == Modo::entrar || hasta == Modo::crear);
    }

    // Covers recovery from the request for a code to a refused new password. The mode changes by
    // itself once the backend has accepted the request.
    void olvideLlevaARestablecer() {
        EnAcceso p;
        p.boton("olvide")->click();
        QCOMPARE(p.w<QLabel>("titulo")->text(), "Recupera tu cuenta");
        QVERIFY(!p.boton("reenviar")->isVisible());
        p.escribir("correo", " Ana@X.org ");
        QTest::keyClick(p.campo("correo"), Qt::Key_Return);
        QCOMPARE(p.banco.servidor.detalle("recuperarContrasena"), "ana@x.org");
        QVERIFY(p.banco.servidor.completar("recuperarContrasena"));
        QCOMPARE(p.vista->modo(), Modo::restablecer);
        QVERIFY(!p.vista->trabajando());
        // The arrival in `restablecer` is no resend, so the notice about a new code must not show;
        // the subtitle says where the code went.
        QCOMPARE(p.aviso(), QString());
        QCOMPARE(p.campo("codigo")->text(), "");
        QCOMPARE(p.campo("contrasena")->text(), "");
        QCOMPARE(p.campo("contrasena")->placeholderText(), "Contraseña nueva (mínimo 6)");
        // The two blanks before "y" are right: one was typed after the address and one belongs to
        // the sentence.
        QCOMPARE(p.vista->subtitulo(),
                 "Escribe el código de 6 dígitos que enviamos a\n Ana@X.org  y tu contraseña nueva.");
        p.escribir("codigo", "12-34-56");
        p.escribir("contrasena", "nueva-1");
        p.boton()->click();
        // The address typed in the first step is used again, normalized once more, next to the
        // bare digits and the new password.
        QCOMPARE(p.argumentos("restablecerContrasena"), (QStringList{"ana@x.org", "123456", "nueva-1"}));
        QVERIFY(p.banco.servidor.fallar(
            "restablecerContrasena",
            ErrorSocial(QStringLiteral("La contraseña nueva debe ser distinta de la anterior."))));
        QCOMPARE(p.error(), "La contraseña nueva debe ser distinta de la anterior.");
        // A refusal leaves the code as it was typed, hyphens included, so only the password has to
        // be changed.
        QCOMPARE(p.campo("codigo")->text(), "12-34-56");
    }

    // The same button leads to a different call in each mode: one resends the code of a new
    // account, the other asks for recovery again.
    void reenviar_data() {
        QTest::addColumn<Modo>("modo");
        QTest::addColumn<QString>("llamada");
        QTest::newRow("código de la cuenta") << Modo::codigo << "reenviarCodigo";
        QTest::newRow("código para restablecer") << Modo::restablecer << "recuperarContrasena";
    }
    void reenviar() {
        QFETCH(Modo, modo);
        QFETCH(QString, llamada);
        EnAcceso p;
        p.escribir("correo", " B@X.org");
        p.vista->cambiar(modo);
        p.vista->setError(QStringLiteral("viejo"));
        p.boton("reenviar")->click();
        // Not guarded: each press is one more request.
        p.boton("reenviar")->click();
        QCOMPARE(p.banco.servidor.pendientesDe(llamada), 2);
        QCOMPARE(p.banco.servidor.detalle(llamada), "b@x.org");
        // A resend does not make the form busy, so a code that has already arrived can still be
        // confirmed meanwhile.
        QVERIFY(!p.vista->trabajando());
        // Answers one of the two waiting requests; the other is kept to fail further down, with
        // the notice already on the screen.
        QVERIFY(p.banco.servidor.completar(llamada));
        QCOMPARE(p.aviso(), "Te enviamos un código nuevo.");
        QCOMPARE(p.error(), QString());
        QVERIFY(p.banco.servidor.fallar(
            llamada, ErrorSocial(QStringLiteral("Espera un minuto antes de intentarlo otra vez."))));
        // A failed resend shows its error over the notice, which stays.
        QCOMPARE(p.error(), "Espera un minuto antes de intentarlo otra vez.");
        QCOMPARE(p.aviso(), "Te enviamos un código nuevo.");
        // A wrong code: the main action clears the error, not the notice.
        p.escribir("codigo", "000000");
        // Needed only in `restablecer`; in `codigo` the password plays no part in whether the
        // action may run.
        p.escribir("contrasena", "secreto");
        p.boton()->click();
        const QString principal = modo == Modo::codigo ? "confirmar" : "restablecerContrasena";
        QCOMPARE(p.error(), QString());
        QVERIFY(p.banco.servidor.fallar(
            principal, ErrorSocial(QStringLiteral("El código no es correcto o ya venció."))));
        QCOMPARE(p.error(), "El código no es correcto o ya venció.");
        QCOMPARE(p.aviso(), "Te enviamos un código nuevo.");
        // With both messages showing, the error stands above the notice.
        QVERIFY(p.w<QLabel>("error")->y() < p.w<QLabel>("aviso")->y());
        Capturas::guardar(*p.vista, modo == Modo::codigo
                                        ? QStringLiteral("acceso-codigo-error-y-aviso")
                                        : QStringLiteral("acceso-restablecer-error-y-aviso"));
    }

    // Two Returns and a click while the first call is waiting must give one request. The busy
    // state stops the later ones, and the failure at the end makes the form usable again.
    void dosReturnUnaLlamada() {
        EnAcceso p;
        p.escribir("correo", "a@b");
        p.escribir("contrasena", "secreto");
        QTest::keyClick(p.campo("contrasena"), Qt::Key_Return);
        QTest::keyClick(p.campo("contrasena"), Qt::Key_Return);
        p.boton()->click();
        QCOMPARE(p.banco.servidor.pendientesDe("iniciarSesion"), 1);
        Capturas::guardar(*p.vista, QStringLiteral("acceso-trabajando"));
        QVERIFY(p.banco.servidor.fallar("iniciarSesion",
                                        ErrorSocial(QStringLiteral("Correo o contraseña incorrectos."))));
        QCOMPARE(p.error(), "Correo o contraseña incorrectos.");
        QCOMPARE(p.boton()->text(), "Iniciar sesión");
    }

    // Without a backend each action ends at once: nothing becomes busy and no error appears.
    void sinServidorNadaPasa() {
        Escenario e;
        VistaAcceso v(*e.store);
        v.findChild<QLineEdit*>("correo")->setText("a@b");
        v.findChild<QLineEdit*>("contrasena")->setText("secreto");
        // The form is ready, so it is not the check of the fields that stops `continuar` below.
        QVERIFY(v.listo());
        v.continuar();
        QVERIFY(!v.trabajando());
        QCOMPARE(v.error(), std::nullopt);
        v.accesoSocial()->trabajar([](Servidor& s) { return s.iniciarConGoogle(); });
        QVERIFY(!v.accesoSocial()->trabajando());
        v.accesoSocial()->prepararApple();
        // A readable token is given, so a missing one cannot be the reason why nothing starts.
        v.accesoSocial()->terminarApple(AccesoSocial::AutorizacionApple{QByteArray("token"), std::nullopt});
        QVERIFY(!v.accesoSocial()->trabajando());
        QCOMPARE(v.error(), std::nullopt);
    }

    // ---- Apple and Google ------------------------------------------------------------------------------

    void proveedores_data() {
        QTest::addColumn<QSet<QString>>("proveedores");
        QTest::newRow("ninguno") << QSet<QString>{};
        QTest::newRow("google") << QSet<QString>{"google"};
        QTest::newRow("apple") << QSet<QString>{"apple"};
        QTest::newRow("ambos") << QSet<QString>{"apple", "google"};
    }
    void proveedores() {
        QFETCH(QSet<QString>, proveedores);
        EnAcceso p(proveedores);
        QCOMPARE(p.vista->accesoSocial()->isVisible(), !proveedores.isEmpty());
        // The divider belongs to the buttons: it shows with at least one provider and goes with
        // the last.
        QCOMPARE(p.w("divisionO")->isVisible(), !proveedores.isEmpty());
        QCOMPARE(p.w("continuarApple")->isVisible(), proveedores.contains("apple"));
        QCOMPARE(p.w("continuarGoogle")->isVisible(), proveedores.contains("google"));
        QVERIFY(!p.w("cancelarWeb")->isVisible());
        // A new block each time the mode shows it again, which asks again.
        p.boton("crearCuenta")->click();
        // The old block is deleted later by an event. Delivering that event here leaves only the
        // new block's buttons to be found by name; otherwise the lookups could return the old
        // ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(p.banco.servidor.pendientesDe("proveedores"), 1);
        // Until the new request is answered the block offers no Google button, even though the
        // earlier block had shown it.
        QVERIFY(!p.w("continuarGoogle")->isVisible());
        p.contestarProveedores(proveedores);
        QCOMPARE(p.w("continuarGoogle")->isVisible(), proveedores.contains("google"));
    }

    // Takes the web sign-ins through their three ends: cancelled, failed and completed.
    void botonesOcupadosYCancelacion() {
        EnAcceso p({"apple", "google"});
        p.vista->setError(QStringLiteral("del formulario"));
        p.boton("continuarGoogle")->click();
        // A start clears the form's message; the block is busy, not the form.
        QCOMPARE(p.error(), QString());
        QCOMPARE(p.banco.servidor.pendientesDe("iniciarConGoogle"), 1);
        QVERIFY(!p.boton("continuarGoogle")->isEnabled());
        // One running sign-in disables both buttons, whichever of them was pressed.
        QVERIFY(!p.boton("continuarApple")->isEnabled());
        QVERIFY(p.w("cancelarWeb")->isVisible());
        QVERIFY(!p.vista->trabajando());
        // Cancelling is no error: the buttons return and no message appears.
        QVERIFY(p.banco.servidor.fallar("iniciarConGoogle", Cancelado()));
        QCOMPARE(p.error(), QString());
        QVERIFY(p.boton("continuarGoogle")->isEnabled());
        QVERIFY(!p.w("cancelarWeb")->isVisible());

        // This button starts the web flow, `iniciarConAppleWeb`. A token handed to `terminarApple`
        // goes to `iniciarConApple` instead.
        p.boton("continuarApple")->click();
        QVERIFY(p.banco.servidor.fallar("iniciarConAppleWeb",
                                        ErrorSocial(QStringLiteral("Sin conexión a internet."))));
        QCOMPARE(p.error(), "Sin conexión a internet.");
        QCOMPARE(p.banco.store->error(), std::nullopt);
        p.boton("continuarGoogle")->click();
        QVERIFY(p.banco.servidor.completar("iniciarConGoogle", QStringLiteral("ana")));
        // The backend's answer is not the end: the block stays busy until the store has loaded the
        // person's data.
        QVERIFY(p.vista->accesoSocial()->trabajando());
        p.banco.servidor.automaticas << "escucharSocial"
                                     << "escucharGuia";
        p.banco.completarCarga(datosBase());
        QCOMPARE(p.banco.store->yo(), "ana");
        QVERIFY(!p.vista->accesoSocial()->trabajando());
    }

    // Checks the two halves of Apple's own sign-in: `prepararApple` makes the request and keeps a
    // nonce, and `terminarApple` turns the result into a message or a call that uses that nonce.
    void terminarApple() {
        using A = AccesoSocial::AutorizacionApple;
        using E = AccesoSocial::ErrorApple;
        EnAcceso p({"apple"});
        AccesoSocial* s = p.vista->accesoSocial();
        const AccesoSocial::PeticionApple peticion = s->prepararApple();
        QCOMPARE(peticion.alcances, (QStringList{"fullName", "email"}));
        // The request carries only the hash of the nonce, and the backend later gets the nonce
        // itself, so the two can be matched.
        QCOMPARE(peticion.nonce, AccesoSocial::sha256(s->nonce()));
        // A SHA-256 digest has 32 bytes, written as 64 hexadecimal digits; the nonce has 32
        // characters of its own.
        QCOMPARE(peticion.nonce.size(), 64);
        QCOMPARE(s->nonce().size(), 32);

        // The person cancelled: an earlier message stays, nothing is called.
        p.vista->setError(QStringLiteral("antes"));
        s->terminarApple(E{1001, QStringLiteral("cancelado")});
        QCOMPARE(p.error(), "antes");
        // Any other text would hide the cause: for this code the error's own words are shown,
        // while code 1001 above is passed over in silence.
        s->terminarApple(E{1000, QStringLiteral("La solicitud falló.")});
        QCOMPARE(p.error(), "La solicitud falló.");
        // No token, or bytes that are not UTF-8.
        for (const A& sinToken :
             {A{std::nullopt, std::nullopt}, A{QByteArray("\xff\xfe", 2), std::nullopt}}) {
            // Cleared on each pass, or the message of the first case would let the second one pass
            // unseen.
            p.vista->setError(std::nullopt);
            s->terminarApple(sinToken);
            QCOMPARE(p.error(), "Apple no devolvió la identificación. Intenta de nuevo.");
        }
        // None of the four results so far may have reached the backend.
        QCOMPARE(p.banco.servidor.pendientesDe("iniciarConApple"), 0);

        using Args = std::tuple<QString, QString, std::optional<QString>>;
        // No name at all is passed on as nullopt, which stays distinct from the empty name in the
        // next case.
        s->terminarApple(A{QByteArray("tok-1"), std::nullopt});
        QCOMPARE(p.banco.servidor.argumento<Args>("iniciarConApple"),
                 Args("tok-1", s->nonce(), std::nullopt));
        // Ends the call, so that the block is free and the next token can be sent.
        QVERIFY(p.banco.servidor.fallar("iniciarConApple", Cancelado()));
        // A name whose parts are all empty becomes an empty string, not nullopt.
        s->terminarApple(A{QByteArray("tok-2"), AccesoSocial::NombreApple{}});
        QCOMPARE(p.banco.servidor.argumento<Args>("iniciarConApple"), Args("tok-2", s->nonce(), QString()));
        QVERIFY(p.banco.servidor.fallar("iniciarConApple", Cancelado()));
        // Empty parts are skipped when the name is joined: "Ana", "" and "Ruiz" give "Ana Ruiz"
        // with a single blank.
        s->terminarApple(A{QByteArray("tok-3"), AccesoSocial::NombreApple{"Ana", "", "Ruiz"}});
        QCOMPARE(p.banco.servidor.argumento<Args>("iniciarConApple"),
                 Args("tok-3", s->nonce(), QStringLiteral("Ana Ruiz")));
    }

    void sha256YNonce() {
        // Fixes the form of the result too: lower-case hexadecimal without separators.
        QCOMPARE(AccesoSocial::sha256("abc"),
                 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QCOMPARE(AccesoSocial::sha256(""),
                 "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        // The alphabet has 64 symbols: 10 digits, 25 capitals (no W), 26 small letters and 3
        // signs.
        const QString alfabeto = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
        QSet<QChar> vistos;
        QSet<QString> nonces;
        for (int i = 0; i < 200; ++i) {
            const QString n = AccesoSocial::nonceAleatorio();
            QCOMPARE(n.size(), 32);
            for (QChar c : n) {
                QVERIFY2(alfabeto.contains(c), qPrintable(n));
                vistos.insert(c);
            }
            nonces.insert(n);
        }
        QVERIFY(!vistos.contains(u'W'));
        // 6400 draws reach every one of the 64 symbols (a miss has odds below 1e-40).
        QCOMPARE(vistos.size(), 64);
        // No nonce may repeat within the 200; a repeat would point to a generator that starts over
        // from the same state.
        QCOMPARE(nonces.size(), 200);
    }

    // ---- Screens that go away mid-task -------------------------------------------------------------------

    void pantallaBorradaMientrasEntra() {
        EnAcceso p;
        // A QPointer turns null when its object is destroyed, so the last check shows that nothing
        // kept the screen alive.
        QPointer<VistaAcceso> v(p.vista.get());
        p.escribir("correo", "a@b");
        p.escribir("contrasena", "secreto");
        p.boton()->click();
        QVERIFY(p.banco.servidor.completar("iniciarSesion", QStringLiteral("ana")));
        // The root view drops the screen when the phase changes, before the load ends.
        p.vista.reset();
        p.banco.servidor.automaticas << "escucharSocial"
                                     << "escucharGuia";
        p.banco.completarCarga(datosBase());
        QCOMPARE(p.banco.store->fase(), Store::Fase::lista);
        QVERIFY(!v);
    }

    // Here only the provider block is replaced while its call is waiting; the screen lives on and
    // could still receive the late failure.
    void bloqueRehechoMientrasEntra() {
        EnAcceso p({"google"});
        p.boton("continuarGoogle")->click();
        QPointer<AccesoSocial> viejo(p.vista->accesoSocial());
        p.boton("crearCuenta")->click();
        // Deletes the old block now, ahead of the late answer; without this it would still be
        // there to handle the failure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!viejo);
        QVERIFY(p.banco.servidor.fallar("iniciarConGoogle", ErrorSocial(QStringLiteral("tarde"))));
        // The gone block writes nothing into the screen.
        QCOMPARE(p.vista->error(), std::nullopt);
        QVERIFY(!p.vista->accesoSocial()->trabajando());
    }

    // ---- Looks -------------------------------------------------------------------------------------------

    void capturas_data() {
        QTest::addColumn<Modo>("modo");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("entrar") << Modo::entrar << "acceso-entrar";
        QTest::newRow("crear") << Modo::crear << "acceso-crear";
        QTest::newRow("codigo") << Modo::codigo << "acceso-codigo";
        QTest::newRow("olvide") << Modo::olvide << "acceso-olvide";
        QTest::newRow("restablecer") << Modo::restablecer << "acceso-restablecer";
    }
    void capturas() {
        QFETCH(Modo, modo);
        QFETCH(QString, nombre);
        EnAcceso p({"apple", "google"});
        p.escribir("correo", "ana@ejemplo.org");
        p.vista->cambiar(modo);
        // Switching to `crear` builds a new block that asks again, and its buttons appear only
        // after this answer. In the modes without a block there is nothing to answer.
        p.contestarProveedores({"apple", "google"});
        // Sizes of the column.
        QCOMPARE(p.w("iconoApp")->size(), QSize(84, 84));
        // Fields the mode hides are measured as well, so the limit holds for all four.
        for (const char* c : {"nombre", "correo", "codigo", "contrasena"})
            QVERIFY(p.campo(c)->width() <= 320);
        QCOMPARE(p.boton()->width(), 320);
        // Only `entrar` and `crear` have the block; the pointer is null in the other modes.
        if (p.vista->accesoSocial()) {
            QCOMPARE(p.w("continuarGoogle")->size(), QSize(320, 40));
            QCOMPARE(p.w("continuarApple")->size(), QSize(320, 40));
        }
        // The column fits the window's smallest size.
        p.vista->resize(1000, 640);
        // Lets the new size be laid out before the button is looked at.
        QCoreApplication::processEvents();
        QVERIFY(p.boton()->isVisible());
        p.vista->resize(1360, 840);
        QCoreApplication::processEvents();
        Capturas::guardar(*p.vista, nombre);
    }

    void bloqueClaroYOscuro() {
        // The palette belongs to the whole application, so it is kept here and put back at the end
        // for the tests that follow.
        const QPalette antes = QApplication::palette();
        EnAcceso p({"apple", "google"});
        // The same screen follows the appearance when it changes.
        for (bool oscuro : {false, true}) {
            if (oscuro) {
                QApplication::setPalette(Capturas::oscura());
                // The change of palette reaches the widgets through events, which have to run
                // before anything is grabbed.
                QCoreApplication::processEvents();
            }
            QWidget* apple = p.w("continuarApple");
            const QImage i = apple->grab().toImage();
            // Three pixels below the top edge, half way along, lies the capsule's plain ground
            // above the text. Black has lightness 0 and white 255, so 128 tells them apart.
            const QColor fondo = i.pixelColor(i.width() / 2, 3);
            // Black capsule in the light appearance, white in the dark one.
            QCOMPARE(fondo.lightness() > 128, oscuro);
            // The title is the reverse of the ground it stands on: light text in the dark
            // appearance, dark text in the light one.
            QCOMPARE(p.w<QLabel>("titulo")->palette().color(QPalette::WindowText).lightness() > 128, oscuro);
            Capturas::guardar(*p.vista->accesoSocial(),
                              oscuro ? "acceso-bloque-oscuro" : "acceso-bloque-claro");
            Capturas::guardar(*p.vista, oscuro ? "acceso-entrar-oscuro" : "acceso-entrar-claro");
        }
        QApplication::setPalette(antes);
    }

    // Each provider's mark stands before its text at the provider's own distance: the Apple mark 6 points
    // before "Continuar con Apple", the G logo 7 points before "Continuar con Google", light and dark.
    void marcasDeLosProveedores_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<int>("hueco");
        QTest::addColumn<bool>("oscuro");
        for (bool oscuro : {false, true}) {
            // Four rows in all; the flag prints as 0 or 1, which gives names such as "apple 0" and
            // "google 1".
            QTest::addRow("apple %d", oscuro) << "continuarApple" << 6 << oscuro;
            QTest::addRow("google %d", oscuro) << "continuarGoogle" << 7 << oscuro;
        }
    }
    void marcasDeLosProveedores() {
        QFETCH(QString, boton);
        QFETCH(int, hueco);
        QFETCH(bool, oscuro);
        const QPalette antes = QApplication::palette();
        // Set before the screen is built, so this test covers a start in the dark appearance; the
        // one above covers a change while the screen is open.
        if (oscuro)
            QApplication::setPalette(Capturas::oscura());
        EnAcceso p({"apple", "google"});
        QCoreApplication::processEvents();
        QPushButton* b = p.boton(boton);
        const QImage i = b->grab().toImage();
        // Ink: what differs from the capsule's own colour, in the band of the text, clear of its rounded
        // ends.
        const QColor capsula = i.pixelColor(b->width() / 2, 3);
        QList<int> columnas;
        // Half the height is left out at each end. For a button of 320 by 40 the search runs over
        // x from 20 to 299 and y from 8 to 31.
        for (int x = b->height() / 2; x < b->width() - b->height() / 2; ++x)
            for (int y = 8; y < b->height() - 8; ++y) {
                const QColor c = i.pixelColor(x, y);
                // Lightness finds black on white and white on black. Saturation is for the
                // coloured logo, parts of which may be too close to the capsule in lightness.
                if (qAbs(c.lightness() - capsula.lightness()) > 90 || c.saturation() > 80) {
                    columnas << x;
                    // One pixel is enough for a column; stopping here keeps the list ascending and
                    // free of duplicates, which the search for runs relies on.
                    break;
                }
            }
        QVERIFY(!columnas.isEmpty());
        // The first run of ink is the mark; the next starts the text.
        int fin = 0;
        // Columns up to 3 apart belong to one run, so as many as two blank columns inside the mark
        // do not split it.
        while (fin + 1 < columnas.size() && columnas[fin + 1] - columnas[fin] <= 3)
            ++fin;
        // There must be ink after the first run; otherwise the text is missing or has merged with
        // the mark.
        QVERIFY(fin + 1 < columnas.size());
        // Both end columns count: a mark from column 100 to 113 is 14 wide.
        const int marca = columnas[fin] - columnas[0] + 1;
        QVERIFY2(marca >= 7 && marca <= 17, qPrintable(QString::number(marca)));
        // The letter's own side bearing adds a pixel or two to the space between them.
        const int entre = columnas[fin + 1] - columnas[fin] - 1;
        // Blank columns only: a mark ending at 113 and text starting at 121 leave 7. Apple's gap
        // of 6 may measure 5 to 8, Google's of 7 from 6 to 9.
        QVERIFY2(entre >= hueco - 1 && entre <= hueco + 2, qPrintable(QString::number(entre)));
        // The pair is centred in the capsule.
        const int izquierda = columnas.first(), derecha = b->width() - 1 - columnas.last();
        // Both margins are counted in blank columns. In a width of 320, ink from 80 to 239 leaves
        // 80 on the left and 319 - 239 = 80 on the right.
        QVERIFY2(qAbs(izquierda - derecha) <= 3,
                 qPrintable(QStringLiteral("%1 %2").arg(izquierda).arg(derecha)));
        Capturas::guardar(*b, QStringLiteral("acceso-%1-%2").arg(boton, oscuro ? "oscuro" : "claro"));
        QApplication::setPalette(antes);
    }

    // Paints the logo on a transparent image, so that the colours can be read at chosen points and
    // the empty places recognised by their alpha.
    void logoG() {
        QImage i(QSize(120, 120), QImage::Format_ARGB32);
        i.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&i);
            LogoG::pintar(p, QRectF(0, 0, 120, 120));
        }
        // With r = 60 the ring is t = 22.8 thick, and its middle line lies at 60 - 11.4 = 48.6
        // from the centre, well away from the smoothed edges.
        const qreal r = 60, t = 0.38 * r, anillo = r - t / 2;
        // Reads the pixel on the ring's middle line at an angle. The image's y grows downwards, so
        // angles run clockwise: 10° falls on (108, 68) and 90° on (60, 109).
        const auto en = [&](qreal grados) {
            const qreal a = qDegreesToRadians(grados);
            return i.pixelColor(qRound(60 + anillo * qCos(a)), qRound(60 + anillo * qSin(a)));
        };
        // Clockwise from 3 o'clock: blue to 45°, green below, yellow at the left, red on top.
        QCOMPARE(en(10).name(), QColor::fromRgbF(0.26f, 0.52f, 0.96f).name());
        QCOMPARE(en(90).name(), QColor::fromRgbF(0.20f, 0.66f, 0.33f).name());
        QCOMPARE(en(170).name(), QColor::fromRgbF(0.98f, 0.74f, 0.02f).name());
        QCOMPARE(en(270).name(), QColor::fromRgbF(0.92f, 0.26f, 0.21f).name());
        // The bar reaches the ring's outer edge at the right; the centre and the outside stay clear.
        QCOMPARE(i.pixelColor(118, 60).name(), QColor::fromRgbF(0.26f, 0.52f, 0.96f).name());
        // 20 pixels left of the centre is inside the hole, whose radius is 37.2. The corner point
        // below is about 82 from the centre, outside the outer radius of 60.
        QCOMPARE(i.pixelColor(40, 60).alpha(), 0);
        QCOMPARE(i.pixelColor(2, 2).alpha(), 0);
        // The picture is written only when this variable names a folder; the checks above do not
        // depend on it.
        const QString dir = qEnvironmentVariable("PELMARO_CAPTURAS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            i.save(dir + QStringLiteral("/logo-g.png"));
        }
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PruebaAcceso)
#include "PruebaAcceso.moc"
