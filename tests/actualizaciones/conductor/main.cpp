// The installed application of the update's end-to-end test. Copied into a bundle as bin/pelmaro-social, it
// is that bundle's real updater, made by Actualizaciones::Entorno::delSistema():
//   pelmaro-social ANCLA EQUIPO IDENTIFICADOR
// checks the published feed, prepares the newer build and verifies it against the anchor public key in the
// file ANCLA (base64) with that team and bundle identifier, then restarts into it through the swap script and
// ends. Run without arguments, as the swap script reopens it, it only records its build number on a line of
// the file "abierta" beside the bundle and ends, so a reopened build never checks again.
#include "Plataforma/sistema/Paquete.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

int anotarInicio() {
    const auto paquete = Paquete::ubicacion();
    if (!paquete) {
        std::fprintf(stderr, "conductor: no corre dentro de un paquete\n");
        return 1;
    }
    QFile marca(*paquete + QStringLiteral("/../abierta"));
    const QByteArray linea =
        QByteArray::number(Paquete::compilacion(Paquete::informacion(*paquete))) + QByteArrayLiteral("\n");
    if (!marca.open(QIODevice::WriteOnly | QIODevice::Append) || marca.write(linea) != linea.size()) {
        std::fprintf(stderr, "conductor: no se pudo anotar el inicio\n");
        return 1;
    }
    return 0;
}

// The check of a person's click: it must find the newer build and stage it; the restart then hands it to the
// swap script and quits (a build staged this soon after start has already started its restart).
QCoro::Task<> actualizar(Actualizaciones& act) {
    const Actualizaciones::Resultado r = co_await act.revisar(true);
    const Actualizaciones::Caso caso = act.estado().caso;
    if (r != Actualizaciones::Resultado::nueva ||
        (caso != Actualizaciones::Caso::lista && caso != Actualizaciones::Caso::instalando)) {
        std::fprintf(stderr, "conductor: la revisión terminó en %d con el estado %d\n", static_cast<int>(r),
                     static_cast<int>(caso));
        QCoreApplication::exit(1);
        co_return;
    }
    act.reiniciar();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList argumentos = app.arguments().mid(1);
    if (argumentos.isEmpty())
        return anotarInicio();
    if (argumentos.size() != 3) {
        std::fprintf(stderr, "uso: pelmaro-social [ANCLA EQUIPO IDENTIFICADOR]\n");
        return 2;
    }
    QFile ancla(argumentos.at(0));
    if (!ancla.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "conductor: no se pudo leer el ancla\n");
        return 2;
    }
    Actualizaciones::Entorno entorno = Actualizaciones::Entorno::delSistema();
    entorno.requisito = {QByteArray::fromBase64(ancla.readAll().trimmed()), argumentos.at(1),
                         argumentos.at(2)};
    Actualizaciones act(std::move(entorno));
    std::optional<QCoro::Task<>> tarea;
    QTimer::singleShot(0, &app, [&] { tarea.emplace(actualizar(act)); });
    return app.exec();
}
