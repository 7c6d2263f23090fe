#include "Opciones.h"
#include "Simbolos.h"
#include "SocialData/ServidorHttp.h"
#include "VarovirIrarozApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelmaro Social"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELMARO_VERSION));
    Simbolos::instalarTema();
    const QStringList argumentos = QCoreApplication::arguments();
    // The demo runs on its built-in data and never touches the keychain or the network.
    std::unique_ptr<Servidor> servidor;
    if (!Opciones::leer(argumentos).demo)
        servidor = std::make_unique<ServidorHttp>(false);
    VarovirIrarozApp app(argumentos, std::move(servidor));
    app.mostrar();
    return qapp.exec();
}
