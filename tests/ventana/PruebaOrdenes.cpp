#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// The application's command line, run as a person runs it: the help is printed and the program ends without a
// window (here, without any display to open one on), and a profile name it cannot use stops it with a word.
class PruebaOrdenes : public QObject {
    Q_OBJECT

private slots:
    void lineaDeOrdenes_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("perfil");
        QTest::addColumn<int>("salida");
        QTest::addColumn<QStringList>("dice");
        const QStringList ayuda = {"--demo",
                                   "--tablero",
                                   "--pantalla=",
                                   "--sel=",
                                   "--equipo",
                                   "--perfil",
                                   "--avisos",
                                   "--defaults",
                                   "--aspecto",
                                   "-geometry",
                                   "--help",
                                   "PELMARO_URL",
                                   "PELMARO_CLAVE_PUBLICA",
                                   "PELMARO_PERFIL"};
        QTest::newRow("--help") << QStringList{"--help"} << QString() << 0 << ayuda;
        QTest::newRow("-h among others") << QStringList{"--demo", "-h"} << QString() << 0 << ayuda;
        QTest::newRow("a profile name it cannot use")
            << QStringList{"--demo"} << "../otra" << 2 << QStringList{"PELMARO_PERFIL"};
    }
    void lineaDeOrdenes() {
        QFETCH(QStringList, argumentos);
        QFETCH(QString, perfil);
        QFETCH(int, salida);
        QFETCH(QStringList, dice);
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // A window would need this display, which does not exist: the program must end before it.
        entorno.remove(QStringLiteral("DISPLAY"));
        entorno.remove(QStringLiteral("WAYLAND_DISPLAY"));
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!perfil.isEmpty())
            entorno.insert(QStringLiteral("PELMARO_PERFIL"), perfil);
        QProcess p;
        p.setProcessEnvironment(entorno);
        p.start(qEnvironmentVariable("PELMARO_APP"), argumentos);
        QVERIFY(p.waitForStarted());
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString fuera = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString errores = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitCode(), salida);
        const QString texto = salida == 0 ? fuera : errores;
        for (const QString& d : dice)
            QVERIFY2(texto.contains(d), qPrintable(d + QStringLiteral(" en: ") + fuera + errores));
    }
};

QTEST_GUILESS_MAIN(PruebaOrdenes)
#include "PruebaOrdenes.moc"
