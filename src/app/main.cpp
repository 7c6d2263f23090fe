#include "Plataforma/sistema/RetornoWeb.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialData/Configuracion.h"
#include "SocialData/ServidorHttp.h"
#include "SocialUI/piezas/IconoApp.h"
#include "SocialUI/ventana/Opciones.h"
#include "VarovirIrarozApp.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    // The browser's sign-in callback starts a second instance: it only hands the address to the running one.
    if (argc == 2 && QByteArray(argv[1]).toLower().startsWith("varoviriraroz:")) {
        QCoreApplication reenvio(argc, argv);
        return RetornoWeb::reenviar(QCoreApplication::arguments().at(1)) ? 0 : 1;
    }
    // Answered before anything needs a display.
    QStringList antes;
    for (int i = 0; i < argc; ++i)
        antes << QString::fromLocal8Bit(argv[i]);
    if (Opciones::pideAyuda(antes)) {
        std::fputs(Opciones::ayuda().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!Configuracion::perfil()) {
        std::fputs("pelmaro-social: PELMARO_PERFIL admite de 1 a 32 letras, dígitos, - y _\n", stderr);
        return 2;
    }
    QApplication qapp(argc, argv);
    // A profile of its own (PELMARO_PERFIL) keeps its settings in a folder of its own.
    QCoreApplication::setOrganizationName(Configuracion::carpetaAjustes());
    QCoreApplication::setApplicationName(QStringLiteral("Pelmaro Social"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELMARO_VERSION));
    Simbolos::instalarTema();
    const QStringList argumentos = QCoreApplication::arguments();
    // The demo runs on its built-in data and never touches the keychain or the network.
    std::unique_ptr<Servidor> servidor;
    if (!Opciones::leer(argumentos).demo)
        servidor = std::make_unique<ServidorHttp>(false);
    VarovirIrarozApp app(argumentos, std::move(servidor));
    app.atenderSenales();
    app.mostrar();
    // The desktop entry names the icon "pelmaro-social": its renderings go into the user's theme, after the
    // window's first paint (best effort).
    QTimer::singleShot(0, &qapp, [] {
        IconoApp::instalarEnTema(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                     QStringLiteral("/icons"),
                                 QStringLiteral("pelmaro-social"));
    });
    return qapp.exec();
}
