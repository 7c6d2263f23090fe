#pragma once

#include "Plataforma/sistema/FirmaPaquete.h"
#include "VersionPublicada.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// The self-updater: reads the published version record at start, every six hours and when asked; prepares a
// newer build (download, unpack with the installed extractor, signature and build-number check) in the user's
// cache; swaps it in at a restart or at quit through a small script that outlives the application.
class Actualizaciones : public QObject {
    Q_OBJECT
public:
    enum class Caso { nada, buscando, descargando, lista, manual, instalando };
    struct Estado {
        Caso caso = Caso::nada;
        std::optional<VersionPublicada> version; // with descargando, lista and manual
        bool operator==(const Estado&) const = default;
    };
    enum class Resultado { nueva, alDia, sinConexion };

    // What the updater reads of the platform. `delSistema()` takes it from the running bundle and the build's
    // settings; tests hand in their own.
    struct Entorno {
        QString version = QStringLiteral("dev");
        qint64 compilacion = 0;
        std::optional<QString> paquete; // the running bundle, none in a build tree
        bool reemplazable = false;
        QUrl base;                         // the backend, where the feed is published
        QString carpeta;                   // the update folder, made anew by each preparation
        QString extractor;                 // the installed build's pelmaro-desempacar
        FirmaPaquete::Requisito requisito; // what a new build's signature must meet
        std::chrono::milliseconds esperaReinicio{1500};
        // A download that receives nothing for this long fails (and the manual download is offered).
        std::chrono::milliseconds sinDatos{60000};
        // A build staged this soon after start is installed at once, without a click.
        std::chrono::milliseconds ventanaReinicio{60000};
        // Starts a detached program; the swap script goes through it.
        std::function<bool(const QString&, const QStringList&)> lanzar;
        // Ends the application through its normal quit path.
        std::function<void()> salir;

        static Entorno delSistema();
    };

    explicit Actualizaciones(Entorno entorno, QObject* parent = nullptr);
    ~Actualizaciones() override;
    // The one updater of the application, made on first use.
    static Actualizaciones& compartidas();
    // Tests only: the one updater is made on `entorno` instead of the system's. False, and nothing changes,
    // once it exists.
    static bool compartidasSobre(Entorno entorno);
    // Tests only: a progress report of the running preparation, as its download makes it. (The network
    // stack reports a stalled transfer's bytes at its own pace, so a test cannot hold a download at an
    // exact fraction.)
    void avanceDePrueba(double avance) { setAvance(avance); }

    const Estado& estado() const { return estado_; }
    std::optional<double> avance() const { return avance_; }
    bool ocupada() const;
    std::optional<VersionPublicada> disponible() const;
    const Entorno& entorno() const { return entorno_; }
    // How the application ends for a restart: its normal quit path.
    void setSalir(std::function<void()> salir) { entorno_.salir = std::move(salir); }
    // The version text and build number of the running application.
    std::pair<QString, qint64> actual() const { return {entorno_.version, entorno_.compilacion}; }

    // Starts the background loop (a check now, then every six hours); once, and only with a build number.
    void empezar();
    // One check; `aMano` when the person asked for it. Never throws.
    QCoro::Task<Resultado> revisar(bool aMano);
    // Restarts into the staged build (only in `lista`).
    void reiniciar();
    // At quit: hands a staged build to the swap script, without reopening.
    void instalarAlSalir();
    // Opens the published archive's address (http or https only).
    void descargarManual();

    // Turns a published record into a verified copy in the update folder; returns its path. Throws
    // ErrorTexto.
    static QCoro::Task<QString> preparar(VersionPublicada version, std::function<void(double)> progreso,
                                         Entorno entorno);
    // Runs a program (no shell) with its output discarded, waiting for it off the main thread. Empty when it
    // exits with 0; else "PROGRAMA falló (N)", or the launch error.
    static QCoro::Task<QString> ejecutar(QString programa, QStringList argumentos);
    // The swap script: waits for process `pid` to end, then puts the copy $2 in place of the bundle $1,
    // putting the old bundle back when the copy fails; with `reabrir`, starts the application again.
    static QString guion(qint64 pid, bool reabrir);

signals:
    void estadoCambiado();
    void avanceCambiado();

private:
    void setEstado(Estado estado);
    void setAvance(std::optional<double> avance);
    void instalar(bool reabrir);
    void restaurar(const Estado& propio, const Estado& recordado);
    std::function<void(double)> avanzar();
    QCoro::Task<> bucle();
    QCoro::Task<Resultado> revisarTarea(bool aMano);
    // Downloads and verifies the newer build a check found.
    QCoro::Task<Resultado> prepararNueva(VersionPublicada version);
    void esperarSiguiente();

    Entorno entorno_;
    Estado estado_;
    std::optional<double> avance_;
    std::optional<QCoro::Task<>> tarea_;
    QElapsedTimer inicio_;
    std::optional<QString> nueva_;
    bool preparando_ = false;
};
