/*
 * Sends the waiting changes within a time limit and asks the person only if some remain. Both
 * confirmar and cerrarSesion run a coroutine that holds the store weakly and wrap it in
 * hastaElFin; cerrarSesion goes through confirmar, which falls back to preguntar. The message box
 * reports through a Promesa that several signals may try to answer, so the order in which they
 * fire matters.
 */
#include "PreguntaSinGuardar.h"

#include "SocialUI/store/Promesa.h"
#include "SocialUI/store/Store.h"
#include "SocialUI/store/Vida.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <utility>

namespace {

// Opens the question and hands back its answer, given once: the chosen button, true by itself once nothing
// is left unsent, false if the question goes with its window. A plain function, so that the coroutines that
// await it make no capturing lambda in their own body.
Promesa<bool> abrirPregunta(Store& store, QWidget* ventana, PreguntaSinGuardar::Motivo motivo) {
    const bool salir = motivo == PreguntaSinGuardar::Motivo::salir;
    // The question opens over this window, so a hidden window has to be shown first.
    ventana->show();
    auto* pregunta = new QMessageBox(ventana);
    pregunta->setObjectName(salir ? QStringLiteral("salidaSinGuardar") : QStringLiteral("cierreSinGuardar"));
    pregunta->setIcon(QMessageBox::Warning);
    pregunta->setWindowTitle(QStringLiteral("Pelmaro Social"));
    pregunta->setText(QStringLiteral("Hay cambios que aún no se guardan"));
    // Read once: the list in the text does not shrink as changes are sent.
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
    // With this and the escape button below, Enter on the freshly opened box and Escape both go
    // back and keep the changes.
    pregunta->setDefaultButton(volver);
    pregunta->setEscapeButton(volver);
    pregunta->setAttribute(Qt::WA_DeleteOnClose);

    Promesa<bool> respuesta;
    QObject::connect(pregunta, &QMessageBox::finished, pregunta,
                     [respuesta, pregunta, seguir] { respuesta.dar(pregunta->clickedButton() == seguir); });
    // Covers a box destroyed along with its window without finished having been emitted; after
    // another answer it changes nothing.
    QObject::connect(pregunta, &QObject::destroyed, [respuesta] { respuesta.dar(false); });
    QObject::connect(&store, &Store::guardadosCambiados, pregunta, [respuesta, pregunta, &store] {
        if (!store.hayEscrituras()) {
            // Answered before close(), because closing emits finished, whose handler would answer
            // false: the clicked button is not seguir.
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

namespace {

// Either the store or the window gone during a wait ends these (`confirmar` then answers false).
QCoro::Task<bool> confirmarMientras(QPointer<Store> store, QPointer<QWidget> ventana,
                                    PreguntaSinGuardar::Motivo motivo) {
    // The inner wait watches the store and the outer one the window, since the lines below use the
    // store again after the suspension.
    auto envio = tras(store.data(), store->enviarPendientes(PreguntaSinGuardar::espera));
    const bool enviado = co_await tras(ventana.data(), std::move(envio));
    // Sending may run out of time and the last write still land before this check, so the queue is
    // looked at again.
    if (enviado || !store->hayEscrituras()) {
        co_return true;
    }
    co_return co_await tras(store.data(), PreguntaSinGuardar::preguntar(*store, ventana, motivo));
}

QCoro::Task<> cerrarSesionMientras(QPointer<Store> store, QWidget* ventana) {
    const bool seguir =
        co_await tras(store.data(), PreguntaSinGuardar::confirmar(*store, ventana,
                                                                  PreguntaSinGuardar::Motivo::cerrarSesion));
    // The store logs what it gives up at sign-out.
    if (seguir) {
        co_await store->cerrarSesion();
    }
}

} // namespace

// The references become QPointers in this call, while both objects still exist; the coroutine
// keeps those copies across its waits, where a reference could dangle.
QCoro::Task<bool> PreguntaSinGuardar::confirmar(Store& store, QWidget* ventana, Motivo motivo) {
    return hastaElFin(confirmarMientras(&store, ventana, motivo), false);
}

QCoro::Task<> PreguntaSinGuardar::cerrarSesion(Store& store, QWidget* ventana) {
    return hastaElFin(cerrarSesionMientras(&store, ventana));
}
