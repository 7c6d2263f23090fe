#pragma once

#include "SocialData/Servidor.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Refresco;
class Store;

// The "Claude" tab: whether the project has an active model key and how it ends; an administrator sends a
// new key or removes it. The key goes to the backend once and is never shown, kept or logged.
class ClaudeDelProyecto : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeDelProyecto(Store& store, QWidget* parent = nullptr);

    static QString consola();
    static QString prefijoClave();
    // The demo store's key ending.
    static QString finDemo() { return QStringLiteral("k7q2"); }

    const std::optional<Servidor::EstadoClaude>& estado() const { return estado_; }
    bool trabajando() const { return trabajando_; }
    void leer();
    void guardar(bool quitar);

private:
    bool activo() const { return estado_ && estado_->activo; }
    void refrescar();

    Store& store_;
    std::optional<Servidor::EstadoClaude> estado_;
    std::optional<QString> leidoDe_;
    bool trabajando_ = false;
    quint64 lectura_ = 0;
    QLabel* activo_;
    QPushButton* quitar_;
    QWidget* filaActivo_;
    QLabel* ayuda_;
    QWidget* edicion_;
    QLineEdit* clave_;
    QPushButton* guardar_;
    QProgressBar* progreso_;
    QLabel* pideselo_;
    Refresco* refresco_;
};
