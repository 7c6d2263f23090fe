// The account card and its menu, the no-projects screen, the new-project sheet and the profile sheet.

#include "Banco.h"
#include "Escenario.h"
#include "Hijo.h"
#include "SocialData/ErrorSocial.h"
#include "SocialUI/equipo/EleccionEstilo.h"
#include "SocialUI/equipo/MiCuenta.h"
#include "SocialUI/equipo/MiPerfil.h"
#include "SocialUI/equipo/MisAvisos.h"
#include "SocialUI/equipo/NuevoProyecto.h"
#include "SocialUI/equipo/SinProyectos.h"
#include "SocialUI/equipo/TarjetaUsuario.h"
#include "SocialUI/piezas/IconoApp.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/ventana/Principal.h"
#include "SocialUI/ventana/VistaRaiz.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {
// Turns a menu into a flat list of texts, with "—" for each separator, so one comparison checks
// the entries, their order and their grouping. QMenu::actions() also returns hidden or disabled
// actions, so an entry has to be absent from the menu to be absent here.
QStringList acciones(QMenu* menu) {
    QStringList r;
    for (QAction* a : menu->actions())
        r << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return r;
}

// Saves the image in the temporary directory and returns its full path. QImage::save picks the
// format from the suffix of `nombre`, and the file is gone once `dir` is destroyed.
QString archivo(const QTemporaryDir& dir, const QString& nombre, const QImage& imagen) {
    const QString ruta = dir.filePath(nombre);
    imagen.save(ruta);
    return ruta;
}
} // namespace

// Qt Test runs the private slots in order of declaration, and a slot named `x_data` fills the
// table for the slot `x`. Slots that need a store build their own: a Banco, whose server calls the
// test completes or fails by name, or an Escenario, which works without such answers. The
// environment and the photo chooser set by fijarElector belong to the whole process, so a slot
// that changes them for itself puts them back.
class PruebaCuenta : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // With a key set, a shown root view asks the fake backend for the session and waits.
        qputenv("PELMARO_CLAVE_PUBLICA", "clave-de-prueba");
        // Runs before the first test slot, so the widgets built there already find the theme in
        // place.
        Simbolos::instalarTema();
    }

    // Role line and menu by who is signed in and where.
    void tarjetaYMenu_data() {
        // The four flags describe the situation; the last three columns hold what the card must
        // show for it. The menu column uses the notation of acciones().
        QTest::addColumn<bool>("cargada");
        QTest::addColumn<bool>("adminSistema");
        QTest::addColumn<bool>("adminProyecto");
        QTest::addColumn<bool>("conProyecto");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QStringList>("menu");
        // The two menus differ in one entry: the team entry carries the name of the current
        // project and goes away when there is none.
        const QStringList completo = {"Mi perfil", "Equipo de Uno", "Nuevo proyecto",
                                      "—",         "Actualizar",    "Cerrar sesión"};
        const QStringList sinEquipo = {"Mi perfil", "Nuevo proyecto", "—", "Actualizar", "Cerrar sesión"};
        QTest::newRow("project admin") << true << false << true << true << "Ana"
                                       << "Admin del proyecto" << completo;
        QTest::newRow("editor") << true << false << false << true << "Ana"
                                << "Editor" << completo;
        // Both administrator flags are set here, and the system one decides the role line:
        // "Admin", not "Admin del proyecto".
        QTest::newRow("system admin wins") << true << true << true << true << "Ana"
                                           << "Admin" << completo;
        QTest::newRow("system admin, no project") << true << true << false << false << "Ana"
                                                  << "Admin" << sinEquipo;
        // Without the person's own profile the name falls back to "Tú", but the role can still be
        // read from the membership, which is separate data.
        QTest::newRow("profile not loaded, admin member") << false << false << true << true << "Tú"
                                                          << "Admin del proyecto" << completo;
        QTest::newRow("profile not loaded, editor") << false << false << false << true << "Tú"
                                                    << "Editor" << completo;
        // Being an administrator in a project counts only while that project is the current one.
        // With no current project the same member is shown as "Editor".
        QTest::newRow("admin member, no project") << true << false << true << false << "Ana"
                                                  << "Editor" << sinEquipo;
    }

    void tarjetaYMenu() {
        QFETCH(bool, cargada);
        QFETCH(bool, adminSistema);
        QFETCH(bool, adminProyecto);
        QFETCH(bool, conProyecto);
        QFETCH(QString, nombre);
        QFETCH(QString, rol);
        QFETCH(QStringList, menu);
        DatosSocial d = datosBase();
        // Ana, who is signed in, is the first entry of `gente`, and her membership is the first of
        // `miembros`. The flags are set before removeFirst(), because afterwards index 0 is no
        // longer her.
        d.gente[0].esAdmin = adminSistema;
        d.miembros[0].esAdmin = adminProyecto;
        if (!cargada)
            d.gente.removeFirst();
        Banco b;
        b.entrar(d);
        // An id that matches no project leaves the store without a current one, while the project
        // and the membership stay in the data.
        if (!conProyecto)
            b.store->setProyectoID("otro");
        TarjetaUsuario t(*b.store);
        t.resize(220, 48);
        asentar();
        QCOMPARE(t.findChild<QLabel*>("nombreCuenta")->text(), nombre);
        QCOMPARE(t.findChild<QLabel*>("rolCuenta")->text(), rol);
        // Fills the menu without opening it, so its entries can be read in every row without a
        // popup on the screen.
        t.prepararMenu();
        QCOMPARE(acciones(hijo<QMenu>(&t, "menuCuenta")), menu);
        // The pictures have fixed names, so a single row takes them; otherwise each row would
        // write over the one before.
        if (QTest::currentDataTag() == QByteArray("project admin")) {
            t.show();
            capturar(&t, "cuenta-tarjeta");
            // popup() returns at once, unlike exec(), so the test goes on while the menu is open
            // and has to wait until it is visible before taking the picture.
            hijo<QMenu>(&t, "menuCuenta")->popup(t.mapToGlobal(QPoint(0, 0)));
            QTRY_VERIFY(hijo<QMenu>(&t, "menuCuenta")->isVisible());
            capturar(hijo<QMenu>(&t, "menuCuenta"), "cuenta-menu");
            // An open popup keeps mouse and keyboard input to itself, so it is closed before the
            // row ends.
            hijo<QMenu>(&t, "menuCuenta")->close();
        }
    }

    void menuAbreHojasYEnDemoNoCierraSesion() {
        Escenario e;
        TarjetaUsuario t(*e.store);
        t.prepararMenu();
        // In the demo the sign-out action does not exist at all, which is stricter than being
        // disabled. The lookup goes by object name, not by the visible text.
        QVERIFY(!hijo<QMenu>(&t, "menuCuenta")->findChild<QAction*>("menuCerrarSesion"));
        // trigger() runs an action although the menu was never opened. The store holds a single
        // sheet, so each action below replaces the sheet that the one before it asked for.
        hijo<QMenu>(&t, "menuCuenta")->findChild<QAction*>("menuEquipo")->trigger();
        QCOMPARE(e.store->hoja(), Store::Hoja::equipo);
        hijo<QMenu>(&t, "menuCuenta")->findChild<QAction*>("menuPerfil")->trigger();
        QCOMPARE(e.store->hoja(), Store::Hoja::perfil);
        hijo<QMenu>(&t, "menuCuenta")->findChild<QAction*>("menuNuevoProyecto")->trigger();
        QCOMPARE(e.store->hoja(), Store::Hoja::nuevoProyecto);
    }

    // A project made from the no-projects screen leaves the workspace with no sheet over it, whichever sheet
    // the start options had asked for.
    void crearDesdeSinProyectos_data() {
        // A plain int, so that -1 can stand for "no sheet asked for" beside the values of
        // Store::Hoja.
        QTest::addColumn<int>("hojaPedida");
        QTest::newRow("from the button") << -1;
        QTest::newRow("--perfil asked first") << int(Store::Hoja::perfil);
    }

    // The photo chooser offers every image type first, and opens in the pictures folder.
    void dialogoDeLaFoto() {
        // The desktop names the pictures folder in the user's folder list.
        QTemporaryDir casa;
        // The folder has to exist: canonicalPath() gives an empty string for a missing one, and
        // two empty strings would make the comparison at the end pass for nothing.
        QVERIFY(QDir(casa.path()).mkpath("Imágenes"));
        QFile lista(casa.filePath("user-dirs.dirs"));
        QVERIFY(lista.open(QIODevice::WriteOnly));
        lista.write("XDG_PICTURES_DIR=\"" + casa.filePath("Imágenes").toUtf8() + "\"\n");
        lista.close();
        const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
        // On Linux desktops user-dirs.dirs is looked up under XDG_CONFIG_HOME, so the variable
        // must point to the temporary folder before the dialog is built.
        qputenv("XDG_CONFIG_HOME", casa.path().toUtf8());
        const std::unique_ptr<QFileDialog> d = MiCuenta::dialogoFoto(nullptr);
        const QStringList filtros = d->nameFilters();
        QVERIFY(filtros.size() > 2);
        for (const char* tipo : {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp"})
            QVERIFY2(filtros.first().contains(QLatin1String(tipo)), tipo);
        // Being first in the list is not enough; the filter with all the image types must also be
        // the one in force when the dialog opens.
        QCOMPARE(d->selectedNameFilter(), filtros.first());
        // Canonical paths resolve symbolic links, so a temporary directory reached through a link
        // still compares equal.
        QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(casa.filePath("Imágenes")).canonicalPath());
        qputenv("XDG_CONFIG_HOME", antes);
    }

    // Goes from the no-projects screen to the main view in both ways: by the button, and with a
    // sheet already asked for in the store. Both must end with one project, the user as its
    // administrator and no sheet left open.
    void crearDesdeSinProyectos() {
        QFETCH(int, hojaPedida);
        Banco b;
        b.servidor.automaticas = {"escucharSocial", "escucharGuia"};
        VistaRaiz raiz(*b.store);
        raiz.resize(1000, 640);
        // Only the people are copied, so the user has a profile but no project. The profile is
        // needed for the address that the explanation below quotes.
        DatosSocial sinNada;
        sinNada.gente = datosBase().gente;
        b.entrar(sinNada);
        asentar();
        // qobject_cast gives null when the root shows some other view, so the check below stops
        // the test before the pointer is used.
        auto* pantalla = qobject_cast<SinProyectos*>(raiz.actual());
        QVERIFY(pantalla);
        QCOMPARE(pantalla->findChild<QLabel*>("explicacionSinProyectos")->text(),
                 "Pide a quien administra Pelmaro Social que te invite con tu correo (ana@x),\n"
                 "o crea tu propio proyecto.");
        auto* icono = pantalla->findChild<IconoApp*>("iconoApp");
        QVERIFY(icono);
        QCOMPARE(icono->size(), QSize(72, 72));
        QCOMPARE(rolDe(pantalla->findChild<QPushButton*>("crearProyecto")), RolBoton::prominente);
        QCOMPARE(rolDe(pantalla->findChild<QPushButton*>("cerrarSesion")), RolBoton::enlace);
        if (hojaPedida < 0) {
            raiz.show();
            asentar();
            // The icon is drawn in its slot: the orange tile at its edge, the white phone in its middle.
            const QImage i = pantalla->grab(icono->geometry()).toImage();
            // The grab covers just the icon, whose size was checked above as 72×72: (6, 36) lies
            // near the left edge at half height and (36, 36) is the centre.
            const QColor borde = i.pixelColor(6, 36), centro = i.pixelColor(36, 36);
            // Ranges instead of an exact colour leave room for shading at the edge. A white or
            // empty slot fails, because its blue would be 255 or its red too low.
            QVERIFY2(borde.red() > 200 && borde.blue() < 120 && borde.green() < borde.red(),
                     qPrintable(borde.name()));
            QVERIFY2(centro.lightness() > 200 || centro.red() > 200, qPrintable(centro.name()));
            capturar(&raiz, "sin-proyectos");
            pantalla->findChild<QPushButton*>("crearProyecto")->click();
        } else {
            // Here the sheet is asked for through the store and the button is never pressed. The
            // sheet asked for is the profile, yet the screen must still offer the project name
            // field used below.
            b.store->setHoja(Store::Hoja(hojaPedida));
        }
        asentar();
        QVERIFY(pantalla->hoja());
        // The spaces around the name must be trimmed on the way: the project is expected below as
        // "Mi marca".
        hijo<QLineEdit>(pantalla->hoja(), "nombreProyecto")->setText("  Mi marca ");
        hijo<QPushButton>(pantalla->hoja(), "guardar")->click();
        asentar();
        QCOMPARE(b.store->fase(), Store::Fase::lista);
        // The root is asked again for its current view, because creating the project moved it on
        // from the no-projects screen. `pantalla` is not used from here on.
        auto* principal = qobject_cast<Principal*>(raiz.actual());
        QVERIFY(principal);
        QVERIFY(!principal->hojaAbierta());
        // The view and the store are checked separately: a request left in the store could open a
        // sheet later even though none is visible now.
        QCOMPARE(b.store->hoja(), std::nullopt);
        QCOMPARE(b.store->datos().proyectos.size(), 1);
        QCOMPARE(b.store->datos().proyectos[0].nombre, "Mi marca");
        // The creator is an administrator of the new project.
        QVERIFY(b.store->administro());
    }

    void volverARevisarYSalir() {
        Banco b;
        SinProyectos s(*b.store);
        // The screen exists before the sign-in, so it has to follow changes of the store. The
        // empty data has no people either, which leaves the user without a profile.
        b.entrar(DatosSocial{});
        s.findChild<QPushButton*>("volverARevisar")->click();
        // Exactly one load is waiting after the click. It is left unanswered, since only the
        // request matters here.
        QCOMPARE(b.servidor.pendientesDe("cargarSocial"), 1);
        // Without a loaded profile the parentheses stay empty.
        asentar();
        QVERIFY(s.findChild<QLabel*>("explicacionSinProyectos")->text().contains("correo ()"));
    }

    void nuevoProyecto() {
        Escenario e;
        // The scenario brings its own projects, so the checks count from this number and not from
        // zero.
        const int antes = e.store->datos().proyectos.size();
        NuevoProyecto n(*e.store);
        n.show();
        QCOMPARE(hijo<QLineEdit>(&n, "nombreProyecto")->text(), QString());
        QCOMPARE(hijo<EleccionAspecto>(&n, "eleccionAspecto")->simbolo(), "megaphone.fill");
        QCOMPARE(hijo<EleccionAspecto>(&n, "eleccionAspecto")->color(), ColorProyecto::naranja);
        QVERIFY(hijo<EleccionAspecto>(&n, "eleccionAspecto")->marcado("megaphone.fill"));
        // The symbol and the colour have defaults, so the missing name is what keeps the button
        // disabled.
        QVERIFY(!hijo<QPushButton>(&n, "guardar")->isEnabled());
        QTest::keyClicks(hijo<QLineEdit>(&n, "nombreProyecto"), " \t ");
        QVERIFY(!hijo<QPushButton>(&n, "guardar")->isEnabled());
        // Return in the field must obey the same rule as the button; with only blanks typed it
        // creates nothing.
        QTest::keyClick(hijo<QLineEdit>(&n, "nombreProyecto"), Qt::Key_Return);
        QCOMPARE(e.store->datos().proyectos.size(), antes);
        hijo<EleccionAspecto>(&n, "eleccionAspecto")->botonSimbolo("leaf.fill")->click();
        hijo<EleccionAspecto>(&n, "eleccionAspecto")->botonColor(ColorProyecto::verde)->click();
        QVERIFY(hijo<EleccionAspecto>(&n, "eleccionAspecto")->marcado("leaf.fill"));
        // The picker keeps one symbol marked at a time, so choosing the leaf must release the
        // default.
        QVERIFY(!hijo<EleccionAspecto>(&n, "eleccionAspecto")->marcado("megaphone.fill"));
        hijo<QLineEdit>(&n, "nombreProyecto")->setText("Lirae y Corvo");
        capturar(&n, "nuevo-proyecto");
        // With a valid name Return does what the button does. The scenario finishes the creation
        // during the key press, so the count can be read on the next line.
        QTest::keyClick(hijo<QLineEdit>(&n, "nombreProyecto"), Qt::Key_Return);
        QCOMPARE(e.store->datos().proyectos.size(), antes + 1);
        const Proyecto p = e.store->datos().proyectos.last();
        QCOMPARE(p.simbolo, "leaf.fill");
        QCOMPARE(p.color, ColorProyecto::verde);
        // Creating a project also makes it the current one.
        QCOMPARE(e.store->proyectoID(), p.id);

        // The second sheet has a valid name typed in, so it is Escape, and not an empty field,
        // that prevents the creation.
        NuevoProyecto otro(*e.store);
        otro.show();
        hijo<QLineEdit>(&otro, "nombreProyecto")->setText("Nada");
        QTest::keyClick(&otro, Qt::Key_Escape);
        QCOMPARE(e.store->datos().proyectos.size(), antes + 1);
        // Symbol names the picker does not offer are chosen nowhere.
        hijo<EleccionAspecto>(&otro, "eleccionAspecto")->mostrar("star", ColorProyecto::rojo);
        // Goes through every symbol on offer, so it also catches a picker that keeps its old mark
        // or falls back to the default one.
        for (const QString& s : EleccionAspecto::simbolos())
            QVERIFY(!hijo<EleccionAspecto>(&otro, "eleccionAspecto")->marcado(s));
    }

    // `lado` is the side of the square expected: the shorter side of the image, but at most 512.
    void reducir_data() {
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<int>("lado");
        QTest::newRow("landscape keeps its short side") << QSize(300, 200) << 200;
        // The shorter side is 1000, so the crop gives 1000×1000 and the scaling 512×512. The odd
        // height makes the margins uneven: (4001 - 1000) / 2 is 1500 rows above, which leaves 1501
        // below.
        QTest::newRow("tall is cropped, then scaled") << QSize(1000, 4001) << 512;
        QTest::newRow("512 square stays") << QSize(512, 512) << 512;
        QTest::newRow("small is never enlarged") << QSize(100, 80) << 80;
    }

    void reducir() {
        QFETCH(QSize, tamano);
        QFETCH(int, lado);
        QTemporaryDir dir;
        // Red outside the centred square, blue inside: a wrong crop shows red at the result's edges.
        QImage imagen(tamano, QImage::Format_ARGB32);
        imagen.fill(Qt::red);
        // The side of the centred square. For 300×200 it is 200, starting at x = (300 - 200) / 2 =
        // 50, so the columns 50 to 249 are blue and 50 red ones remain on each side.
        const int s = std::min(tamano.width(), tamano.height());
        QPainter p(&imagen);
        p.fillRect(QRect((tamano.width() - s) / 2, (tamano.height() - s) / 2, s, s), Qt::blue);
        // The painter lives until the end of the function, so it has to be ended by hand before
        // the image is saved.
        p.end();
        const auto jpeg = MiCuenta::reducir(archivo(dir, "foto.png", imagen));
        QVERIFY(jpeg);
        // Naming the format makes the test strict: bytes in another format give a null image, and
        // the size check below fails.
        QImage resultado = QImage::fromData(*jpeg, "JPEG");
        QCOMPARE(resultado.size(), QSize(lado, lado));
        // Looks one pixel in from each corner, where a crop that is off in any direction would
        // show red. JPEG is lossy, so a little red, below 60, is accepted.
        for (const QPoint punto :
             {QPoint(1, 1), QPoint(lado - 2, lado - 2), QPoint(1, lado - 2), QPoint(lado - 2, 1)})
            QVERIFY2(qRed(resultado.pixel(punto)) < 60,
                     qPrintable(QString::number(qRed(resultado.pixel(punto)))));

        // The name says PNG but the content is text, so the refusal has to come from reading the
        // file and not from its suffix.
        QFile texto(dir.filePath("nota.png"));
        QVERIFY(texto.open(QIODevice::WriteOnly));
        texto.write("no es una imagen");
        texto.close();
        QVERIFY(!MiCuenta::reducir(texto.fileName()));
    }

    void cuentaNombreFotoYContrasena() {
        // The server calls stay pending until the test answers them, which lets it look at the
        // card before and after each answer.
        Banco b;
        b.entrar(datosBase());
        QTemporaryDir dir;
        MiCuenta c(*b.store);
        c.show();
        auto* nombre = c.findChild<QLineEdit*>("nombre");
        auto* guardar = c.findChild<QPushButton*>("guardarNombre");
        QCOMPARE(nombre->text(), "Ana");
        QVERIFY(!guardar->isEnabled());
        // The button compares the text as typed: blanks around the same name already count as a
        // change.
        nombre->setText("  Ana ");
        QVERIFY(guardar->isEnabled());
        nombre->setText("Ana María");
        guardar->click();
        QCOMPARE(c.aviso(), std::nullopt); // only once the backend took it
        QVERIFY(b.servidor.completar("ponerNombre"));
        QCOMPARE(c.aviso(), std::optional<QString>("Nombre guardado."));

        // A refused rename shows the store's error and no notice.
        MiCuenta otra(*b.store);
        otra.findChild<QLineEdit*>("nombre")->setText("Otra");
        otra.findChild<QPushButton*>("guardarNombre")->click();
        QVERIFY(b.servidor.fallar("ponerNombre", ErrorSocial("Sin permiso.")));
        // The load is completed after the refusal, so the checks below show that the error is
        // still there once the data has arrived again.
        b.completarCarga(datosBase());
        QCOMPARE(otra.aviso(), std::nullopt);
        QCOMPARE(b.store->error(), std::optional<QString>("Sin permiso."));
        // Cleared so that the next check of the error can only pass with a new one.
        b.store->setError(std::nullopt);

        // Photo: a text file sends nothing; an image is uploaded and then confirmed.
        QFile texto(dir.filePath("nota.jpg"));
        QVERIFY(texto.open(QIODevice::WriteOnly));
        texto.write("hola");
        texto.close();
        QString elegido = texto.fileName();
        // Takes the place of the file dialog. The lambda holds `elegido` by reference, so
        // assigning another path to it later changes what the next click picks.
        MiCuenta::fijarElector([&elegido](QWidget*) { return std::optional<QString>(elegido); });
        c.findChild<QPushButton*>("ponerFoto")->click();
        QCOMPARE(b.store->error(), std::optional<QString>("No se pudo leer esa imagen."));
        // The image is read and reduced before anything is sent, so an unreadable file never
        // reaches the server.
        QCOMPARE(b.servidor.pendientesDe("subirFoto"), 0);
        b.store->setError(std::nullopt);
        QImage imagen(40, 30, QImage::Format_RGB32);
        imagen.fill(Qt::darkGreen);
        elegido = archivo(dir, "foto.png", imagen);
        c.findChild<QPushButton*>("ponerFoto")->click();
        // The upload lasts from the click until the server answers, and the disabled button
        // prevents a second one meanwhile.
        QVERIFY(c.subiendo());
        QVERIFY(!c.findChild<QPushButton*>("ponerFoto")->isEnabled());
        QCOMPARE(b.servidor.detalle("subirFoto"), "ana");
        QVERIFY(b.servidor.completar("subirFoto", QString("https://fotos/ana.jpg")));
        QVERIFY(!c.subiendo());
        QCOMPARE(c.aviso(), std::optional<QString>("Foto guardada."));
        // The notice is there as soon as the answer arrives; the buttons, which depend on whether
        // there is a photo, are checked after the pending events have run.
        asentar();
        QCOMPARE(c.findChild<QPushButton*>("ponerFoto")->text(), "Cambiar foto…");
        QVERIFY(c.findChild<QPushButton*>("quitarFoto")->isVisible());
        // "Quitar" takes the photo away: drawn red, as every destructive button.
        QCOMPARE(rolDe(c.findChild<QPushButton*>("quitarFoto")), RolBoton::destructivo);
        QCOMPARE(c.findChild<QPushButton*>("quitarFoto")->palette().color(QPalette::ButtonText),
                 Apariencia::legible(Apariencia::color(Apariencia::Color::rojo)));
        // Must happen before the function ends: the chooser outlives it, and the lambda refers to
        // the local `elegido`.
        MiCuenta::fijarElector({});

        auto* clave = c.findChild<QLineEdit*>("contrasena");
        auto* cambiar = c.findChild<QPushButton*>("cambiarContrasena");
        // Five characters are too few and six are enough, so these two texts sit on either side of
        // the limit.
        clave->setText("12345");
        QVERIFY(!cambiar->isEnabled());
        clave->setText("123456");
        QVERIFY(cambiar->isEnabled());
        cambiar->click();
        QVERIFY(
            b.servidor.fallar("cambiarContrasena", ErrorSocial("La contraseña nueva debe ser distinta.")));
        // A refused password stays in the field, so the user can correct it or send it again, as
        // the next click does. Only a success empties the field.
        QCOMPARE(clave->text(), "123456");
        QCOMPARE(b.store->error(), std::optional<QString>("La contraseña nueva debe ser distinta."));
        cambiar->click();
        QVERIFY(b.servidor.completar("cambiarContrasena"));
        QCOMPARE(clave->text(), QString());
        QCOMPARE(c.aviso(), std::optional<QString>("Contraseña cambiada."));
        QCOMPARE(c.findChild<QLabel*>("misProyectos")->text(), "Uno");
    }

    // Return in the name or the new-password field runs that field's own action and nothing else: not the
    // photo chooser, not the other field's action, and the sheet stays open.
    void introEnUnCampo_data() {
        // `campo` is the object name of the field, and `llamadas` the exact server calls that
        // Return must cause, in order; an empty list means none.
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("llamadas");
        QTest::newRow("new name") << "nombre"
                                  << "Ana María" << QStringList{"ponerNombre"};
        QTest::newRow("same name") << "nombre"
                                   << "Ana" << QStringList();
        QTest::newRow("new password") << "contrasena"
                                      << "secreta1" << QStringList{"cambiarContrasena"};
        QTest::newRow("short password") << "contrasena"
                                        << "12345" << QStringList();
    }
    void introEnUnCampo() {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QStringList, llamadas);
        Banco b;
        b.entrar(datosBase());
        int elegidas = 0;
        // Counts the times the photo chooser is asked for and answers with no file. A Return that
        // reached the photo button would show up in this count.
        MiCuenta::fijarElector([&elegidas](QWidget*) {
            ++elegidas;
            return std::optional<QString>();
        });
        MiPerfil perfil(*b.store, 0);
        perfil.show();
        // A field takes the keyboard focus only in an active window, so the test waits for it
        // before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(&perfil));
        auto* linea = perfil.findChild<QLineEdit*>(campo);
        linea->setFocus();
        linea->setText(texto);
        // Signing in and opening the sheet have already made calls. Their number is kept so that
        // only those made after Return are compared.
        const qsizetype antes = b.servidor.historial.size();
        QTest::keyClick(linea, Qt::Key_Return);
        asentar();
        // Put back before the checks, because a QCOMPARE that fails leaves the function at once
        // and the lambda refers to a local counter.
        MiCuenta::fijarElector({});
        QCOMPARE(elegidas, 0);
        QCOMPARE(b.servidor.historial.mid(antes), llamadas);
        QVERIFY(perfil.isVisible());
    }

    void perfilPestanas() {
        // Only the exact option "--avisos" selects the second tab; the form with a value,
        // "--avisos=1", is not recognised and leaves the first.
        QCOMPARE(MiPerfil::pestanaInicial({"app"}), 0);
        QCOMPARE(MiPerfil::pestanaInicial({"app", "--avisos"}), 1);
        QCOMPARE(MiPerfil::pestanaInicial({"app", "--avisos=1"}), 0);
        Banco b;
        b.entrar(datosBase());
        MiPerfil perfil(*b.store, 0);
        perfil.show();
        asentar();
        capturar(&perfil, "perfil-cuenta");
        // The boxes of both tabs share their left and right edges, in the sheet's coordinates.
        const auto bordes = [&perfil] {
            // Collects the left and right edge of each visible box in a set. Boxes that line up
            // give the same pair, so a set of size 1 means that all of them are aligned.
            QSet<std::pair<int, int>> r;
            for (QGroupBox* g : perfil.contenido()->findChildren<QGroupBox*>())
                if (g->isVisible())
                    r.insert(
                        {g->mapTo(&perfil, QPoint(0, 0)).x(), g->mapTo(&perfil, QPoint(g->width(), 0)).x()});
            return r;
        };
        const auto cuenta = bordes();
        QCOMPARE(cuenta.size(), 1);
        perfil.findChild<QPushButton*>("pestana1")->click();
        QCOMPARE(perfil.pestana(), 1);
        QVERIFY(qobject_cast<MisAvisos*>(perfil.contenido()));
        // The outer optional tells whether the preferences could be read, the inner map what is
        // stored. An empty map is a success with nothing stored; an empty optional, as used
        // further down, is a failed load.
        QVERIFY(b.servidor.completar("avisos", std::optional<Servidor::Avisos>(Servidor::Avisos{})));
        asentar();
        capturar(&perfil, "perfil-avisos");
        QCOMPARE(bordes(), cuenta);
        perfil.findChild<QPushButton*>("pestana0")->click();
        QVERIFY(qobject_cast<MiCuenta*>(perfil.contenido()));
        // Coming back to the tab asks the server for the preferences again, so this visit can be
        // given the failed answer.
        perfil.findChild<QPushButton*>("pestana1")->click();
        QVERIFY(b.servidor.completar("avisos", std::optional<Servidor::Avisos>()));
        asentar();
        capturar(&perfil, "perfil-avisos-fallo");
    }

    // The preference map: defaults, the whole map per click, values kept while hidden.
    void preferencias() {
        Banco b;
        b.entrar(datosBase());
        MisAvisos a(*b.store);
        a.show();
        // The switches stay disabled until the stored preferences arrive.
        QVERIFY(!a.findChild<QCheckBox*>("aviso_correo")->isEnabled());
        QVERIFY(b.servidor.completar("avisos", std::optional<Servidor::Avisos>(Servidor::Avisos{})));
        QVERIFY(a.cargado());
        // With an empty map the defaults apply: push on, e-mail off. The kinds of a channel are
        // visible only while the channel itself is on.
        QVERIFY(a.findChild<QCheckBox*>("aviso_push")->isChecked());
        QVERIFY(a.findChild<QCheckBox*>("aviso_push_revision")->isVisible());
        QVERIFY(!a.findChild<QCheckBox*>("aviso_correo")->isChecked());
        QVERIFY(!a.findChild<QCheckBox*>("aviso_correo_revision")->isVisible());
        QVERIFY(a.findChild<QLabel*>("sinPush")->isVisible());
        QCOMPARE(a.findChild<QLabel*>("pieCorreo")->text(), "Se manda a ana@x.");

        a.findChild<QCheckBox*>("aviso_correo")->click();
        // The kinds count as on unless the map says otherwise, so this one appears ticked although
        // only "correo" is saved below.
        QVERIFY(a.findChild<QCheckBox*>("aviso_correo_revision")->isChecked());
        QCOMPARE(b.servidor.argumento<Servidor::Avisos>("guardarAvisos"),
                 (Servidor::Avisos{{"correo", true}}));
        // One save at a time: clicks meanwhile go out as one map, the latest, after it.
        a.findChild<QCheckBox*>("aviso_push_revision")->click();
        // Both clicks fall while the first save is still waiting, so they are gathered and no
        // second call goes out yet.
        a.findChild<QCheckBox*>("aviso_push")->click();
        QCOMPARE(b.servidor.pendientesDe("guardarAvisos"), 1);
        QVERIFY(!a.findChild<QCheckBox*>("aviso_push_revision")->isVisible());
        QVERIFY(b.servidor.completar("guardarAvisos"));
        // The answer to the first save releases the next one. It carries every preference set so
        // far, and not just the last click.
        QCOMPARE(b.servidor.argumento<Servidor::Avisos>("guardarAvisos"),
                 (Servidor::Avisos{{"correo", true}, {"push_revision", false}, {"push", false}}));
        QVERIFY(b.servidor.fallar("guardarAvisos", ErrorSocial("Sin red.")));
        QCOMPARE(b.store->error(), std::optional<QString>("Sin red."));
        // Push back on shows the kinds as they were.
        a.findChild<QCheckBox*>("aviso_push")->click();
        // The kind switched off earlier is still off and the untouched one is on: hiding the
        // kinds, and even the failed save, did not reset them.
        QVERIFY(!a.findChild<QCheckBox*>("aviso_push_revision")->isChecked());
        QVERIFY(a.findChild<QCheckBox*>("aviso_push_asignaciones")->isChecked());
    }

    void preferenciasQueNoCargan() {
        Banco b;
        b.entrar(datosBase());
        MisAvisos a(*b.store);
        a.show();
        QVERIFY(b.servidor.completar("avisos", std::optional<Servidor::Avisos>()));
        asentar();
        QVERIFY(a.findChild<QWidget*>("falloAvisos")->isVisible());
        // Nothing can be saved over the stored map from defaults.
        QVERIFY(!a.findChild<QCheckBox*>("aviso_correo")->isEnabled());
        // Calls the setter directly, past the disabled box, to show that the setter itself also
        // refuses to save while nothing is loaded.
        a.poner("correo", true);
        QCOMPARE(b.servidor.pendientesDe("guardarAvisos"), 0);
        // Trying again sends a new request; once it succeeds, the message goes away and the
        // switches become usable.
        a.findChild<QPushButton*>("reintentarAvisos")->click();
        QVERIFY(b.servidor.completar("avisos",
                                     std::optional<Servidor::Avisos>(Servidor::Avisos{{"correo", true}})));
        asentar();
        QVERIFY(!a.findChild<QWidget*>("falloAvisos")->isVisible());
        QVERIFY(a.findChild<QCheckBox*>("aviso_correo")->isChecked());
        QVERIFY(a.findChild<QCheckBox*>("aviso_correo")->isEnabled());
    }

    // Ticking an option moves nothing under the pointer: the option and every row above it stay where they
    // were, drawn the same, and no row is squeezed below its height, however tall the form becomes.
    void preferenciasNoSeMueven_data() {
        QTest::addColumn<QSize>("tamano"); // empty: the profile sheet at its own size
        // `inicial` is switched on before the measuring and `marcar` is the option clicked. When
        // both are "correo", the click switches e-mail off again.
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<QString>("marcar");
        QTest::addColumn<bool>("abajo"); // scrolled to the bottom first
        QTest::newRow("sheet, e-mail on") << QSize() << QString() << "correo" << false;
        QTest::newRow("sheet, e-mail off again") << QSize() << "correo"
                                                 << "correo" << false;
        QTest::newRow("sheet, scrolled down, e-mail off") << QSize() << "correo"
                                                          << "correo" << true;
        QTest::newRow("sheet, a push kind, e-mail on") << QSize() << "correo"
                                                       << "push_comentarios" << false;
        QTest::newRow("sheet, an e-mail kind") << QSize() << "correo"
                                               << "correo_aprobadas" << true;
        QTest::newRow("narrow tab, e-mail on") << QSize(360, 380) << QString() << "correo" << false;
        QTest::newRow("tall tab, e-mail on") << QSize(520, 1000) << QString() << "correo" << false;
        QTest::newRow("sheet, scrolled down, push off") << QSize() << "correo"
                                                        << "push" << true;
    }
    void preferenciasNoSeMueven() {
        QFETCH(QSize, tamano);
        QFETCH(QString, inicial);
        QFETCH(QString, marcar);
        QFETCH(bool, abajo);
        Escenario e;
        std::unique_ptr<QWidget> raiz;
        // A default QSize is invalid and so counts as empty: those rows use the whole profile
        // sheet on its second tab, the others the preferences alone at the given size.
        if (tamano.isEmpty()) {
            raiz = std::make_unique<MiPerfil>(*e.store, 1);
        } else {
            raiz = std::make_unique<MisAvisos>(*e.store);
            raiz->resize(tamano);
        }
        raiz->show();
        asentar();
        // findChild() searches only below the widget. When the root is itself the preferences view
        // nothing is found, and the cast gives the root.
        auto* avisos = raiz->findChild<MisAvisos*>() ? raiz->findChild<MisAvisos*>()
                                                     : qobject_cast<MisAvisos*>(raiz.get());
        if (!inicial.isEmpty()) {
            avisos->poner(inicial, true);
            asentar();
        }
        if (abajo) {
            auto* barra =
                raiz->findChild<QScrollArea*>(QStringLiteral("desplazableAvisos"))->verticalScrollBar();
            // Without anything to scroll, the rows that start at the bottom would test the same as
            // those at the top.
            QVERIFY(barra->maximum() > 0);
            barra->setValue(barra->maximum());
            asentar();
        }
        auto* casilla = raiz->findChild<QCheckBox*>(QStringLiteral("aviso_") + marcar);
        QVERIFY(casilla && casilla->isVisible());
        const bool estaba = casilla->isChecked();

        // The rows: each switch, and each push kind's detail line.
        const auto filas = [&] {
            // Built anew on each call, so the check after the click also includes the rows that
            // the click has made visible.
            QList<QWidget*> r;
            for (QWidget* w : raiz->findChildren<QWidget*>())
                if (w->isVisible() && (qobject_cast<QCheckBox*>(w) || w->objectName().startsWith("detalle_")))
                    r << w;
            return r;
        };
        // Returns a description of the first row that is lower than it needs to be, or an empty
        // string, so a failed comparison names the row. Wrapped text needs more height when
        // narrow, hence heightForWidth() where the widget supports it.
        const auto enteras = [&] {
            for (QWidget* w : filas()) {
                const int alto =
                    w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
                if (w->height() < alto)
                    return w->objectName() +
                           QStringLiteral(" is %1 high, needs %2").arg(w->height()).arg(alto);
            }
            return QString();
        };
        QCOMPARE(enteras(), QString());
        const int borde = casilla->mapTo(raiz.get(), QPoint(0, 0)).y();
        QHash<QWidget*, QRect> antes;
        // Keeps the place and size of the rows that start at or above the option, the option
        // itself included. Rows further down may move.
        for (QWidget* w : filas())
            if (w->mapTo(raiz.get(), QPoint(0, 0)).y() <= borde)
                antes.insert(w, QRect(w->mapTo(raiz.get(), QPoint(0, 0)), w->size()));
        // The picture ends at the top of the option, because the option itself will look different
        // once ticked.
        const QImage arriba = raiz->grab(QRect(0, 0, raiz->width(), borde)).toImage();
        const QWidget* vistaPrevia =
            raiz->findChild<QScrollArea*>(QStringLiteral("desplazableAvisos"))->viewport();
        const int vistaAntes = vistaPrevia->mapTo(raiz.get(), QPoint(vistaPrevia->width(), 0)).x();

        // Clicks near the left edge, where the box is drawn. The middle of a wide row can lie
        // beyond the end of the label, where a click does not toggle it.
        QTest::mouseClick(casilla, Qt::LeftButton, {}, QPoint(8, casilla->height() / 2));
        asentar();
        QCOMPARE(casilla->isChecked(), !estaba);
        QCOMPARE(avisos->valor(marcar, !estaba), !estaba);
        for (auto [w, lugar] : antes.asKeyValueRange())
            QCOMPARE(QRect(w->mapTo(raiz.get(), QPoint(0, 0)), w->size()), lugar);
        // Drawn the same, but for the scroll bar that may have come at the side.
        const QWidget* vista = raiz->findChild<QScrollArea*>(QStringLiteral("desplazableAvisos"))->viewport();
        // The narrower of the two widths is compared. If the right edge of the view went from 500
        // to 486 because a scroll bar came, only the first 486 columns count.
        const int ancho = std::min(vistaAntes, vista->mapTo(raiz.get(), QPoint(vista->width(), 0)).x());
        QCOMPARE(raiz->grab(QRect(0, 0, ancho, borde)).toImage(), arriba.copy(0, 0, ancho, borde));
        // Checked again, because the rows that have just appeared compete for the same height.
        QCOMPARE(enteras(), QString());
        // The picture is named after the row, with dashes for blanks and without commas: "sheet,
        // e-mail on" becomes "avisos-sheet-e-mail-on".
        capturar(raiz.get(),
                 QStringLiteral("avisos-") +
                     QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
    }

    void preferenciasEnDemo() {
        Escenario e;
        MisAvisos a(*e.store);
        asentar();
        // In the demo the switches can be used without any answer from a server.
        QVERIFY(a.findChild<QCheckBox*>("aviso_correo")->isEnabled());
        a.findChild<QCheckBox*>("aviso_correo")->click();
        // The second argument is the value returned when nothing is set. Passing false means that
        // a true can only come from the click.
        QVERIFY(a.valor("correo", false));
        MisAvisos otra(*e.store);
        asentar();
        // The choice lasts only as long as the view: a second one on the same store starts from
        // the defaults.
        QVERIFY(!otra.valor("correo", false));
    }
};

// Supplies main(), which creates the application object and runs the slots. The class is declared
// in a source file, so the moc output with its meta-object has to be included after it.
QTEST_MAIN(PruebaCuenta)
#include "PruebaCuenta.moc"
