#pragma once

#include "SocialCore/MensajeIdea.h"
#include "SocialCore/MiembroProyecto.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <limits>
#include <utility>

// The key by which a row is kept: its id, or what stands for one in rows without an id.
template <typename Fila> QString claveDeFila(const Fila& fila) {
    return fila.id;
}
inline QString claveDeFila(const MiembroProyecto& m) {
    return m.proyectoID + QLatin1Char('/') + m.perfilID;
}

// The key by which a deletion takes a row away: its own, but idea messages go as a project's whole
// conversation.
template <typename Fila> QString claveDeBorrado(const Fila& fila) {
    return claveDeFila(fila);
}
inline QString claveDeBorrado(const MensajeIdea& m) {
    return m.proyectoID;
}

// The one rule that guards a person's own writes of one kind of row from the loads that could not see them.
// Loads are numbered in the order they start. A load that started before a write of the row ended keeps the
// local row (it never removes or reverts it); only a load that started after the write ended decides. A row
// being deleted stays out of every load until its deletion has ended, and out of the loads already started
// then; a failed deletion lets the next load bring the row back.
template <typename Fila> class Resguardo {
public:
    // `cargaActual` gives the number of the last load started.
    explicit Resguardo(std::function<quint64()> cargaActual) : cargaActual_(std::move(cargaActual)) {}

    void empezar(const QString& clave) { ++escritas_[clave].corriendo; }
    void terminar(const QString& clave) {
        fin(escritas_, clave);
        soltar(clave);
    }
    void empezarBorrado(const QString& clave) { ++borradas_[clave].corriendo; }
    void terminarBorrado(const QString& clave, bool hecho) {
        if (hecho) {
            fin(borradas_, clave);
        } else if (auto it = borradas_.find(clave); it != borradas_.end() && --it->corriendo <= 0) {
            borradas_.erase(it);
        }
        soltar(clave);
    }

    // Whether a write of the row is under way: a change event of it may be older than what the person has
    // written.
    bool escribiendo(const QString& clave) const {
        const auto it = escritas_.find(clave);
        return it != escritas_.end() && it->corriendo > 0;
    }
    // Whether the row is being deleted here, or was and a load that started before may still bring it.
    bool borradaAqui(const QString& clave) const { return borradas_.contains(clave); }
    // Called with the row's key whenever its last write or deletion under way ends.
    void alSoltar(std::function<void(const QString&)> f) { alSoltar_ = std::move(f); }

    // Applies the rule to the rows of the load numbered `carga`, whose results are merged in ascending
    // order: the local version of each guarded row replaces the loaded one, or is added back when the load
    // lacks it; rows being deleted are dropped. Entries older than the load are forgotten.
    void resguardar(QList<Fila>& cargadas, const QList<Fila>& locales, quint64 carga) {
        olvidar(borradas_, carga);
        olvidar(escritas_, carga);
        if (!borradas_.isEmpty()) {
            cargadas.removeIf([this](const Fila& f) { return borradas_.contains(claveDeBorrado(f)); });
        }
        if (escritas_.isEmpty()) {
            return;
        }
        QHash<QString, const Fila*> propias;
        for (const auto& f : locales) {
            const QString clave = claveDeFila(f);
            if (escritas_.contains(clave) && !propias.contains(clave)) {
                propias.insert(clave, &f);
            }
        }
        for (auto& f : cargadas) {
            const auto it = propias.find(claveDeFila(f));
            if (it != propias.end()) {
                f = **it;
                propias.erase(it);
            }
        }
        if (propias.isEmpty()) {
            return;
        }
        // Added back in the local order.
        for (const auto& f : locales) {
            const auto it = propias.find(claveDeFila(f));
            if (it != propias.end() && *it == &f) {
                cargadas.append(f);
                propias.erase(it);
            }
        }
    }

private:
    struct Estado {
        int corriendo = 0;
        quint64 hasta = 0; // the last load started when the last write ended
    };

    static bool vigente(const Estado& e, quint64 carga) { return e.corriendo > 0 || e.hasta >= carga; }

    void fin(QHash<QString, Estado>& tabla, const QString& clave) {
        auto it = tabla.find(clave);
        if (it == tabla.end()) {
            return;
        }
        it->corriendo = std::max(0, it->corriendo - 1);
        it->hasta = cargaActual_();
    }

    void soltar(const QString& clave) const {
        if (alSoltar_ && !escribiendo(clave) && !borradas_.value(clave).corriendo) {
            alSoltar_(clave);
        }
    }

    static void olvidar(QHash<QString, Estado>& tabla, quint64 carga) {
        for (auto it = tabla.begin(); it != tabla.end();) {
            it = vigente(*it, carga) ? std::next(it) : tabla.erase(it);
        }
    }

    std::function<quint64()> cargaActual_;
    std::function<void(const QString&)> alSoltar_;
    QHash<QString, Estado> escritas_;
    QHash<QString, Estado> borradas_;
};
