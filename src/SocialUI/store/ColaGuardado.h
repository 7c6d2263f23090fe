#pragma once

#include "SocialData/Cancelacion.h"
#include "SocialData/Cancelado.h"
#include "SocialUI/store/Aviso.h"
#include "SocialUI/store/Reloj.h"
#include "SocialUI/store/Resguardo.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The save pipeline of one kind of row: one write at a time per row. A save is delayed (a burst of changes
// becomes one write after the last) or immediate; a newer version waits for the write in flight and only the
// latest is written after it. A deletion cancels the row's waiting save and goes after its write in flight,
// so the row never comes back. Every write is guarded from loads by the pipeline's `Resguardo`.
//
// Without a writer (the demo) nothing is sent, and the bookkeeping runs as if every write ended at once.
template <typename Fila> class ColaGuardado {
public:
    // What the backend does with a row.
    struct Escritor {
        std::function<QCoro::Task<>(Fila)> guardar;
        std::function<QCoro::Task<>(QString)> borrar;
    };
    // How the owner hears of the pipeline: failures (never a cancellation), and every change of the set of
    // rows being saved.
    struct Avisos {
        std::function<void(const Fila&, const std::exception&)> guardadoFallido;
        std::function<void(const QString&, const std::exception&)> borradoFallido;
        std::function<void()> cambio;
    };
    // Keeps a started task alive until it ends.
    using Lanzar = std::function<void(QCoro::Task<>)>;

    ColaGuardado(Reloj& reloj, std::function<quint64()> cargaActual, Avisos avisos, Lanzar lanzar)
        : n_(std::make_shared<Nucleo>(reloj, std::move(cargaActual), std::move(avisos), std::move(lanzar))) {}
    // Delays still running end here. Flushes and `terminar` still waiting are not resumed: their owner is
    // being destroyed and must not run on from inside its own destructor. They end when their `corte` is
    // cancelled, which the owner does once it has gone.
    ~ColaGuardado() {
        auto n = std::move(n_);
        n->alVaciar.clear();
        for (const auto& e : n->entradas) {
            e->espera.cancelar();
        }
    }
    ColaGuardado(const ColaGuardado&) = delete;
    ColaGuardado& operator=(const ColaGuardado&) = delete;

    void ponerAvisos(Avisos avisos) { n_->avisos = std::move(avisos); }
    // None in the demo.
    void ponerEscritor(std::optional<Escritor> escritor) { n_->escritor = std::move(escritor); }

    // Saves the row `retraso` after its last change.
    void programar(const Fila& fila, std::chrono::milliseconds retraso) {
        auto g = entrada(claveDeFila(fila));
        g->espera.cancelar();
        g->espera = Cancelacion();
        g->version = fila;
        g->numero = ++n_->numero;
        g->esperando = true;
        g->listo = false;
        n_->lanzar(esperarYGuardar(n_, claveDeFila(fila), g->numero, retraso, g->espera));
        n_->avisar();
    }

    // Saves the row now, or right after its write in flight.
    void ya(const Fila& fila) { Nucleo::ya(n_, fila); }

    // Drops the row's waiting save and deletes it on the backend (after its write in flight).
    void borrar(const QString& clave) {
        auto& n = *n_;
        auto g = n.entradas.value(clave);
        if (g) {
            g->espera.cancelar();
            g->esperando = false;
            g->listo = false;
            if (!g->enVuelo) {
                g->terminar(false);
            }
        }
        if (!n.escritor) {
            if (g && !g->enVuelo) {
                n.quitar(clave);
            }
            return;
        }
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

    // Whether a save of the row is waiting, queued or being written.
    bool guardando(const QString& clave) const { return n_->entradas.contains(clave); }
    // Sends the row's waiting save now and waits for its writes to end (one in flight too): true when the
    // last one succeeded or nothing was waiting; false when it failed, the row was deleted meanwhile or
    // `corte` was cancelled first.
    QCoro::Task<bool> terminar(QString clave, Cancelacion corte = {}) {
        auto g = n_->entradas.value(clave);
        if (!g) {
            co_return true;
        }
        if (corte.cancelada()) {
            co_return false;
        }
        Aviso<bool> aviso;
        g->alTerminar.push_back(aviso);
        if (g->esperando) {
            Nucleo::ya(n_, g->version);
        }
        g.reset();
        co_return co_await esperarAviso(aviso, corte);
    }
    // Whether any save or deletion is unfinished.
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

    // Sends every waiting save now and waits until no write is left: true then; false when `corte` is
    // cancelled first.
    QCoro::Task<bool> vaciar(Cancelacion corte = {}) {
        std::weak_ptr<Nucleo> debil = n_;
        for (const auto& g : n_->entradas.values()) {
            if (g->esperando) {
                Nucleo::ya(n_, g->version);
            }
        }
        while (true) {
            auto n = debil.lock();
            if (!n) {
                co_return false;
            }
            if (!n->hayEscrituras()) {
                co_return true;
            }
            if (corte.cancelada()) {
                co_return false;
            }
            Aviso<bool> aviso;
            n->alVaciar.push_back(aviso);
            n.reset();
            if (!co_await esperarAviso(aviso, corte)) {
                co_return false;
            }
        }
    }

    Resguardo<Fila>& resguardo() { return n_->resguardo; }

private:
    struct Entrada {
        Fila version;
        quint64 numero = 0; // of the latest scheduling; a wait that is not the latest sends nothing
        Cancelacion espera; // cuts the running delay short
        bool esperando = false;
        bool listo = false;   // `version` is due to be written
        bool enVuelo = false; // a write is running
        bool borrar = false;  // a deletion waits for the write in flight
        bool fallo = false;   // the last write failed
        std::vector<Aviso<bool>> alTerminar;

        void terminar(bool bien) {
            for (const auto& aviso : std::exchange(alTerminar, {})) {
                aviso.dar(bien);
            }
        }
    };

    // The state, shared with the pipeline's tasks: a task that resumes after the pipeline has gone finds it
    // expired and ends.
    struct Nucleo {
        Nucleo(Reloj& r, std::function<quint64()> carga, Avisos a, Lanzar l)
            : reloj(r), resguardo(std::move(carga)), avisos(std::move(a)), lanzar(std::move(l)) {}

        Reloj& reloj;
        Resguardo<Fila> resguardo;
        Avisos avisos;
        Lanzar lanzar;
        std::optional<Escritor> escritor;
        QHash<QString, std::shared_ptr<Entrada>> entradas;
        QStringList borrandoClaves;
        int borrandose = 0;
        quint64 numero = 0;
        std::vector<Aviso<bool>> alVaciar;

        bool hayEscrituras() const { return !entradas.isEmpty() || borrandose > 0; }
        void avisar() const {
            if (avisos.cambio) {
                avisos.cambio();
            }
        }
        void quitar(const QString& clave) {
            entradas.remove(clave);
            resguardo.terminar(clave);
            avisar();
        }
        void comprobarVacio() {
            if (hayEscrituras()) {
                return;
            }
            for (const auto& aviso : std::exchange(alVaciar, {})) {
                aviso.dar(true);
            }
        }

        static void ya(const std::shared_ptr<Nucleo>& n, const Fila& fila) {
            const QString clave = claveDeFila(fila);
            auto g = entradaEn(*n, clave);
            g->espera.cancelar();
            g->version = fila;
            g->numero = ++n->numero;
            g->esperando = false;
            g->listo = true;
            n->avisar();
            if (!g->enVuelo) {
                n->lanzar(enviar(n, clave));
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
                g->listo = false;
                const Fila fila = g->version;
                if (!n->escritor) {
                    continue;
                }
                auto guardar = n->escritor->guardar;
                auto fallido = n->avisos.guardadoFallido;
                n.reset();
                try {
                    co_await guardar(fila);
                    g->fallo = false;
                } catch (const Cancelado&) {
                    g->fallo = true;
                } catch (const std::exception& e) {
                    g->fallo = true;
                    if (!debil.expired() && fallido) {
                        fallido(fila, e);
                    }
                }
                n = debil.lock();
                if (!n) {
                    co_return;
                }
            }
            g->enVuelo = false;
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
            if (!n || !n->escritor) {
                co_return;
            }
            n->borrandoClaves.append(clave);
            auto borrar = n->escritor->borrar;
            n.reset();
            std::exception_ptr error;
            try {
                co_await borrar(clave);
            } catch (...) {
                error = std::current_exception();
            }
            n = debil.lock();
            if (!n) {
                co_return;
            }
            n->borrandoClaves.removeOne(clave);
            // On failure the row comes back with the next load when the backend still has it.
            n->resguardo.terminarBorrado(clave, !error);
            --n->borrandose;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const Cancelado&) {
                } catch (const std::exception& e) {
                    if (n->avisos.borradoFallido) {
                        n->avisos.borradoFallido(clave, e);
                    }
                }
            }
            n->comprobarVacio();
        }
    };

    static std::shared_ptr<Entrada> entradaEn(Nucleo& n, const QString& clave) {
        auto& g = n.entradas[clave];
        if (!g) {
            g = std::make_shared<Entrada>();
            n.resguardo.empezar(clave);
        }
        return g;
    }
    std::shared_ptr<Entrada> entrada(const QString& clave) { return entradaEn(*n_, clave); }

    // The aviso's value, or false once `corte` is cancelled.
    static QCoro::Task<bool> esperarAviso(Aviso<bool> aviso, Cancelacion corte) {
        QObject contexto;
        corte.alCancelar(&contexto, [aviso] { aviso.dar(false); });
        co_return co_await aviso;
    }

    static QCoro::Task<> esperarYGuardar(std::weak_ptr<Nucleo> debil, QString clave, quint64 numero,
                                         std::chrono::milliseconds retraso, Cancelacion espera) {
        Reloj* reloj = nullptr;
        if (auto n = debil.lock()) {
            reloj = &n->reloj;
        } else {
            co_return;
        }
        const bool completa = co_await reloj->esperar(retraso, espera);
        auto n = debil.lock();
        if (!n || !completa) {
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
