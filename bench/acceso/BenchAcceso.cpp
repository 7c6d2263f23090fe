// Return in "Iniciar sesión" until the board of a seeded team is painted, beside the two loads alone on the
// same backend (the backend named by PELMARO_PRUEBA_ENTORNO; acceso.sh starts and stops one), and the sign-in
// screen's paint at 1360 × 840. Prints medians; never fails on a time.
#include "BackendDePrueba.h"
#include "Plataforma/vistas/Simbolos.h"
#include "Siembra.h"
#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"
#include "SocialUI/acceso/VistaAcceso.h"
#include "SocialUI/piezas/IconoApp.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/ventana/VistaRaiz.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int rondas = 7;

double mediana(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

QCoro::Task<> ambas(Servidor& s) {
    // Both loads at once, as the store starts them.
    auto t1 = s.cargarSocial();
    auto t2 = s.cargarGuia();
    co_await t1;
    co_await t2;
}

// Times from Return: the phase `lista` reached (signed in, both loads merged, the window built), the board
// filled (its coalesced refresh run) and the first full paint.
struct Tiempos {
    double lista = 0, lleno = 0, pintado = 0;
};

// One launch with no stored session: the sign-in screen filled in, the store set to show the board.
Tiempos entrarHastaElTablero(const BackendDePrueba& bd, const QString& correo, const QString& contrasena) {
    QTemporaryDir dir;
    QSettings ajustes(dir.filePath(QStringLiteral("ajustes.ini")), QSettings::IniFormat);
    auto servidor = bd.cliente(std::make_shared<SesionEnMemoria>());
    Store store(*servidor, nullptr, &ajustes);
    store.setVista(VistaProyecto::tablero);
    VistaRaiz raiz(store);
    raiz.resize(1360, 840);
    raiz.show();
    if (!QTest::qWaitFor([&] { return qobject_cast<VistaAcceso*>(raiz.actual()) != nullptr; }, 30000))
        qFatal("no apareció la pantalla de acceso");
    auto* acceso = qobject_cast<VistaAcceso*>(raiz.actual());
    acceso->findChild<QLineEdit*>(QStringLiteral("correo"))->setText(correo);
    auto* campo = acceso->findChild<QLineEdit*>(QStringLiteral("contrasena"));
    campo->setText(contrasena);
    QCoreApplication::processEvents();

    Tiempos t;
    QElapsedTimer reloj;
    reloj.start();
    QTest::keyClick(campo, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return store.fase() == Store::Fase::lista; }, 60000))
        qFatal("no entró");
    t.lista = ms(reloj);
    QCoreApplication::processEvents();
    t.lleno = ms(reloj);
    raiz.repaint();
    t.pintado = ms(reloj);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Simbolos::instalarTema();
    // The window's icon, made at start from nine renderings (16 … 512 pixels).
    QElapsedTimer iconoReloj;
    iconoReloj.start();
    const QIcon icono = IconoApp::icono();
    const double iconoMs = ms(iconoReloj);

    BackendDePrueba bd;
    if (!bd.leer()) {
        std::fprintf(stderr, "no hay backend con gateway en PELMARO_PRUEBA_ENTORNO\n");
        return 2;
    }
    // The build's key, so that the start-up looks for a session at all.
    qputenv("PELMARO_URL", bd.url().toUtf8());
    qputenv("PELMARO_CLAVE_PUBLICA", bd.clave().toUtf8());
    auto cuenta = bd.cuenta(QStringLiteral("banco"));
    bd.sql(QString::fromUtf8(Siembra::equipo).arg(cuenta.id));

    // Taken in turns, so that both figures of a round share the machine's load.
    QList<double> carga, llamada, lista, lleno, entrada;
    for (int i = 0; i < rondas; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        esperar(ambas(*cuenta.servidor));
        carga << ms(reloj);
        reloj.restart();
        esperar(
            bd.cliente(std::make_shared<SesionEnMemoria>())->iniciarSesion(cuenta.correo, cuenta.contrasena));
        llamada << ms(reloj);
        const Tiempos t = entrarHastaElTablero(bd, cuenta.correo, cuenta.contrasena);
        lista << t.lista;
        lleno << t.lleno;
        entrada << t.pintado;
    }

    // The sign-in screen's paint, its widgets settled.
    QTemporaryDir dir;
    QSettings ajustes(dir.filePath(QStringLiteral("ajustes.ini")), QSettings::IniFormat);
    auto servidor = bd.cliente(std::make_shared<SesionEnMemoria>());
    Store store(*servidor, nullptr, &ajustes);
    VistaAcceso vista(store);
    vista.resize(1360, 840);
    vista.show();
    QTest::qWait(200);
    constexpr int cuadros = 300;
    QList<double> pintura;
    for (int r = 0; r < rondas; ++r) {
        QElapsedTimer reloj;
        reloj.start();
        for (int c = 0; c < cuadros; ++c)
            vista.repaint();
        pintura << ms(reloj) / cuadros;
    }

    const double c = mediana(carga), e = mediana(entrada);
    std::printf(
        "Seeded team: 20 projects, 10,000 cards, 50,000 comments, 2,000 idea messages; medians of %d.\n",
        rondas);
    std::printf("  the two loads alone                           %8.1f ms\n", c);
    std::printf("  the sign-in call alone                        %8.1f ms\n", mediana(llamada));
    std::printf(
        "  Return in \"Iniciar sesión\" → board painted   %8.1f ms  (%+.1f ms over the loads; goal ≤ 150)\n",
        e, e - c);
    std::printf("    of which: phase lista (signed in, loaded, merged, window built) %8.1f ms\n",
                mediana(lista));
    std::printf("              board filled                                         %8.1f ms\n",
                mediana(lleno));
    std::printf("  the window's icon, nine renderings            %8.1f ms\n", iconoMs);
    std::printf("  sign-in screen paint at 1360 × 840            %8.2f ms a frame  (goal < 4)\n",
                mediana(pintura));
    return 0;
}
