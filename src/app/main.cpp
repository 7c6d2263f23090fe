#include "Simbolos.h"
#include "SocialData/Servidor.h"
#include "VarovirIrarozApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelmaro Social"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELMARO_VERSION));
    Simbolos::instalarTema();
    VarovirIrarozApp app(QCoreApplication::arguments(), nullptr);
    app.mostrar();
    return qapp.exec();
}
