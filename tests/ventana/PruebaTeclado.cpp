/*
 * Drives the application's window with simulated mouse and keyboard and checks which widget ends
 * up with the focus. The helpers press buttons without triggering them, open a sheet by name and
 * tab, and bring the main screen up active; the test slots build on them, several fed row by row
 * from a _data function. Each run builds its own application, in demo mode or over a fake server,
 * so a screen left open or a row added does not reach the next run. Focus is only meaningful in an
 * active window, so the window is shown and awaited as active before keys or clicks are sent.
 * After an action the tests call asentar() before they look at the result.
 */
#include "Banco.h"
#include "Escenario.h"
#include "ServidorFalso.h"
#include "SocialUI/inspector/Inspector.h"
#include "SocialUI/ventana/MenuSecciones.h"
#include "SocialUI/ventana/Principal.h"
#include "SocialUI/ventana/VistaRaiz.h"
#include "app/VarovirIrarozApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// Where the keyboard goes on every screen of the window: a click leaves no button holding the focus (the next
// Space typed would press it), and a sheet's Return presses only the button its screen marks as default.
namespace {

// Label for failure messages: the object name, or the visible text for a button that has none.
QString nombre(const QAbstractButton* b) {
    return b->objectName().isEmpty() ? b->text() : b->objectName();
}

// Presses every visible, enabled button under `raiz` and lets go away from it, so that none of them acts;
// returns those that took the keyboard focus. Buttons that open a menu on press are left alone.
QStringList tomanElFoco(QWidget* raiz) {
    QStringList tomaron;
    // The list of buttons is taken once, before the first press, so the loop relies on no press
    // changing the screen: a button that acted could destroy others still waiting in the list.
    for (QAbstractButton* b : raiz->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || !b->isEnabled())
            continue;
        // The cast decides which menu() to ask, since QAbstractButton has none. A button with a
        // menu may open it on the press itself, and the popup would then take the input meant for
        // the buttons that follow.
        const auto* pb = qobject_cast<QPushButton*>(b);
        const auto* tb = qobject_cast<QToolButton*>(b);
        if ((pb && pb->menu()) || (tb && tb->menu()))
            continue;
        // From a neutral place: a button that holds the focus from before is not what a click did.
        raiz->setFocus(Qt::OtherFocusReason);
        QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
        // Read between press and release, because a click gives the focus on the press. The
        // release then lands far outside the button, and Qt emits clicked() only when the release
        // falls inside it, so the button comes up without acting.
        const bool tomo = QApplication::focusWidget() == b;
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-4000, -4000));
        if (tomo)
            tomaron << nombre(b);
    }
    return tomaron;
}

QDialog* hojaAbierta(const QString& nombreObjeto) {
    // Sheets are looked for among the top-level widgets because a dialog is a window of its own
    // even when it has a parent. The visibility test passes over a dialog that was closed but
    // still exists.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == nombreObjeto)
            return d;
    return nullptr;
}

// A sheet and the tab it shows, opened in the demo window; nullptr when it did not open.
QDialog* abrir(VarovirIrarozApp& app, const QString& hoja, int pestana) {
    Store& s = app.store();
    QString nombreObjeto;
    // Sheets open by two routes. These three are set in the store and their dialog is named with a
    // prefix, so "perfil" is looked up as "hoja_perfil". The others are opened by clicking the
    // button a person would use, and their dialog carries the plain name, such as
    // "nuevaPublicacion".
    if (hoja == QLatin1String("perfil") || hoja == QLatin1String("equipo") ||
        hoja == QLatin1String("nuevoProyecto")) {
        s.setHoja(hoja == QLatin1String("perfil")   ? Store::Hoja::perfil
                  : hoja == QLatin1String("equipo") ? Store::Hoja::equipo
                                                    : Store::Hoja::nuevoProyecto);
        nombreObjeto = QStringLiteral("hoja_") + hoja;
    } else if (hoja == QLatin1String("nuevaPublicacion")) {
        app.ventana()->findChild<QPushButton*>(QStringLiteral("nuevaPublicacionBoton"))->click();
        nombreObjeto = hoja;
    } else {
        // Any name not matched above ends here, so a new kind of sheet needs its own branch or it
        // will open the audit one.
        s.setPantalla(Pantalla::auditorias);
        asentar();
        auto* boton = app.ventana()->findChild<QPushButton*>(QStringLiteral("nuevaAuditoria"));
        // The screen has two possible buttons for a new audit. The second is used when the first
        // does not exist or exists but is hidden; a hidden one has to be ruled out explicitly,
        // because click() would work on it all the same.
        if (!boton || !boton->isVisible())
            boton = app.ventana()->findChild<QPushButton*>(QStringLiteral("nuevaAuditoriaVacia"));
        boton->click();
        nombreObjeto = hoja;
    }
    asentar();
    QDialog* d = hojaAbierta(nombreObjeto);
    // A negative tab means the sheet has no tabs or its first view is wanted. Tab buttons are
    // found by number, so 3 clicks "pestana3". When the sheet did not open, d is null and goes
    // back to the caller, which checks it.
    if (d && pestana >= 0) {
        d->findChild<QPushButton*>(QStringLiteral("pestana%1").arg(pestana))->click();
        asentar();
    }
    return d;
}

// Shows the window, active, on the screen its store chose; nullptr when it is not the main one.
Principal* activa(VarovirIrarozApp& app) {
    app.mostrar();
    asentar();
    app.ventana()->activateWindow();
    if (!QTest::qWaitForWindowActive(app.ventana()))
        return nullptr;
    // The cast gives nullptr when the current screen is of another class, so callers verify the
    // result before using it.
    return qobject_cast<Principal*>(app.raiz()->actual());
}

} // namespace

class PruebaTeclado : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes;

private slots:
    void initTestCase() { prepararVentana(ajustes); }

    void clicNoDejaElFocoEnUnBoton_data() {
        QTest::addColumn<QString>("lugar");
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<int>("pestana");
        // These rows have an empty sheet name and tab -1, which makes the test check the window
        // itself. In the rows below, the place is only the screen behind the sheet.
        for (const char* lugar : {"calendario", "tablero", "inspector", "ideas", "guia", "auditorias"})
            QTest::newRow(lugar) << QString::fromLatin1(lugar) << QString() << -1;
        QTest::newRow("profile, account") << "tablero"
                                          << "perfil" << 0;
        QTest::newRow("profile, notifications") << "tablero"
                                                << "perfil" << 1;
        for (const int pestana : {3, 0, 1, 2})
            QTest::addRow("team, tab %d", pestana) << "tablero"
                                                   << "equipo" << pestana;
        QTest::newRow("new project") << "tablero"
                                     << "nuevoProyecto" << -1;
        QTest::newRow("new card") << "tablero"
                                  << "nuevaPublicacion" << -1;
        QTest::newRow("new audit") << "auditorias"
                                   << "nuevaAuditoria" << -1;
    }
    void clicNoDejaElFocoEnUnBoton() {
        QFETCH(QString, lugar);
        QFETCH(QString, hoja);
        QFETCH(int, pestana);
        VarovirIrarozApp app({"pelmaro-social", "--demo"}, nullptr);
        Store& s = app.store();
        // Places that are not a view of their own fall through to the defaults. "inspector", for
        // example, gives the board view on the publications screen, and the selection made further
        // down is what opens the inspector on it.
        s.setVista(lugar == QLatin1String("calendario") ? VistaProyecto::calendario : VistaProyecto::tablero);
        s.setPantalla(lugar == QLatin1String("ideas")        ? Pantalla::ideas
                      : lugar == QLatin1String("guia")       ? Pantalla::guia
                      : lugar == QLatin1String("auditorias") ? Pantalla::auditorias
                                                             : Pantalla::publicaciones);
        if (lugar == QLatin1String("inspector"))
            s.setSeleccion(primeraTarjeta(s));
        app.mostrar();
        asentar();
        // Activated once the screen has settled (its toolbar takes the screen's menu button on the way).
        app.ventana()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.ventana()));
        // The check covers one window at a time: once a sheet is asked for, it replaces the main
        // window as the root, and the buttons behind it are not pressed.
        QWidget* raiz = app.ventana();
        if (!hoja.isEmpty()) {
            raiz = abrir(app, hoja, pestana);
            QVERIFY(raiz);
            QVERIFY(QTest::qWaitForWindowActive(raiz));
        }
        // Guards against passing for nothing: on a screen that failed to build, there would be no
        // buttons to press and the list of offenders would be empty too.
        QVERIFY(raiz->findChildren<QAbstractButton*>().size() > 2);
        const QStringList tomaron = tomanElFoco(raiz);
        QVERIFY2(tomaron.isEmpty(), qPrintable(tomaron.join(u',')));
    }

    // When the widget holding the focus goes away (the inspector closed, the screen switched), the focus goes
    // to no button of the toolbar or the sidebar: Space and Return typed next open nothing.
    void elFocoQueSeVaNoCaeEnUnBoton() {
        VarovirIrarozApp app({"pelmaro-social", "--demo", "--tablero"}, nullptr);
        Store& s = app.store();
        s.setSeleccion(primeraTarjeta(s));
        auto* principal = activa(app);
        QVERIFY(principal && principal->inspector());
        // Returns an empty string when all is well, else what went wrong and after which step. A
        // focus policy of exactly TabFocus marks a widget that a click would not focus, so holding
        // the focus here means it was handed over when the previous holder went away. With no
        // focus widget at all, the keys go to the window.
        const auto nadaSeAbre = [&](const QString& donde) {
            QWidget* foco = QApplication::focusWidget();
            if (foco && foco->focusPolicy() == Qt::TabFocus)
                return donde + QStringLiteral(": el foco pasó a ") + foco->objectName();
            for (const Qt::Key tecla : {Qt::Key_Space, Qt::Key_Return}) {
                QTest::keyClick(foco ? foco : app.ventana(), tecla);
                asentar();
            }
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != app.ventana() && w->isVisible() && qobject_cast<QDialog*>(w))
                    return donde + QStringLiteral(": se abrió ") + w->objectName();
            // The store is asked as well as the windows, so a sheet that was requested but has no
            // visible dialog yet still counts as opened.
            if (s.hoja() || s.nueva())
                return donde + QStringLiteral(": se abrió una hoja");
            return QString();
        };

        auto* comentario = principal->inspector()->findChild<QWidget*>(QStringLiteral("textoComentario"));
        QVERIFY(comentario);
        comentario->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(comentario, QStringLiteral("hola"));
        QTest::mouseClick(principal->inspector()->findChild<QPushButton*>(QStringLiteral("cerrarInspector")),
                          Qt::LeftButton);
        asentar();
        // Proves the click did close the inspector; otherwise the comment field could still hold
        // the focus and the check below would pass without testing anything.
        QVERIFY(!s.seleccion());
        QString fallo = nadaSeAbre(QStringLiteral("inspector"));
        QVERIFY2(fallo.isEmpty(), qPrintable(fallo));

        // A guide section's editor closed while its title holds the focus.
        s.setPantalla(Pantalla::guia);
        asentar();
        auto* editar =
            principal->vistaDetalle()->findChild<QAbstractButton*>(QStringLiteral("editarSeccion"));
        QVERIFY(editar);
        editar->click();
        asentar();
        auto* tituloEditor = principal->vistaDetalle()->findChild<QLineEdit*>(QStringLiteral("tituloEditor"));
        QVERIFY(tituloEditor);
        tituloEditor->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(
            principal->vistaDetalle()->findChild<QAbstractButton*>(QStringLiteral("cancelarSeccion")),
            Qt::LeftButton);
        asentar();
        fallo = nadaSeAbre(QStringLiteral("editor de la guía"));
        QVERIFY2(fallo.isEmpty(), qPrintable(fallo));

        // Each screen's text field (or, without one, its last widget that takes a click) holds the focus as
        // the next screen replaces it.
        auto* menu = principal->findChild<MenuSecciones*>(QStringLiteral("menuSecciones"));
        QVERIFY(menu);
        const QList<MenuSecciones::Lugar> lugares = MenuSecciones::lugares();
        // Goes round the places twice. With three of them the clicks go to 1, 2, 0, 1, 2, 0: the
        // first departure is from the guide, wherever it stands in the list, and by the second lap
        // each place is left for the one that follows it.
        for (int i = 0; i < 2 * lugares.size(); ++i) {
            QWidget* detalle = principal->vistaDetalle();
            QWidget* campo = nullptr;
            for (QWidget* w : detalle->findChildren<QWidget*>()) {
                if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::ClickFocus))
                    continue;
                const bool texto = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                                   qobject_cast<QTextEdit*>(w);
                // Keeps the last text field found, or the last focusable widget when there is no
                // text field. Given a button, a line edit and a list in that order, the line edit
                // replaces the button, and the list does not replace the line edit because it
                // takes no text.
                if (!campo || texto ||
                    !(qobject_cast<QLineEdit*>(campo) || qobject_cast<QPlainTextEdit*>(campo) ||
                      qobject_cast<QTextEdit*>(campo)))
                    campo = w;
            }
            if (campo)
                campo->setFocus(Qt::MouseFocusReason);
            const MenuSecciones::Lugar siguiente = lugares[(i + 1) % lugares.size()];
            QTest::mouseClick(menu->boton(siguiente), Qt::LeftButton);
            asentar();
            fallo = nadaSeAbre(MenuSecciones::valor(siguiente));
            QVERIFY2(fallo.isEmpty(), qPrintable(fallo));
        }
    }

    // Every control that adds a row leaves the cursor where the next thing is typed: in the row it added when
    // the row takes text, else back in the empty entry it was added from. What is typed next lands there.
    void agregarDejaElCursorEnLaFila_data() {
        QTest::addColumn<int>("pestana"); // the inspector's; -1 for the guide
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QStringList>("llenar"); // field=text, in order
        QTest::addColumn<QString>("boton");      // empty: Return in the last field filled
        QTest::addColumn<QString>("foco");       // '#': the number of rows there were
        // The columns are plain int so that -1 can stand beside the tab values; the test casts
        // back to the enum.
        const int texto = int(Inspector::Pestana::texto), archivos = int(Inspector::Pestana::archivos);
        QTest::newRow("slide") << texto << "laminas" << QStringList() << "agregarLamina"
                               << "lamina#";
        QTest::newRow("hook option") << texto << "primerasLineas" << QStringList{"nuevoTexto=Otra"} << ""
                                     << "nuevoTexto";
        // Both lists hold entries with the same object names, which is why the test searches
        // inside the list under test and not in the whole inspector.
        for (const char* lista : {"enlaces", "archivos"}) {
            const QStringList llenar{"nombreEnlace=Carpeta", "urlEnlace=drive.google.com/carpeta"};
            QTest::addRow("%s, button", lista) << archivos << lista << llenar << "agregarEnlace"
                                               << "nombreEnlace";
            QTest::addRow("%s, Return", lista) << archivos << lista << llenar << ""
                                               << "nombreEnlace";
        }
        QTest::newRow("to-do") << archivos << "pendientes" << QStringList{"nuevoPendiente=Fotos"} << ""
                               << "nuevoPendiente";
        QTest::newRow("guide section") << -1 << "" << QStringList() << "nuevaSeccion"
                                       << "tituloEditor";
    }
    void agregarDejaElCursorEnLaFila() {
        QFETCH(int, pestana);
        QFETCH(QString, lista);
        QFETCH(QStringList, llenar);
        QFETCH(QString, boton);
        QFETCH(QString, foco);
        VarovirIrarozApp app({"pelmaro-social", "--demo", "--tablero"}, nullptr);
        Store& s = app.store();
        if (pestana < 0)
            s.setPantalla(Pantalla::guia);
        else
            s.setSeleccion(primeraTarjeta(s));
        auto* principal = activa(app);
        QVERIFY(principal);
        QWidget* raiz = principal->vistaDetalle();
        if (pestana >= 0) {
            auto* inspector = qobject_cast<Inspector*>(principal->inspector());
            QVERIFY(inspector);
            inspector->setPestanaVisible(Inspector::Pestana(pestana));
            asentar();
            raiz = inspector->findChild<QWidget*>(lista);
            QVERIFY(raiz);
        }
        // Turns the expected name into a pattern for existing rows: "lamina#" becomes "lamina\d+",
        // anchored so that a longer name merely containing it is not counted. A name without '#'
        // matches itself.
        const QRegularExpression fila(
            QRegularExpression::anchoredPattern(QString(foco).replace(u'#', QStringLiteral("\\d+"))));
        const qsizetype antes = raiz->findChildren<QWidget*>(fila).size();
        QWidget* ultimo = nullptr;
        // Each pair splits at its first '=': the part before it names the field, and everything
        // after it is typed, including any further '='.
        for (const QString& par : std::as_const(llenar)) {
            auto* campo = raiz->findChild<QLineEdit*>(par.section(u'=', 0, 0));
            QVERIFY2(campo, qPrintable(par));
            campo->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(campo, par.section(u'=', 1));
            ultimo = campo;
        }
        if (boton.isEmpty()) {
            QVERIFY(ultimo);
            QTest::keyClick(ultimo, Qt::Key_Return);
        } else {
            auto* b = raiz->findChild<QAbstractButton*>(boton);
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
        }
        asentar();
        // Rows are numbered from zero, so the count before adding is the number of the new row:
        // with three slides, lamina0 to lamina2, the focus must be on "lamina3". The count has to
        // be taken before the click for this to hold.
        const QString esperado = QString(foco).replace(u'#', QString::number(antes));
        QWidget* enfocado = QApplication::focusWidget();
        // The name alone is not enough, since another list may have an entry called the same; the
        // focused widget must also lie inside the list the row was added to.
        QVERIFY2(enfocado && enfocado->objectName() == esperado && raiz->isAncestorOf(enfocado),
                 qPrintable(enfocado ? enfocado->objectName() : QStringLiteral("nada")));
        // What is typed next lands in it.
        QTest::keyClicks(enfocado, QStringLiteral("Hola"));
        asentar();
        // Comparing the whole text also proves the entry was emptied after adding. Had
        // "nuevoTexto" kept its "Otra", typing would leave "OtraHola" and fail here.
        if (auto* campo = qobject_cast<QLineEdit*>(enfocado))
            QCOMPARE(campo->text(), QStringLiteral("Hola"));
        else if (auto* texto = qobject_cast<QTextEdit*>(enfocado))
            QCOMPARE(texto->toPlainText(), QStringLiteral("Hola"));
        else
            QFAIL(enfocado->metaObject()->className());
        if (lista == QLatin1String("laminas")) {
            // Into the slide it added, as the store keeps it.
            const auto laminas = [&s] {
                for (const Publicacion& p : s.datos().publicaciones)
                    if (p.id == s.seleccion())
                        return p.laminas;
                return QList<Lamina>();
            };
            // Checked before last() is called, which must not run on an empty list. The lambda
            // reads the store afresh on each call, so the retry below sees the text whenever it
            // arrives.
            QCOMPARE(laminas().size(), antes + 1);
            QTRY_COMPARE(laminas().last().texto, QStringLiteral("Hola"));
        }
    }

    // The sign-in and no-projects screens, which the demo never shows.
    void clicNoDejaElFocoFueraDelProyecto() {
        for (const bool conCuenta : {false, true}) {
            // The application takes ownership through the unique_ptr; this raw pointer is kept
            // only to answer its calls and is valid as long as app lives, which is until the end
            // of the iteration.
            auto* falso = new ServidorFalso;
            falso->automaticas = {"escucharSocial", "escucharGuia"};
            VarovirIrarozApp app({"pelmaro-social"}, std::unique_ptr<Servidor>(falso));
            app.mostrar();
            QVERIFY(QTest::qWaitForWindowActive(app.ventana()));
            // The session is answered with no user, which leads to the sign-in screen. In the
            // second pass a sign-in is then started and its two loads are answered with empty
            // data, so there is an account but no project to show. The loads can only be answered
            // once entrar() has asked for them.
            QVERIFY(falso->completar("sesion", std::optional<QString>()));
            if (conCuenta) {
                auto entrada = correr(app.store().entrar("ana"));
                QVERIFY(falso->completar("cargarSocial", DatosSocial{}));
                QVERIFY(falso->completar("cargarGuia", DatosGuia{}));
                QVERIFY(entrada.listo());
            }
            asentar();
            QCOMPARE(app.raiz()->actual()->objectName(), conCuenta ? "sinProyectos" : "vistaAcceso");
            const QStringList tomaron = tomanElFoco(app.ventana());
            QVERIFY2(tomaron.isEmpty(), qPrintable(tomaron.join(u',')));
        }
    }

    // No button of a sheet is its default (the one Return presses from any field) unless its screen marks
    // one; Return in a field of a sheet without one presses no button but the field's own.
    void hojasYSuBotonPorDefecto_data() {
        QTest::addColumn<QString>("hoja");
        QTest::addColumn<int>("pestana");
        QTest::addColumn<QString>("porDefecto");
        QTest::newRow("profile, account") << "perfil" << 0 << QString();
        QTest::newRow("profile, notifications") << "perfil" << 1 << QString();
        for (const int pestana : {3, 0, 1, 2})
            QTest::addRow("team, tab %d", pestana) << "equipo" << pestana << QString();
        QTest::newRow("new project") << "nuevoProyecto" << -1 << "guardar";
        QTest::newRow("new card") << "nuevaPublicacion" << -1 << "guardar";
        QTest::newRow("new audit") << "nuevaAuditoria" << -1 << "guardarYAnalizar";
    }
    void hojasYSuBotonPorDefecto() {
        QFETCH(QString, hoja);
        QFETCH(int, pestana);
        QFETCH(QString, porDefecto);
        VarovirIrarozApp app({"pelmaro-social", "--demo"}, nullptr);
        app.mostrar();
        QVERIFY(QTest::qWaitForWindowActive(app.ventana()));
        QDialog* d = abrir(app, hoja, pestana);
        QVERIFY(d);
        QStringList porDefectoVistos;
        QStringList automaticos;
        // Two properties matter. isDefault() is the button Return presses now; autoDefault(),
        // which Qt turns on for push buttons inside a dialog, lets a button become the default
        // when it gets the focus or when the dialog has no other. The marked button may have
        // either, the rest neither.
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->isDefault())
                porDefectoVistos << b->objectName();
            if (b->autoDefault() && b->objectName() != porDefecto)
                automaticos << nombre(b);
        }
        QCOMPARE(porDefectoVistos, porDefecto.isEmpty() ? QStringList() : QStringList{porDefecto});
        QCOMPARE(automaticos, QStringList());
        // Sheets with a marked button stop here: Return in their fields is meant to press it,
        // which the part below would count as a failure.
        if (!porDefecto.isEmpty())
            return;

        // Each field's Return, with text in it: only the field's own button may act, and it does when it
        // may be pressed.
        const QHash<QString, QString> propio = {
            {QStringLiteral("nombre"), QStringLiteral("guardarNombre")},
            {QStringLiteral("contrasena"), QStringLiteral("cambiarContrasena")},
            {QStringLiteral("clave"), QStringLiteral("guardarClave")}};
        // The spies are held by shared pointer because a QSignalSpy is a QObject and cannot be
        // copied into the list.
        QList<std::pair<QPushButton*, std::shared_ptr<QSignalSpy>>> espias;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            espias.append({b, std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked)});
        for (QLineEdit* campo : d->findChildren<QLineEdit*>()) {
            if (!campo->isVisible() || !campo->isEnabled() || campo->isReadOnly())
                continue;
            campo->setFocus();
            campo->setText(QStringLiteral("texto de prueba 0123456789"));
            // The "-" stands in for fields with no button of their own. Without it the lookup
            // would pass a null name, and findChild() takes that as any button.
            const auto* suyo =
                d->findChild<QPushButton*>(propio.value(campo->objectName(), QStringLiteral("-")));
            // Taken after the text is set, which may enable the button, and before Return, whose
            // action may disable it again.
            const bool suyoActivo = suyo && suyo->isEnabled();
            QTest::keyClick(campo, Qt::Key_Return);
            asentar();
            QVERIFY2(d->isVisible(), qPrintable(campo->objectName()));
            bool suyoPulsado = false;
            for (auto& [b, espia] : espias) {
                // A click on any other button fails at once, with the field and the button in the
                // message.
                if (!espia->isEmpty())
                    QVERIFY2(propio.value(campo->objectName()) == b->objectName(),
                             qPrintable(campo->objectName() + QStringLiteral(" → ") + nombre(b)));
                suyoPulsado = suyoPulsado || (b == suyo && !espia->isEmpty());
                // Cleared so that the next field is judged only by its own Return.
                espia->clear();
            }
            // Holds in both directions: with guardarNombre enabled, Return in "nombre" must press
            // it, and with it disabled nothing may be pressed. For a field without its own button
            // both sides are false.
            QVERIFY2(suyoPulsado == suyoActivo, qPrintable(campo->objectName()));
        }
    }
};

QTEST_MAIN(PruebaTeclado)
#include "PruebaTeclado.moc"
