// The application as the signal test runs it, in a process of its own: the real application object with the
// signal handling of main(), over a client of the test's gateway signed in with the account the test gives
// (PELMARO_URL, PELMARO_CLAVE_PUBLICA, PELMARO_PRUEBA_CORREO, PELMARO_PRUEBA_CONTRASENA). It prints "lista"
// once the workspace shows, and takes from its input the lines "editar ID TEXTO" and "texto ID TEXTO": the
// card's request (or its text) becomes TEXTO, and it prints "editado". It prints "enviado" the first time a
// change has been sent without an answer yet.

#include "Esperar.h"
#include "SocialData/ServidorHttp.h"
#include "SocialData/SesionEnMemoria.h"
#include "SocialUI/store/Store.h"
#include "app/VarovirIrarozApp.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {
void decir(const char* linea) {
    std::printf("%s\n", linea);
    std::fflush(stdout);
}

void editar(Store& store, const QString& id, QString Publicacion::*campo, const QString& texto) {
    for (Publicacion p : store.datos().publicaciones) {
        if (p.id == id) {
            p.*campo = texto;
            store.editar(p);
            decir("editado");
            return;
        }
    }
    decir("no hay tal tarjeta");
}
} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelmaro Social"));
    auto servidor = std::make_unique<ServidorHttp>(QUrl(qEnvironmentVariable("PELMARO_URL")),
                                                   qEnvironmentVariable("PELMARO_CLAVE_PUBLICA"),
                                                   std::make_unique<SesionEnMemoria>());
    try {
        esperar(servidor->iniciarSesion(qEnvironmentVariable("PELMARO_PRUEBA_CORREO"),
                                        qEnvironmentVariable("PELMARO_PRUEBA_CONTRASENA")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no se pudo entrar: %s\n", e.what());
        return 2;
    }
    VarovirIrarozApp app(QCoreApplication::arguments(), std::move(servidor));
    app.atenderSenales();
    Store& store = app.store();
    QObject::connect(&store, &Store::faseCambiada, &store, [&store] {
        if (store.fase() == Store::Fase::lista) {
            decir("lista");
        }
    });
    bool enviado = false;
    QObject::connect(&store, &Store::guardadosCambiados, &store, [&store, &enviado] {
        if (!enviado && !store.cambiosSinConfirmar().sinRespuesta.isEmpty()) {
            enviado = true;
            decir("enviado");
        }
    });
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pendiente;
    QObject::connect(&entrada, &QSocketNotifier::activated, &store, [&] {
        char bytes[256];
        const ssize_t leidos = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (leidos <= 0) {
            entrada.setEnabled(false);
            return;
        }
        pendiente.append(bytes, leidos);
        qsizetype fin = 0;
        while ((fin = pendiente.indexOf('\n')) >= 0) {
            const QStringList partes = QString::fromUtf8(pendiente.left(fin)).split(u' ');
            pendiente.remove(0, fin + 1);
            if (partes.size() >= 3 && partes[0] == QStringLiteral("editar")) {
                editar(store, partes[1], &Publicacion::pedido, partes.mid(2).join(u' '));
            } else if (partes.size() >= 3 && partes[0] == QStringLiteral("texto")) {
                editar(store, partes[1], &Publicacion::texto, partes.mid(2).join(u' '));
            }
        }
    });
    app.mostrar();
    return qapp.exec();
}
