// The team and account screens against the throwaway backend: invitations, members, preferences, the
// profile photo, the model key and a new project's membership.

#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/equipo/ClaudeDelProyecto.h"
#include "SocialUI/equipo/Equipo.h"
#include "SocialUI/equipo/MiCuenta.h"
#include "SocialUI/equipo/MisAvisos.h"
#include "StoreReal.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
QStringList mensajes;
void guardarMensaje(QtMsgType, const QMessageLogContext&, const QString& m) {
    mensajes << m;
}
} // namespace

class PruebaEquipoReal : public QObject {
    Q_OBJECT
    BackendDePrueba bd;

private slots:
    void initTestCase() {
        if (!bd.leer())
            QFAIL("el backend de prueba no tiene gateway");
        Simbolos::instalarTema();
    }

    void equipoYCuenta() {
        try {
            recorrido();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    QString sql(const QString& orden) { return bd.sql(orden).trimmed(); }

    void recorrido() {
        auto ana = bd.cuenta(QStringLiteral("ana"));
        auto beto = bd.cuenta(QStringLiteral("beto"));
        const QString anaId = ana.id;
        const QString betoId = beto.id;
        const QString betoCorreo = beto.correo;
        StoreReal a(std::move(ana.servidor));
        StoreReal b(std::move(beto.servidor));
        a.entrar(anaId);

        // A new project: its creator's membership row is an admin's.
        a.store->crearProyecto(QStringLiteral("Equipo real"), QStringLiteral("star.fill"),
                               ColorProyecto::cian);
        const QString proyecto = *a.store->proyectoID();
        QTRY_COMPARE_WITH_TIMEOUT(
            sql(QStringLiteral("select rol from proyecto_miembros where proyecto_id = '%1' "
                               "and perfil_id = '%2'")
                    .arg(proyecto, anaId)),
            QStringLiteral("admin"), 15000);

        // Inviting an existing account makes it a member; a second time is caught before sending.
        Equipo hoja(*a.store, Equipo::personas);
        hoja.show();
        QTest::keyClicks(hoja.findChild<QLineEdit*>("correoInvitar"), betoCorreo.toUpper());
        hoja.findChild<QPushButton*>("invitar")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!hoja.enviando(), 30000);
        QVERIFY2(!a.store->error(), qPrintable(a.store->error().value_or(QString())));
        QCOMPARE(hoja.findChild<QLineEdit*>("correoInvitar")->text(), QString());
        QCOMPARE(sql(QStringLiteral(
                         "select rol from proyecto_miembros where proyecto_id = '%1' and perfil_id = '%2'")
                         .arg(proyecto, betoId)),
                 QStringLiteral("editor"));
        QTRY_VERIFY_WITH_TIMEOUT(hoja.findChild<QWidget*>("miembro_" + betoId), 30000);
        QTest::keyClicks(hoja.findChild<QLineEdit*>("correoInvitar"), betoCorreo);
        hoja.findChild<QPushButton*>("invitar")->click();
        QCOMPARE(a.store->error(), std::optional<QString>("Eso ya existe."));
        a.store->setError(std::nullopt);

        // The model key: an editor is refused; an admin's key is stored encrypted and only its end shows.
        b.entrar(betoId);
        const QString clave = QStringLiteral("sk-ant-prueba-") + QUuid::createUuid().toString(QUuid::Id128);
        mensajes.clear();
        const auto anterior = qInstallMessageHandler(guardarMensaje);
        ClaudeDelProyecto editor(*b.store);
        editor.findChild<QLineEdit*>("clave")->setText(clave);
        editor.guardar(false);
        QTRY_VERIFY_WITH_TIMEOUT(!editor.trabajando(), 30000);
        QCOMPARE(
            b.store->error(),
            std::optional<QString>("Solo un administrador del proyecto puede cambiar la clave de Claude."));
        ClaudeDelProyecto admin(*a.store);
        admin.show();
        admin.findChild<QLineEdit*>("clave")->setText(" " + clave + " ");
        admin.findChild<QPushButton*>("guardarClave")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!admin.trabajando(), 30000);
        qInstallMessageHandler(anterior);
        QVERIFY2(!a.store->error(), qPrintable(a.store->error().value_or(QString())));
        QCOMPARE(admin.findChild<QLabel*>("claveActiva")->text(),
                 "Activo con la clave del equipo terminada en ••••" + clave.right(4) + ".");
        QCOMPARE(admin.findChild<QLineEdit*>("clave")->text(), QString());
        QCOMPARE(sql(QStringLiteral("select clave_fin from privado.claves_modelo where proyecto_id = '%1'")
                         .arg(proyecto)),
                 clave.right(4));
        QCOMPARE(sql(QStringLiteral("select position(convert_to('%1', 'UTF8') in cifrada) from "
                                    "privado.claves_modelo where proyecto_id = '%2'")
                         .arg(clave, proyecto)),
                 QStringLiteral("0"));
        // No copy of the key outlives the call: not in a message, an error text or a settings file.
        for (const QString& m : mensajes)
            QVERIFY(!m.contains(clave));
        QVERIFY(!b.store->error()->contains(clave));
        for (QTemporaryDir* dir : {&a.dir, &b.dir}) {
            QDirIterator it(dir->path(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                QVERIFY(!f.readAll().contains(clave.toUtf8()));
            }
        }
        b.store->setError(std::nullopt);

        // Removing a member deletes the row.
        a.store->quitarMiembro(betoId);
        QTRY_COMPARE_WITH_TIMEOUT(
            sql(QStringLiteral("select count(*) from proyecto_miembros where proyecto_id = "
                               "'%1' and perfil_id = '%2'")
                    .arg(proyecto, betoId)),
            QStringLiteral("0"), 15000);
        QVERIFY(!a.store->error());

        // Preferences go out whole and come back in a new tab.
        {
            MisAvisos avisos(*a.store);
            QTRY_VERIFY_WITH_TIMEOUT(avisos.cargado(), 30000);
            avisos.findChild<QCheckBox*>("aviso_correo")->click();
            avisos.findChild<QCheckBox*>("aviso_push_revision")->click();
            QTRY_COMPARE_WITH_TIMEOUT(
                sql(QStringLiteral(
                        "select avisos->>'correo', avisos->>'push_revision' from perfiles where id = '%1'")
                        .arg(anaId)),
                QStringLiteral("true|false"), 15000);
        }
        MisAvisos otra(*a.store);
        QTRY_VERIFY_WITH_TIMEOUT(otra.cargado(), 30000);
        QVERIFY(otra.findChild<QCheckBox*>("aviso_correo")->isChecked());
        QVERIFY(!otra.findChild<QCheckBox*>("aviso_push_revision")->isChecked());

        // The photo lands in the person's own folder.
        QTemporaryDir dir;
        QImage imagen(640, 480, QImage::Format_RGB32);
        imagen.fill(Qt::darkCyan);
        const QString ruta = dir.filePath("foto.png");
        QVERIFY(imagen.save(ruta));
        MiCuenta cuenta(*a.store);
        cuenta.cambiarFoto(ruta);
        QTRY_VERIFY_WITH_TIMEOUT(!cuenta.subiendo(), 30000);
        QCOMPARE(cuenta.aviso(), std::optional<QString>("Foto guardada."));
        QVERIFY(sql(QStringLiteral("select ruta from storage.objetos where cubeta = 'fotos'"))
                    .contains(anaId + "/"));
        QVERIFY(a.store->yoMismo()->foto);
    }
};

QTEST_MAIN(PruebaEquipoReal)
#include "PruebaEquipoReal.moc"
