#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

class QLabel;
class QPushButton;
class Servidor;
class Store;

// The Apple and Google buttons under the e-mail form: asks the backend which of the two it offers, runs the
// chosen sign-in through the store's backend facade and hands the person to the store. Its messages go into
// the sign-in screen's error text (through `ponerError`), never into the store's.
class AccesoSocial : public QWidget {
    Q_OBJECT
public:
    // Given the backend facade, signs in and returns the person's id.
    using Operacion = std::function<QCoro::Task<QString>(Servidor&)>;

    // What the native Apple request completes with: an identity token (raw bytes, to be read as UTF-8) and
    // the parts of the person's name when Apple gave one.
    struct NombreApple {
        QString nombre, segundo, apellido;
    };
    struct AutorizacionApple {
        std::optional<QByteArray> identityToken;
        std::optional<NombreApple> nombreCompleto;
    };
    // A failed request; code 1001 means the person cancelled.
    struct ErrorApple {
        int codigo = 0;
        QString descripcion;
    };
    // The hashed nonce and the scopes a native request carries.
    struct PeticionApple {
        QStringList alcances;
        QString nonce;
    };

    AccesoSocial(Store& store, std::function<void(std::optional<QString>)> ponerError,
                 QWidget* parent = nullptr);

    const QSet<QString>& proveedores() const { return proveedores_; }
    bool trabajando() const { return trabajando_; }
    // The raw nonce of the latest native request.
    const QString& nonce() const { return nonce_; }

    // Runs a sign-in: without a backend facade it does nothing; else the buttons are disabled and the
    // screen's message cleared until the person is in or the sign-in failed. `web`: it waits on the browser,
    // so "Cancelar" shows meanwhile.
    void trabajar(Operacion operacion, bool web = false);
    // The native request's hook: a fresh nonce, whose digest the request carries.
    PeticionApple prepararApple();
    void terminarApple(const std::variant<AutorizacionApple, ErrorApple>& resultado);

    static QString nonceAleatorio();
    static QString sha256(const QString& texto);
    // Whether the native Apple sheet exists here; computed once.
    static bool appleDisponible();
    // The name as the platform's person-name formatter writes it by default: the given parts, in order.
    static QString formatear(const NombreApple& nombre);

signals:
    void proveedoresCambiados();
    void trabajandoCambiado();

protected:
    void changeEvent(QEvent* e) override;

private:
    void construir();
    void aplicarAspecto();
    void setTrabajando(bool trabajando, bool web);
    static QCoro::Task<> pedirProveedores(QPointer<AccesoSocial> yo, Servidor* servidor);
    static QCoro::Task<> correr(QPointer<AccesoSocial> yo, Store* store, Servidor* servidor,
                                Operacion operacion);

    Store& store_;
    std::function<void(std::optional<QString>)> ponerError_;
    QSet<QString> proveedores_;
    QString nonce_;
    bool trabajando_ = false;
    bool web_ = false;

    QWidget* division_ = nullptr;
    class BotonProveedor;
    BotonProveedor* apple_ = nullptr;
    BotonProveedor* google_ = nullptr;
    QPushButton* cancelar_ = nullptr;
};
