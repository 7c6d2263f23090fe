#pragma once

#include "SocialUI/piezas/PreguntaSinGuardar.h"
#include "SocialUI/ventana/Opciones.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class Delegado;
class QAction;
class QMainWindow;
class Servidor;
class Store;
class VistaRaiz;

// The application: fixes the interface language and where clicks leave the keyboard, makes the one store from
// the command line, opens the window "Pelmaro Social" with the root view, and adds the menu commands.
class VarovirIrarozApp : public QObject {
    Q_OBJECT
public:
    // `servidor` is the backend facade of the live store; with "--demo" (or without one) the demo store runs.
    VarovirIrarozApp(const QStringList& argumentos, std::unique_ptr<Servidor> servidor,
                     QObject* parent = nullptr);
    ~VarovirIrarozApp() override;

    // Presets the store from the options, in the order of the table: board, screen, selection, team, profile.
    static void aplicar(const Opciones& opciones, Store& store);

    Store& store() const { return *store_; }
    QMainWindow* ventana() const { return ventana_.get(); }
    VistaRaiz* raiz() const { return raiz_; }
    Delegado* delegado() const { return delegado_; }
    QAction* accion(const QString& nombreObjeto) const;

    void mostrar();

    // Quitting, from the menu, Ctrl+Q or the window's close: the store's waiting saves go out first and are
    // awaited, at most `esperaSalida`; then the application quits. When some are left unsent (the backend
    // does not answer), the person is asked first (PreguntaSinGuardar): the question "salidaSinGuardar"
    // names them, and the application quits by itself as soon as they are sent, or at once with "Salir sin
    // guardar", which logs them; "Volver" brings the window back and keeps trying.
    QCoro::Task<> salir();
    static constexpr std::chrono::milliseconds esperaSalida = PreguntaSinGuardar::espera;

    // SIGTERM, SIGINT and SIGHUP quit the same way, without asking (the system or the terminal is ending
    // the session): the waiting saves get `esperaSalida`, and each change left unsent is logged.
    void atenderSenales();
    // A quit asked by a signal; an open question is answered "Salir sin guardar".
    void salirPorSenal();

signals:
    // The saves are sent (or the wait is over): the application quits now.
    void listaParaSalir();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void crearMenus();
    // Hands an opened notification to the delegate once the first sign-in has given the push component its
    // store.
    void abrirAlEntrar(const QVariantMap& payload);
    void buscarActualizaciones();
    void pedirSalida();
    QCoro::Task<> salirSinPreguntar();
    // Logs the changes left unsent, ends every call to the backend, and quits.
    void terminar();
    QCoro::Task<> buscarActualizacionesTarea();

    Delegado* delegado_;
    std::unique_ptr<Servidor> servidor_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<QMainWindow> ventana_;
    VistaRaiz* raiz_ = nullptr;
    std::optional<QCoro::Task<>> salida_;
    std::optional<QCoro::Task<>> salidaPorSenal_;
    bool saliendo_ = false;
    bool porSenal_ = false;
    bool destruyendo_ = false;
    bool demo_ = false;
};
