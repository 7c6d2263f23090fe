#pragma once

#include <QCoro/QCoroTask>
#include <chrono>

class QWidget;
class Store;

// The one question asked before quitting or signing out would leave behind changes the backend has not
// taken: the waiting changes go out first; when some are still unsent, the person chooses between going on
// without them and going back while they are sent, and the question answers itself as soon as they are.
class PreguntaSinGuardar {
public:
    enum class Motivo { salir, cerrarSesion };

    // How long the waiting changes may take before the person is asked.
    static constexpr std::chrono::milliseconds espera{3000};

    // True to go on: nothing is left unsent (sent now, or while the question waited), or the person chose to
    // go on without it. False when the person went back, or the store or the window went meanwhile.
    static QCoro::Task<bool> confirmar(Store& store, QWidget* ventana, Motivo motivo);

    // Signing out from a button of `ventana`: asks first, then signs out.
    static QCoro::Task<> cerrarSesion(Store& store, QWidget* ventana);

    // The question alone, open over `ventana` (window-modal) and named for `motivo`: "salidaSinGuardar"
    // or "cierreSinGuardar", with the buttons "salirSinGuardar" or "cerrarSinGuardar", and "volver".
    static QCoro::Task<bool> preguntar(Store& store, QWidget* ventana, Motivo motivo);
};
