// The project's team sheet: tabs, people and invitations, look, card defaults and the model key.

#include "Banco.h"
#include "Escenario.h"
#include "Hijo.h"
#include "SocialData/ErrorSocial.h"
#include "SocialUI/equipo/ClaudeDelProyecto.h"
#include "SocialUI/equipo/EleccionEstilo.h"
#include "SocialUI/equipo/Equipo.h"
#include "SocialUI/equipo/EstiloProyecto.h"
#include "SocialUI/equipo/PieAjustes.h"
#include "SocialUI/equipo/ValoresProyecto.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {
// Project p1 with ana (admin), beto (editor), a membership whose person is not loaded and one invitation.
DatosSocial datosEquipo() {
    DatosSocial d = datosBase();
    d.miembros.append(MiembroProyecto{.proyectoID = "p1", .perfilID = "fantasma", .esAdmin = false});
    d.invitaciones = {Invitacion{.id = "i1", .correo = "eva@x.com", .proyectoID = "p1", .esAdmin = true}};
    return d;
}

QWidget* fila(QWidget* hoja, const QString& nombre) {
    return hoja->findChild<QWidget*>(nombre);
}
} // namespace

class PruebaEquipo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Simbolos::instalarTema(); }

    void pestanaInicial_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<int>("pestana");
        QTest::newRow("neither") << QStringList{"app"} << int(Equipo::personas);
        QTest::newRow("--aspecto") << QStringList{"app", "--aspecto"} << int(Equipo::proyecto);
        QTest::newRow("--defaults wins")
            << QStringList{"app", "--aspecto", "--defaults"} << int(Equipo::defecto);
        QTest::newRow("whole arguments only") << QStringList{"app", "--defaults=1"} << int(Equipo::personas);
    }

    void pestanaInicial() {
        QFETCH(QStringList, argumentos);
        QFETCH(int, pestana);
        QCOMPARE(Equipo::pestanaInicial(argumentos), pestana);
    }

    // Segments left to right carry 3, 0, 1, 2, and each shows its own tab, built anew.
    void segmentos() {
        Escenario e;
        Equipo hoja(*e.store, Equipo::personas);
        const QList<std::pair<int, QString>> esperado = {
            {3, "aspectoProyecto"}, {0, "personas"}, {1, "valoresProyecto"}, {2, "pestanaClaude"}};
        const auto botones = hijo<QButtonGroup>(&hoja, "segmentosHoja")->buttons();
        for (int i = 0; i < esperado.size(); ++i) {
            botones[i]->click();
            QCOMPARE(hoja.pestana(), esperado[i].first);
            QCOMPARE(hoja.contenido()->objectName(), esperado[i].second);
        }
        hoja.elegir(7);
        QCOMPARE(hoja.contenido()->objectName(), "pestanaClaude");
    }

    // Who sees which buttons among the people, and the invitation form.
    void personas_data() {
        QTest::addColumn<QString>("yo");
        QTest::addColumn<bool>("administro");
        QTest::newRow("admin") << "ana" << true;
        QTest::newRow("editor") << "beto" << false;
    }

    void personas() {
        QFETCH(QString, yo);
        QFETCH(bool, administro);
        Banco b;
        b.entrar(datosEquipo(), yo);
        Equipo hoja(*b.store, Equipo::personas);
        hoja.show();
        asentar();
        QCOMPARE(hoja.findChild<QLabel*>("tituloHoja")->text(), "Uno");
        QWidget* ana = fila(&hoja, "miembro_ana");
        QWidget* beto = fila(&hoja, "miembro_beto");
        QWidget* fantasma = fila(&hoja, "miembro_fantasma");
        QVERIFY(ana && beto && fantasma);
        QCOMPARE(ana->findChild<QLabel*>("rol")->text(), "Admin");
        QCOMPARE(beto->findChild<QLabel*>("rol")->text(), "Editor");
        QCOMPARE(fantasma->findChild<QLabel*>("nombre")->text(), "—");
        QCOMPARE(fantasma->findChild<QLabel*>("correo")->text(), QString());
        // Nobody removes themselves; only administrators remove or withdraw.
        QCOMPARE(bool(fila(&hoja, "miembro_" + yo)->findChild<QToolButton*>("quitar")), false);
        const QString otro = yo == "ana" ? "beto" : "ana";
        QCOMPARE(bool(fila(&hoja, "miembro_" + otro)->findChild<QToolButton*>("quitar")), administro);
        QCOMPARE(bool(fila(&hoja, "invitacion_i1")->findChild<QToolButton*>("cancelar")), administro);
        QVERIFY(hoja.findChild<QLabel*>("invitacionesPendientes"));
        QCOMPARE(hoja.findChild<QWidget*>("formularioInvitar")->isVisible(), administro);
        capturar(&hoja, administro ? "equipo-personas-admin" : "equipo-personas-editor");
        if (!administro)
            return;
        fila(&hoja, "miembro_beto")->findChild<QToolButton*>("quitar")->click();
        fila(&hoja, "invitacion_i1")->findChild<QToolButton*>("cancelar")->click();
        asentar();
        QVERIFY(!fila(&hoja, "miembro_beto"));
        QVERIFY(!fila(&hoja, "invitacion_i1"));
        QVERIFY(!hoja.findChild<QLabel*>("invitacionesPendientes"));
    }

    void objecion_data() {
        QTest::addColumn<QString>("correo");
        QTest::addColumn<QString>("objecion");
        const QString invalido = "Escribe un correo válido.";
        QTest::newRow("fine") << "zoe@x.com" << QString();
        QTest::newRow("no dot in the domain") << "zoe@x" << invalido;
        QTest::newRow("two @") << "zoe@a@x.com" << invalido;
        QTest::newRow("empty local part") << "@x.com" << invalido;
        QTest::newRow("blank inside") << "zo e@x.com" << invalido;
        QTest::newRow("too long") << QString(250, 'a') + "@x.com" << invalido;
        QTest::newRow("a member's address") << "beto@x.com"
                                            << "Eso ya existe.";
        QTest::newRow("pending") << "eva@x.com"
                                 << "Eso ya existe.";
    }

    void objecion() {
        QFETCH(QString, correo);
        QFETCH(QString, objecion);
        Banco b;
        DatosSocial d = datosEquipo();
        d.gente[1].correo = "Beto@X.com";
        b.entrar(d);
        QCOMPARE(Equipo::objecion(*b.store, correo).value_or(QString()), objecion);
    }

    void invitar() {
        Banco b;
        b.entrar(datosEquipo());
        Equipo hoja(*b.store, Equipo::personas);
        hoja.show();
        auto* correo = hoja.findChild<QLineEdit*>("correoInvitar");
        auto* boton = hoja.findChild<QPushButton*>("invitar");
        QVERIFY(!boton->isEnabled());
        QTest::keyClicks(correo, "  Zoe@X.com\t");
        QVERIFY(boton->isEnabled());
        hoja.findChild<QCheckBox*>("adminInvitar")->setChecked(true);
        boton->click();
        QCOMPARE(b.servidor.detalle("invitar"), "zoe@x.com@p1");
        QVERIFY(!boton->isEnabled());
        // Return still sends while one is on its way.
        QTest::keyClick(correo, Qt::Key_Return);
        QCOMPARE(b.servidor.pendientesDe("invitar"), 2);
        QVERIFY(b.servidor.fallar("invitar", ErrorSocial("Sin permiso.")));
        QVERIFY(b.servidor.completar("invitar"));
        b.completarCarga(datosEquipo());
        QCOMPARE(correo->text(), QString());
        QVERIFY(!hoja.findChild<QCheckBox*>("adminInvitar")->isChecked());

        // A pending address is caught before sending; the form keeps it.
        correo->setText("EVA@x.com");
        boton->click();
        QCOMPARE(b.servidor.pendientesDe("invitar"), 0);
        QCOMPARE(b.store->error(), std::optional<QString>("Eso ya existe."));
        QCOMPARE(correo->text(), "EVA@x.com");
    }

    void aspecto() {
        Banco b;
        b.entrar(datosBase());
        b.servidor.automaticas.insert("guardarProyecto");
        AspectoProyecto a(*b.store);
        auto* guardar = hijo<PieAjustes>(&a, "pieAjustes")->findChild<QPushButton*>("guardar");
        auto* descartar = hijo<PieAjustes>(&a, "pieAjustes")->findChild<QPushButton*>("descartar");
        QVERIFY(!guardar->isEnabled() && !descartar->isEnabled());
        QTest::keyClicks(hijo<QLineEdit>(&a, "nombreProyecto"), "  ");
        QVERIFY(guardar->isEnabled());
        hijo<QLineEdit>(&a, "nombreProyecto")->selectAll();
        QTest::keyClicks(hijo<QLineEdit>(&a, "nombreProyecto"), " ");
        QVERIFY(!guardar->isEnabled() && descartar->isEnabled());
        hijo<QLineEdit>(&a, "nombreProyecto")->setText(QString());
        QTest::keyClicks(hijo<QLineEdit>(&a, "nombreProyecto"), " Dos ");
        hijo<EleccionAspecto>(&a, "eleccionAspecto")->botonSimbolo("heart.fill")->click();
        hijo<EleccionAspecto>(&a, "eleccionAspecto")->botonColor(ColorProyecto::rosa)->click();
        guardar->click();
        const Proyecto p = b.store->datos().proyectos[0];
        QCOMPARE(p.nombre, "Dos");
        QCOMPARE(p.simbolo, "heart.fill");
        QCOMPARE(p.color, ColorProyecto::rosa);
        QCOMPARE(hijo<QLineEdit>(&a, "nombreProyecto")->text(), " Dos ");
        QVERIFY(hijo<PieAjustes>(&a, "pieAjustes")->muestraGuardado());
        b.reloj.avanzar(std::chrono::milliseconds(1999));
        QVERIFY(hijo<PieAjustes>(&a, "pieAjustes")->muestraGuardado());
        b.reloj.avanzar(std::chrono::milliseconds(1));
        QVERIFY(!hijo<PieAjustes>(&a, "pieAjustes")->muestraGuardado());
        // A reload of the same project keeps the copy.
        DatosSocial otra = datosBase();
        otra.proyectos[0].nombre = "Tres";
        b.store->cargar();
        b.completarCarga(otra);
        asentar();
        QCOMPARE(a.copia()->nombre, " Dos ");
        descartar->click();
        QCOMPARE(a.copia()->nombre, "Tres");
    }

    void valores() {
        Banco b;
        DatosSocial d = datosBase();
        d.proyectos[0].diasEntrega = 90;
        d.proyectos[0].responsableDefault = "se-fue";
        b.entrar(d);
        ValoresProyecto v(*b.store);
        v.show();
        asentar();
        auto* texto = v.findChild<QLabel*>("textoEntrega");
        QCOMPARE(texto->text(), "90 días antes de la salida");
        // Stored values outside the controls stay as stored.
        QCOMPARE(*v.copia(), b.store->datos().proyectos[0]);
        QCOMPARE(v.findChild<QComboBox*>("responsable")->currentIndex(), -1);
        v.findChild<QCheckBox*>("entrega")->click();
        QCOMPARE(texto->text(), "Sin fecha automática");
        v.findChild<QCheckBox*>("entrega")->click();
        QCOMPARE(v.copia()->diasEntrega, 3);
        auto* dias = v.findChild<QSpinBox*>("dias");
        dias->setValue(0);
        QCOMPARE(texto->text(), "El mismo día de la salida");
        dias->setValue(1);
        QCOMPARE(texto->text(), "1 día antes de la salida");
        dias->setValue(61);
        QCOMPARE(v.copia()->diasEntrega, 60);

        // Networks: off removes the mark; on again goes last and unmarked.
        v.findChild<QCheckBox*>("red_instagram")->click();
        QCOMPARE(v.copia()->redes, (QList<Red>{Red::facebook, Red::tiktok}));
        QCOMPARE(v.copia()->redesDefault, QList<Red>{Red::facebook});
        QVERIFY(!v.findChild<QCheckBox*>("marcada_instagram")->isVisible());
        v.findChild<QCheckBox*>("red_instagram")->click();
        QCOMPARE(v.copia()->redes, (QList<Red>{Red::facebook, Red::tiktok, Red::instagram}));
        QVERIFY(!v.findChild<QCheckBox*>("marcada_instagram")->isChecked());
        for (const char* r : {"red_facebook", "red_tiktok", "red_instagram"})
            v.findChild<QCheckBox*>(r)->click();
        QVERIFY(!hijo<PieAjustes>(&v, "pieAjustes")->findChild<QPushButton*>("guardar")->isEnabled());
        QVERIFY(hijo<PieAjustes>(&v, "pieAjustes")->findChild<QPushButton*>("descartar")->isEnabled());
        hijo<PieAjustes>(&v, "pieAjustes")->findChild<QPushButton*>("descartar")->click();
        auto* responsable = v.findChild<QComboBox*>("responsable");
        responsable->setCurrentIndex(responsable->findData("beto"));
        emit responsable->activated(responsable->currentIndex());
        QCOMPARE(v.copia()->responsableDefault, std::optional<QString>("beto"));
        responsable->setCurrentIndex(0);
        emit responsable->activated(0);
        QCOMPARE(v.copia()->responsableDefault, std::nullopt);
    }

    void ajustesSoloParaAdmins() {
        Banco b;
        b.entrar(datosBase(), "beto");
        Equipo hoja(*b.store, Equipo::defecto);
        hoja.show();
        asentar();
        auto* pie = hoja.contenido()->findChild<PieAjustes*>();
        QVERIFY(pie->findChild<QLabel*>("soloAdmin")->isVisible());
        QVERIFY(!pie->findChild<QPushButton*>("guardar")->isVisible());
        QVERIFY(!hoja.findChild<QCheckBox*>("red_youtube")->isEnabled());
        capturar(&hoja, "equipo-defecto-editor");
        hoja.elegir(Equipo::proyecto);
        asentar();
        QVERIFY(!hoja.contenido()->findChild<QLineEdit*>("nombreProyecto")->isEnabled());
        capturar(&hoja, "equipo-proyecto-editor");
    }

    void claveMinimaYEnvio() {
        Banco b;
        b.entrar(datosBase());
        Equipo hoja(*b.store, Equipo::claude);
        hoja.show();
        auto* c = hoja.findChild<ClaudeDelProyecto*>();
        QVERIFY(b.servidor.completar("estadoClaude", std::optional<Servidor::EstadoClaude>()));
        asentar();
        QVERIFY(c->findChild<QLabel*>("ayudaClave")->isVisible());
        QVERIFY(c->findChild<QLabel*>("ayudaClave")->text().contains(ClaudeDelProyecto::consola()));
        auto* clave = c->findChild<QLineEdit*>("clave");
        auto* guardar = c->findChild<QPushButton*>("guardarClave");
        QCOMPARE(clave->echoMode(), QLineEdit::Password);
        QCOMPARE(clave->placeholderText(), "Clave de Anthropic (" + ClaudeDelProyecto::prefijoClave() + "…)");
        const QString secreta = "sk-ant-" + QString(12, 'x'); // 19 characters
        clave->setText("  " + secreta + " ");
        QVERIFY(!guardar->isEnabled());
        clave->setText("  " + secreta + "z ");
        QVERIFY(guardar->isEnabled());
        capturar(&hoja, "equipo-claude-admin");
        guardar->click();
        QVERIFY(c->trabajando());
        QVERIFY(!guardar->isEnabled());
        QCOMPARE(b.servidor.argumento<std::optional<QString>>("configurarClaude"), secreta + "z");
        QVERIFY(
            b.servidor.fallar("configurarClaude", ErrorSocial("La clave no parece una clave de Claude.")));
        QCOMPARE(b.store->error(), std::optional<QString>("La clave no parece una clave de Claude."));
        QCOMPARE(clave->text(), "  " + secreta + "z ");
        QVERIFY(!c->trabajando());
        guardar->click();
        QVERIFY(b.servidor.completar("configurarClaude",
                                     Servidor::EstadoClaude{.activo = true, .clave_fin = "xxxz"}));
        QCOMPARE(clave->text(), QString());
        QCOMPARE(c->findChild<QLabel*>("claveActiva")->text(),
                 "Activo con la clave del equipo terminada en ••••xxxz.");
        QCOMPARE(clave->placeholderText(), "Cambiar por otra clave");
        c->findChild<QPushButton*>("quitarClave")->click();
        QCOMPARE(b.servidor.detalle("configurarClaude"), "quitar");
        QCOMPARE(b.servidor.argumento<std::optional<QString>>("configurarClaude"), std::nullopt);
    }

    void claveParaEditoresYDemo() {
        Banco b;
        b.entrar(datosBase(), "beto");
        ClaudeDelProyecto editor(*b.store);
        QVERIFY(b.servidor.completar(
            "estadoClaude", std::optional<Servidor::EstadoClaude>({.activo = true, .clave_fin = "ab12"})));
        editor.show();
        asentar();
        QVERIFY(editor.findChild<QLabel*>("claveActiva")->isVisible());
        QVERIFY(!editor.findChild<QPushButton*>("quitarClave")->isVisible());
        QVERIFY(!editor.findChild<QLineEdit*>("clave")->isVisible());
        QVERIFY(!editor.findChild<QLabel*>("pideselo")->isVisible());
        // A read for a project that is no longer current is dropped.
        ClaudeDelProyecto tarde(*b.store);
        b.store->setProyectoID(std::nullopt);
        asentar();
        QVERIFY(b.servidor.completar(
            "estadoClaude", std::optional<Servidor::EstadoClaude>({.activo = true, .clave_fin = "zz99"})));
        QVERIFY(!tarde.estado()->activo);

        Escenario e;
        ClaudeDelProyecto demo(*e.store);
        QCOMPARE(demo.estado()->activo, true);
        QCOMPARE(demo.estado()->clave_fin, ClaudeDelProyecto::finDemo());
        demo.guardar(true);
        QVERIFY(!demo.trabajando());
    }

    void capturasAdmin() {
        Banco b;
        b.entrar(datosEquipo());
        Equipo hoja(*b.store, Equipo::proyecto);
        hoja.show();
        asentar();
        capturar(&hoja, "equipo-proyecto-admin");
        hoja.elegir(Equipo::defecto);
        asentar();
        capturar(&hoja, "equipo-defecto-admin");
    }
};

QTEST_MAIN(PruebaEquipo)
#include "PruebaEquipo.moc"
