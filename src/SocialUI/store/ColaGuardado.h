#pragma once

#include "SocialData/Cancelacion.h"
#include "SocialData/Cancelado.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/FilaBorrada.h"
#include "SocialUI/store/Promesa.h"
#include "SocialUI/store/Reloj.h"
#include "SocialUI/store/Resguardo.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The wait before the next try of a write the backend did not answer: doubling from one second up to half a
// minute. A re-joined change channel cuts it short.
inline std::chrono::milliseconds esperaReintento(int intentos) {
    using namespace std::chrono_literals;
    const int potencia = std::clamp(intentos - 1, 0, 5);
    return std::min<std::chrono::milliseconds>(1000ms * (1 << potencia), 30000ms);
}

// The promesa's value, or false once `corte` is cancelled.
inline QCoro::Task<bool> esperarPromesa(Promesa<bool> promesa, Cancelacion corte) {
    QObject contexto;
    darAlCancelar(corte, &contexto, promesa, false);
    co_return co_await promesa;
}

// The save pipeline of one kind of row: one write at a time per row. A save is delayed (a burst of changes
// becomes one write after the last) or immediate; a newer version waits for the write in flight and only the
// latest is written after it. A deletion cancels the row's waiting save and goes after its write in flight,
// so the row never comes back. Every write is guarded from loads by the pipeline's `Resguardo`.
//
// Each save carries the version the backend is known to have (the row as it was before the first change,
// then the last version written), so that only what changed is written; a row made here has none and is
// written whole. A write the backend did not answer stays due, guarded, and is tried again after a growing
// wait or at once with `reintentarYa`; only a write the backend refused ends the row's entry. A save the
// backend finds no row for (deleted elsewhere) drops the row's later saves too: there is nothing to save
// them into.
template <typename Fila> class ColaGuardado {
public:
    // What the backend does with a row: saves it (on the version it is known to have, none for a new row) or
    // deletes it.
    struct Escritor {
        std::function<QCoro::Task<>(Fila, std::optional<Fila>)> guardar;
        std::function<QCoro::Task<>(QString)> borrar;
        // The rows made here that this row needs and the backend does not have yet (a card's project): the
        // wait until they are stored, or none when nothing is missing. The wait ends true to go on, false
        // to give the row up (the session that made it has ended).
        std::function<std::optional<QCoro::Task<bool>>(const Fila&)> antes = {};
    };
    // How the owner hears of the pipeline: failures (never a cancellation; a write the backend did not
    // answer is reported at each try), each write the backend took, and every change of the set of rows
    // being saved.
    struct Oyentes {
        std::function<void(const Fila&, const std::exception&)> guardadoFallido;
        std::function<void(const QString&, const std::exception&)> borradoFallido;
        std::function<void()> cambio;
        std::function<void()> escrito = {};
    };
    // Keeps a started task alive until it ends.
    using Lanzar = std::function<void(QCoro::Task<>)>;

    ColaGuardado(Reloj& reloj, std::function<quint64()> cargaActual, Oyentes oyentes, Lanzar lanzar)
        : n_(std::make_shared<Nucleo>(reloj, std::move(cargaActual), std::move(oyentes), std::move(lanzar))) {
    }
    // Delays still running end here. Flushes and `terminar` still waiting are not resumed: their owner is
    // being destroyed and must not run on from inside its own destructor. They end when their `corte` is
    // cancelled, which the owner does once it has gone.
    ~ColaGuardado() {
        auto n = std::move(n_);
        n->cerrada = true;
        n->alVaciar.clear();
        for (const auto& e : n->entradas) {
            e->espera.cancelar();
        }
        for (const auto& espera : n->esperasBorrado) {
            espera.cancelar();
        }
    }
    ColaGuardado(const ColaGuardado&) = delete;
    ColaGuardado& operator=(const ColaGuardado&) = delete;

    void ponerOyentes(Oyentes oyentes) { n_->oyentes = std::move(oyentes); }
    // Given before the first save.
    void ponerEscritor(Escritor escritor) { n_->escritor = std::move(escritor); }

    // Saves the row `retraso` after its last change. `anterior` is the row before this change; it is what
    // the backend has unless a save of the row is already under way, which knows better.
    void programar(const Fila& fila, std::optional<Fila> anterior, std::chrono::milliseconds retraso) {
        auto g = Nucleo::entradaEn(*n_, claveDeFila(fila), std::move(anterior));
        Nucleo::cortarEspera(*n_, *g);
        g->espera = Cancelacion();
        g->version = fila;
        g->numero = ++n_->numero;
        g->esperando = true;
        g->listo = false;
        n_->lanzar(esperarYGuardar(n_, claveDeFila(fila), g->numero, retraso, g->espera, false));
        n_->notificar();
    }

    // A row the backend has no version of: it is written whole.
    void programar(const Fila& fila, std::chrono::milliseconds retraso) {
        programar(fila, std::nullopt, retraso);
    }
    void ya(const Fila& fila) { ya(fila, std::nullopt); }

    // Saves the row now, or right after its write in flight; `anterior` as for `programar`.
    void ya(const Fila& fila, std::optional<Fila> anterior) {
        Nucleo::entradaEn(*n_, claveDeFila(fila), std::move(anterior));
        Nucleo::ya(n_, fila);
    }

    // Drops the row's waiting save and deletes it on the backend (after its write in flight).
    void borrar(const QString& clave) {
        auto& n = *n_;
        auto g = n.entradas.value(clave);
        if (g) {
            Nucleo::cortarEspera(n, *g);
            g->esperando = false;
            g->listo = false;
            if (!g->enVuelo) {
                g->terminar(false);
            }
        }
        n.nuevas.remove(clave);
        n.creada(clave, false);
        n.descartadas.insert(clave);
        n.resguardo.empezarBorrado(clave);
        ++n.borrandose;
        if (g && g->enVuelo) {
            g->borrar = true;
            return;
        }
        if (g) {
            n.quitar(clave);
        }
        n.lanzar(Nucleo::borrarEnServidor(n_, clave));
    }

    // Tries every write the backend did not answer again now (the backend is back).
    void reintentarYa() { Nucleo::reintentarYa(n_); }
    // Gives up every write waiting to be tried again: the session that made them has ended. Loads decide
    // those rows from now on.
    void abandonar() {
        auto& n = *n_;
        for (const auto& clave : n.entradas.keys()) {
            auto g = n.entradas.value(clave);
            if (g->sinRespuesta && !g->enVuelo && !g->esperando) {
                n.quitar(clave);
                Nucleo::cortarEspera(n, *g);
                g->terminar(false);
            }
        }
        for (auto it = n.esperasBorrado.begin(); it != n.esperasBorrado.end(); ++it) {
            n.abandonadas.insert(it.key());
            it->cancelar();
        }
        n.comprobarVacio();
    }

    // Whether a save of the row is waiting, queued, being written or waiting to be tried again.
    bool guardando(const QString& clave) const { return n_->entradas.contains(clave); }
    // For a row made here whose first write the backend has not stored yet: what gives true once it is
    // stored, false once it is refused, deleted or given up. None for any other row.
    std::optional<Promesa<bool>> creacion(const QString& clave) {
        auto& n = *n_;
        if (!n.nuevas.contains(clave) || !n.entradas.contains(clave)) {
            return std::nullopt;
        }
        // One for each waiter: a Promesa resumes one.
        Promesa<bool> promesa;
        n.alCrear[clave].push_back(promesa);
        return promesa;
    }
    // Whether the row was deleted here, or was made here and its creation ended without the backend storing
    // it (refused, given up): what needs it has nothing to go after.
    bool descartada(const QString& clave) const { return n_->descartadas.contains(clave); }
    // Whether a save of the row found it deleted on the backend.
    bool borradaFuera(const QString& clave) const { return n_->borradasFuera.contains(clave); }
    // Whether a write is under way or due (not one waiting to be tried again, nor one waiting for a row it
    // needs).
    bool ocupada() const { return n_->ocupada(); }
    // Sends the row's waiting save now and waits for its writes to end (one in flight too): true when the
    // last one succeeded or nothing was waiting; false when it failed (also when the backend did not answer
    // and it waits to be tried again), the row was deleted meanwhile or `corte` was cancelled first.
    QCoro::Task<bool> terminar(QString clave, Cancelacion corte = {}) {
        auto g = n_->entradas.value(clave);
        if (!g) {
            co_return true;
        }
        if (corte.cancelada()) {
            co_return false;
        }
        Promesa<bool> promesa;
        g->alTerminar.push_back(promesa);
        if (g->esperando || (g->sinRespuesta && !g->enVuelo)) {
            Nucleo::ya(n_, g->version);
        }
        g.reset();
        co_return co_await esperarPromesa(promesa, corte);
    }
    // Whether any save or deletion is unfinished (waiting to be tried again included).
    bool hayEscrituras() const { return n_->hayEscrituras(); }
    // The rows whose save or deletion is unfinished.
    QStringList pendientes() const {
        QStringList claves = n_->entradas.keys();
        for (const auto& clave : n_->borrandoClaves) {
            if (!claves.contains(clave)) {
                claves.append(clave);
            }
        }
        claves.sort();
        return claves;
    }
    // The latest version of each row whose save is unfinished.
    QList<Fila> filasPendientes() const {
        QList<Fila> filas;
        for (const auto& g : n_->entradas) {
            filas.append(g->version);
        }
        return filas;
    }

    // Each row whose save is unfinished, as its latest version, the version the backend is known to have
    // (none for a row made here) and the version sent without an answer, which may have landed (none when
    // every try was answered or never left), so that what is still unsent can be told.
    struct Cambio {
        Fila version;
        std::optional<Fila> base;
        std::optional<Fila> enviada;
    };
    QList<Cambio> cambiosPendientes() const {
        QList<Cambio> cambios;
        for (const auto& g : n_->entradas) {
            cambios.append({g->version, g->base, g->enviada});
        }
        return cambios;
    }
    // The rows whose deletion is unfinished, each with whether it was sent without an answer (it may have
    // landed).
    QList<std::pair<QString, bool>> borradosPendientes() const {
        QList<std::pair<QString, bool>> borrados;
        for (const auto& clave : n_->borrandoClaves) {
            borrados.append({clave, n_->borradosEnviados.contains(clave)});
        }
        return borrados;
    }
    // Whether a write the backend did not answer waits to be tried again.
    bool esperanRespuesta() const {
        return !n_->esperasBorrado.isEmpty() || std::any_of(n_->entradas.begin(), n_->entradas.end(),
                                                            [](const auto& g) { return g->sinRespuesta; });
    }

    // Sends every waiting save now (tries those the backend did not answer again too) and waits until no
    // write is under way: true when nothing is left unsent; false when some write was not answered and waits
    // to be tried again, or `corte` was cancelled first.
    QCoro::Task<bool> vaciar(Cancelacion corte = {}) {
        std::weak_ptr<Nucleo> debil = n_;
        for (const auto& g : n_->entradas.values()) {
            if (g->esperando || (g->sinRespuesta && !g->enVuelo)) {
                Nucleo::ya(n_, g->version);
            }
        }
        Nucleo::reintentarYa(n_);
        while (true) {
            auto n = debil.lock();
            if (!n) {
                co_return false;
            }
            if (!n->hayEscrituras()) {
                co_return true;
            }
            if (!n->ocupada()) {
                co_return false;
            }
            if (corte.cancelada()) {
                co_return false;
            }
            Promesa<bool> promesa;
            n->alVaciar.push_back(promesa);
            n.reset();
            if (!co_await esperarPromesa(promesa, corte)) {
                co_return false;
            }
        }
    }

    Resguardo<Fila>& resguardo() { return n_->resguardo; }

private:
    struct Entrada {
        Fila version;
        std::optional<Fila> base; // what the backend has of the row; none for a row made here
        quint64 numero = 0;       // of the latest scheduling; a wait that is not the latest sends nothing
        Cancelacion espera;       // cuts the running delay (or the wait before another try) short
        bool esperando = false;
        bool listo = false;          // `version` is due to be written
        bool enVuelo = false;        // a write is running
        bool borrar = false;         // a deletion waits for the write in flight
        bool fallo = false;          // the last write failed
        bool sinRespuesta = false;   // the last write was not answered: it waits to be tried again
        bool aguardando = false;     // waits for a row it needs to be stored first
        int intentos = 0;            // unanswered tries in a row
        std::optional<Fila> enviada; // in flight, or sent without an answer: it may have landed
        std::vector<Promesa<bool>> alTerminar;

        void terminar(bool bien) {
            for (const auto& promesa : std::exchange(alTerminar, {})) {
                promesa.dar(bien);
            }
        }
    };

    // The state, shared with the pipeline's tasks: a task that resumes after the pipeline has gone finds it
    // expired (or closing) and ends.
    struct Nucleo {
        Nucleo(Reloj& r, std::function<quint64()> carga, Oyentes o, Lanzar l)
            : reloj(r), resguardo(std::move(carga)), oyentes(std::move(o)), lanzar(std::move(l)) {}

        Reloj& reloj;
        Resguardo<Fila> resguardo;
        Oyentes oyentes;
        Lanzar lanzar;
        Escritor escritor;
        QHash<QString, std::shared_ptr<Entrada>> entradas;
        QStringList borrandoClaves;
        int borrandose = 0;
        // Deletions waiting to be tried again, by row.
        QHash<QString, Cancelacion> esperasBorrado;
        // Rows made here whose whole first write has not been stored.
        QSet<QString> nuevas;
        // Deletions given up while they waited to be tried again.
        QSet<QString> abandonadas;
        // Deletions in flight or sent without an answer.
        QSet<QString> borradosEnviados;
        // Rows deleted here, or made here and never stored; rows a save found deleted on the backend.
        QSet<QString> descartadas;
        QSet<QString> borradasFuera;
        // Waiting for a new row's first write to be stored (or to end without it).
        QHash<QString, std::vector<Promesa<bool>>> alCrear;
        quint64 numero = 0;
        bool cerrada = false;
        std::vector<Promesa<bool>> alVaciar;

        bool hayEscrituras() const { return !entradas.isEmpty() || borrandose > 0; }
        // Whether a write is under way or due, beside those waiting to be tried again.
        bool ocupada() const {
            const bool guardando = std::any_of(entradas.begin(), entradas.end(), [](const auto& g) {
                return (g->enVuelo && !g->aguardando) || g->esperando ||
                       (g->listo && !g->sinRespuesta && !g->aguardando);
            });
            return guardando || borrandose > static_cast<int>(esperasBorrado.size());
        }
        void notificar() const {
            if (oyentes.cambio) {
                oyentes.cambio();
            }
        }
        void quitar(const QString& clave) {
            entradas.remove(clave);
            if (nuevas.contains(clave)) {
                descartadas.insert(clave);
            }
            resguardo.terminar(clave);
            creada(clave, false);
            notificar();
        }
        // Hands the new row's outcome to whatever waits for it. At once, before the pipeline says anything
        // more: a row that needed it is under way again before a flush looks.
        void creada(const QString& clave, bool bien) {
            const auto it = alCrear.find(clave);
            if (it == alCrear.end()) {
                return;
            }
            const auto promesas = std::move(*it);
            alCrear.erase(it);
            for (const auto& promesa : promesas) {
                promesa.dar(bien);
            }
        }
        void comprobarVacio() {
            if (ocupada()) {
                return;
            }
            const bool vacia = !hayEscrituras();
            for (const auto& promesa : std::exchange(alVaciar, {})) {
                promesa.dar(vacia);
            }
        }

        static std::shared_ptr<Entrada> entradaEn(Nucleo& n, const QString& clave, std::optional<Fila> base) {
            auto& g = n.entradas[clave];
            if (!g) {
                g = std::make_shared<Entrada>();
                // A row made here that no write has stored yet is still written whole.
                if (base && !n.nuevas.contains(clave)) {
                    g->base = std::move(base);
                } else {
                    n.nuevas.insert(clave);
                }
                n.resguardo.empezar(clave);
            }
            return g;
        }

        // Ends the row's running wait without letting it send: the wait that resumes is no longer the latest.
        static void cortarEspera(Nucleo& n, Entrada& g) {
            g.numero = ++n.numero;
            g.espera.cancelar();
        }

        static void ya(const std::shared_ptr<Nucleo>& n, const Fila& fila) {
            const QString clave = claveDeFila(fila);
            auto g = entradaEn(*n, clave, std::nullopt);
            cortarEspera(*n, *g);
            g->version = fila;
            g->numero = ++n->numero;
            g->esperando = false;
            g->listo = true;
            n->notificar();
            if (!g->enVuelo) {
                n->lanzar(enviar(n, clave));
            }
        }

        static void reintentarYa(const std::shared_ptr<Nucleo>& n) {
            for (const auto& g : n->entradas.values()) {
                if (g->sinRespuesta && !g->enVuelo && !g->esperando) {
                    ya(n, g->version);
                }
            }
            for (const auto& espera : n->esperasBorrado.values()) {
                espera.cancelar();
            }
        }

        static QCoro::Task<> enviar(std::weak_ptr<Nucleo> debil, QString clave) {
            auto n = debil.lock();
            auto g = n ? n->entradas.value(clave) : nullptr;
            if (!g || g->enVuelo) {
                co_return;
            }
            g->enVuelo = true;
            while (g->listo) {
                if (n->escritor.antes) {
                    if (auto espera = n->escritor.antes(g->version)) {
                        // Not due meanwhile: a flush does not wait for it, a deletion drops it.
                        g->aguardando = true;
                        n->notificar();
                        n->comprobarVacio();
                        n.reset();
                        const bool seguir = co_await std::move(*espera);
                        n = debil.lock();
                        if (!n || n->cerrada) {
                            co_return;
                        }
                        g->aguardando = false;
                        if (!seguir) {
                            // Given up with the session that made it, like a write waiting to be tried again.
                            g->listo = false;
                            g->fallo = true;
                        }
                        continue;
                    }
                }
                g->listo = false;
                const Fila fila = g->version;
                auto guardar = n->escritor.guardar;
                auto fallido = n->oyentes.guardadoFallido;
                const std::optional<Fila> base = g->base;
                const std::optional<Fila> antes = std::exchange(g->enviada, fila);
                // Started: from here on it may land.
                n->notificar();
                n.reset();
                std::exception_ptr error;
                try {
                    co_await guardar(fila, base);
                } catch (...) {
                    error = std::current_exception();
                }
                n = debil.lock();
                if (!n || n->cerrada) {
                    co_return;
                }
                if (!error) {
                    g->fallo = false;
                    g->sinRespuesta = false;
                    g->intentos = 0;
                    g->base = fila;
                    g->enviada.reset();
                    n->nuevas.remove(clave);
                    n->descartadas.remove(clave);
                    n->creada(clave, true);
                    if (n->oyentes.escrito) {
                        n->oyentes.escrito();
                    }
                    continue;
                }
                g->fallo = true;
                g->sinRespuesta = false;
                try {
                    std::rethrow_exception(error);
                } catch (const Cancelado&) {
                    // Ended while in flight: it may land all the same.
                } catch (const std::exception& e) {
                    if (!ErrorServidor::puedeHaberLlegado(e)) {
                        g->enviada = antes;
                    }
                    if (ErrorServidor::sinRespuesta(e) && !g->borrar) {
                        // Still due: this version, or a newer one queued meanwhile.
                        g->sinRespuesta = true;
                        ++g->intentos;
                        g->listo = true;
                    } else if (dynamic_cast<const FilaBorrada*>(&e)) {
                        // Gone on the backend: no later version of it can be saved either.
                        cortarEspera(*n, *g);
                        g->esperando = false;
                        g->listo = false;
                        n->borradasFuera.insert(clave);
                    }
                    if (fallido) {
                        fallido(fila, e);
                    }
                }
                if (g->sinRespuesta) {
                    break;
                }
            }
            g->enVuelo = false;
            if (g->sinRespuesta && g->listo) {
                g->terminar(false);
                if (!g->esperando) {
                    // The next try waits; a newer change or `reintentarYa` sends sooner.
                    g->espera = Cancelacion();
                    g->numero = ++n->numero;
                    n->lanzar(
                        esperarYGuardar(n, clave, g->numero, esperaReintento(g->intentos), g->espera, true));
                }
                n->notificar();
                n->comprobarVacio();
                co_return;
            }
            if (g->esperando) {
                co_return;
            }
            // Only the save that owns the entry removes it.
            if (n->entradas.value(clave) == g) {
                n->quitar(clave);
            }
            g->terminar(!g->fallo && !g->borrar);
            if (g->borrar) {
                n.reset();
                co_await borrarEnServidor(debil, clave);
                co_return;
            }
            n->comprobarVacio();
        }

        static QCoro::Task<> borrarEnServidor(std::weak_ptr<Nucleo> debil, QString clave) {
            auto n = debil.lock();
            if (!n) {
                co_return;
            }
            n->borrandoClaves.append(clave);
            int intentos = 0;
            std::exception_ptr error;
            while (true) {
                auto borrar = n->escritor.borrar;
                const bool enviadoAntes = n->borradosEnviados.contains(clave);
                n->borradosEnviados.insert(clave);
                n.reset();
                error = nullptr;
                try {
                    co_await borrar(clave);
                } catch (...) {
                    error = std::current_exception();
                }
                n = debil.lock();
                if (!n || n->cerrada) {
                    co_return;
                }
                bool otraVez = false;
                if (error) {
                    try {
                        std::rethrow_exception(error);
                    } catch (const Cancelado&) {
                    } catch (const std::exception& e) {
                        otraVez = ErrorServidor::sinRespuesta(e);
                        if (!enviadoAntes && !ErrorServidor::puedeHaberLlegado(e)) {
                            n->borradosEnviados.remove(clave);
                        }
                        if (n->oyentes.borradoFallido) {
                            n->oyentes.borradoFallido(clave, e);
                        }
                    }
                } else if (n->oyentes.escrito) {
                    n->oyentes.escrito();
                }
                if (!otraVez) {
                    break;
                }
                // Not answered: the row stays out of every load while the deletion waits to be tried again.
                Reloj* reloj = &n->reloj;
                const Cancelacion espera;
                n->esperasBorrado.insert(clave, espera);
                n->notificar();
                n->comprobarVacio();
                n.reset();
                co_await reloj->esperar(esperaReintento(++intentos), espera);
                n = debil.lock();
                if (!n || n->cerrada) {
                    co_return;
                }
                n->esperasBorrado.remove(clave);
                if (n->abandonadas.remove(clave)) {
                    break;
                }
            }
            n->borrandoClaves.removeOne(clave);
            n->borradosEnviados.remove(clave);
            // On failure the row comes back with the next load when the backend still has it.
            n->resguardo.terminarBorrado(clave, !error);
            --n->borrandose;
            n->notificar();
            n->comprobarVacio();
        }
    };

    // The delay before a save, or (`otraVez`) the wait before another try, which a cut-short wait ends too.
    static QCoro::Task<> esperarYGuardar(std::weak_ptr<Nucleo> debil, QString clave, quint64 numero,
                                         std::chrono::milliseconds retraso, Cancelacion espera,
                                         bool otraVez) {
        Reloj* reloj = nullptr;
        if (auto n = debil.lock()) {
            reloj = &n->reloj;
        } else {
            co_return;
        }
        const bool completa = co_await reloj->esperar(retraso, espera);
        auto n = debil.lock();
        if (!n || n->cerrada || (!completa && !otraVez)) {
            co_return;
        }
        auto g = n->entradas.value(clave);
        if (!g || g->numero != numero) {
            co_return;
        }
        g->esperando = false;
        g->listo = true;
        if (!g->enVuelo) {
            n.reset();
            co_await Nucleo::enviar(debil, clave);
        }
    }

    std::shared_ptr<Nucleo> n_;
};
