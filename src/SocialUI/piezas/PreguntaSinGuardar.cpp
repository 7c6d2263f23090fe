#include "PreguntaSinGuardar.h"

#include "SocialUI/store/Promesa.h"
#include "SocialUI/store/Store.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Opens the question and hands back its answer, given once: the chosen button, true by itself once nothing
// is left unsent, false if the question goes with its window. A plain function, so that the coroutines that
// await it make no capturing lambda in their own body.
Promesa<bool> abrirPregunta(Store& store, QWidget* ventana, PreguntaSinGuardar::Motivo motivo) {
    const bool salir = motivo == PreguntaSinGuardar::Motivo::salir;
    ventana->show();
    auto* pregunta = new QMessageBox(ventana);
    pregunta->setObjectName(salir ? QStringLiteral("salidaSinGuardar") : QStringLiteral("cierreSinGuardar"));
    pregunta->setIcon(QMessageBox::Warning);
    pregunta->setWindowTitle(QStringLiteral("Pelmaro Social"));
    pregunta->setText(QStringLiteral("Hay cambios que aún no se guardan"));
    const QString cambios = store.sinGuardar().join(QStringLiteral(", "));
    pregunta->setInformativeText(
        salir
            ? QStringLiteral("No hay conexión con el servidor. Si sales ahora, se perderán los cambios en ") +
                  cambios + QStringLiteral(". Si esperas, Pelmaro Social se cerrará en cuanto se guarden.")
            : QStringLiteral("No hay conexión con el servidor. Si cierras sesión ahora, se perderán los "
                             "cambios en ") +
                  cambios + QStringLiteral(". Si esperas, la sesión se cerrará en cuanto se guarden."));
    QPushButton* seguir = pregunta->addButton(salir ? QStringLiteral("Salir sin guardar")
                                                    : QStringLiteral("Cerrar sesión sin guardar"),
                                              QMessageBox::DestructiveRole);
    seguir->setObjectName(salir ? QStringLiteral("salirSinGuardar") : QStringLiteral("cerrarSinGuardar"));
    QPushButton* volver = pregunta->addButton(QStringLiteral("Volver"), QMessageBox::RejectRole);
    volver->setObjectName(QStringLiteral("volver"));
    pregunta->setDefaultButton(volver);
    pregunta->setEscapeButton(volver);
    pregunta->setAttribute(Qt::WA_DeleteOnClose);

    Promesa<bool> respuesta;
    QObject::connect(pregunta, &QMessageBox::finished, pregunta,
                     [respuesta, pregunta, seguir] { respuesta.dar(pregunta->clickedButton() == seguir); });
    QObject::connect(pregunta, &QObject::destroyed, [respuesta] { respuesta.dar(false); });
    QObject::connect(&store, &Store::guardadosCambiados, pregunta, [respuesta, pregunta, &store] {
        if (!store.hayEscrituras()) {
            respuesta.dar(true);
            pregunta->close();
        }
    });
    pregunta->open();
    return respuesta;
}

} // namespace

QCoro::Task<bool> PreguntaSinGuardar::preguntar(Store& store, QWidget* ventana, Motivo motivo) {
    if (!store.hayEscrituras()) {
        co_return true;
    }
    const Promesa<bool> respuesta = abrirPregunta(store, ventana, motivo);
    co_return co_await respuesta;
}

QCoro::Task<bool> PreguntaSinGuardar::confirmar(Store& store, QWidget* ventana, Motivo motivo) {
    QPointer<Store> vivo(&store);
    QPointer<QWidget> donde(ventana);
    const bool enviado = co_await store.enviarPendientes(espera);
    if (!vivo || !donde) {
        co_return false;
    }
    if (enviado || !vivo->hayEscrituras()) {
        co_return true;
    }
    const bool seguir = co_await preguntar(*vivo, donde, motivo);
    co_return seguir && !vivo.isNull();
}

QCoro::Task<> PreguntaSinGuardar::cerrarSesion(Store& store, QWidget* ventana) {
    QPointer<Store> vivo(&store);
    const bool seguir = co_await confirmar(store, ventana, Motivo::cerrarSesion);
    // The store logs what it gives up at sign-out.
    if (seguir && vivo) {
        co_await vivo->cerrarSesion();
    }
}
