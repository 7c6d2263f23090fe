#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Enlaces.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Idioma.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class PruebaPlataformaVistas : public QObject {
    Q_OBJECT
    QTemporaryDir ajustes;

private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
        Simbolos::instalarTema();
    }

    void simbolosConocidosSeResuelvenEnElTema() {
        for (const QString& n : Simbolos::conocidos()) {
            QVERIFY2(!Simbolos::nombreEnTema(n).isEmpty(), qPrintable(n));
            QVERIFY2(!Simbolos::icono(n).pixmap(22, 22).isNull(), qPrintable(n));
        }
    }

    void simboloDesconocidoTieneRespaldo() {
        QVERIFY(Simbolos::nombreEnTema(QStringLiteral("no.existe.jamas")).isEmpty());
        QVERIFY(!Simbolos::icono(QStringLiteral("no.existe.jamas")).pixmap(22, 22).isNull());
        QVERIFY(!Simbolos::icono(QString()).pixmap(22, 22).isNull());
    }

    void coloresDistintosEnAmbasPaletas() {
        using C = Apariencia::Color;
        const QList<C> nombrados = {C::rojo,   C::naranja, C::amarillo, C::verde,  C::menta, C::cian, C::azul,
                                    C::indigo, C::morado,  C::rosa,     C::marron, C::gris,  C::teal};
        for (bool oscuro : {false, true}) {
            QSet<QRgb> vistos;
            for (C c : nombrados)
                vistos.insert(Apariencia::color(c, oscuro).rgba());
            QCOMPARE(vistos.size(), nombrados.size());
        }
        QVERIFY(Apariencia::color(C::primario, false).lightness() < 50);
        QVERIFY(Apariencia::color(C::primario, true).lightness() > 200);
    }

    void relativa_data() {
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("instante") << qint64(-20) << "ahora";
        QTest::newRow("un minuto") << qint64(-61) << "hace 1 minuto";
        QTest::newRow("minutos") << qint64(-5 * 60) << "hace 5 minutos";
        QTest::newRow("horas") << qint64(-3 * 3600) << "hace 3 horas";
        QTest::newRow("en dos horas") << qint64(2 * 3600 + 5) << "dentro de 2 horas";
        QTest::newRow("ayer") << qint64(-26 * 3600) << "ayer";
        QTest::newRow("anteayer") << qint64(-2 * 86400 - 10) << "anteayer";
        QTest::newRow("mañana") << qint64(86400 + 10) << "mañana";
        QTest::newRow("días") << qint64(-4 * 86400) << "hace 4 días";
        QTest::newRow("semana pasada") << qint64(-8 * 86400) << "la semana pasada";
        QTest::newRow("semanas") << qint64(-15 * 86400) << "hace 2 semanas";
        QTest::newRow("mes pasado") << qint64(-40 * 86400) << "el mes pasado";
        QTest::newRow("meses") << qint64(-100 * 86400) << "hace 3 meses";
        QTest::newRow("años") << qint64(-800 * 86400) << "hace 2 años";
    }
    void relativa() {
        QFETCH(qint64, segundos);
        QFETCH(QString, texto);
        const QDateTime ahora(QDate(2026, 3, 10), QTime(12, 0));
        QCOMPARE(FechasLegibles::relativa(ahora.addSecs(segundos), ahora), texto);
    }

    void plantillas() {
        QCOMPARE(FechasLegibles::diaMesHora(QDateTime(QDate(2026, 3, 3), QTime(18, 0))), "3 mar, 18:00");
        QCOMPARE(FechasLegibles::diaMesHora(QDateTime(QDate(2026, 12, 24), QTime(9, 5))), "24 dic, 9:05");
        QCOMPARE(FechasLegibles::mesAnio(QDate(2025, 9, 1)), "septiembre de 2025");
        QCOMPARE(FechasLegibles::diasSemanaCortos().first(), "dom");
        QCOMPARE(FechasLegibles::diasSemanaCortos().size(), 7);
    }

    void enlaces_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("abre");
        QTest::newRow("https") << "https://ejemplo.mx/a?b=1" << true;
        QTest::newRow("http con espacios") << "  http://ejemplo.mx  " << true;
        QTest::newRow("esquema en mayúsculas") << "HTTPS://ejemplo.mx" << true;
        QTest::newRow("correo") << "mailto:ana@ejemplo.mx" << true;
        QTest::newRow("archivo local") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("esquema propio") << "varoviriraroz://auth" << false;
        QTest::newRow("sin esquema") << "ejemplo.mx/a" << false;
        QTest::newRow("http sin host") << "http:///x" << false;
        QTest::newRow("vacío") << "" << false;
    }
    void enlaces() {
        QFETCH(QString, texto);
        QFETCH(bool, abre);
        QList<QUrl> abiertos;
        Enlaces::fijarAbridor([&](const QUrl& u) {
            abiertos << u;
            return true;
        });
        QCOMPARE(Enlaces::abrir(texto), abre);
        QCOMPARE(abiertos.size(), abre ? 1 : 0);
        Enlaces::fijarAbridor({});
    }

    void idiomaEspanol() {
        QSettings().setValue(QStringLiteral("AppleLanguages"), QStringList{"en"});
        QVERIFY(Idioma::fijarEspanol(*qApp));
        QCOMPARE(QSettings().value(QStringLiteral("AppleLanguages")).toStringList(), QStringList{"es_MX"});
        QCOMPARE(QLocale().name(), "es_MX");
        QDialogButtonBox caja(QDialogButtonBox::Cancel);
        QCOMPARE(caja.button(QDialogButtonBox::Cancel)->text(), "Cancelar");
    }
};

QTEST_MAIN(PruebaPlataformaVistas)
#include "PruebaPlataformaVistas.moc"
