#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class AccesoSocial;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Store;

// The screen of a person who is not signed in: sign in, create an account, confirm it with the mailed code,
// ask for a reset code and set a new password with it. Every sign-in ends in Store::entrar; the screen's
// messages stay on it and never reach the store's error text.
class VistaAcceso : public QWidget {
    Q_OBJECT
public:
    enum class Modo { entrar, crear, codigo, olvide, restablecer };
    Q_ENUM(Modo)
    // What a field holds, for the input method's hints.
    enum class TipoCampo { nombre, correo, contrasena, contrasenaNueva, codigo };

    explicit VistaAcceso(Store& store, QWidget* parent = nullptr);

    Modo modo() const { return modo_; }
    bool trabajando() const { return trabajando_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& aviso() const { return aviso_; }
    void setError(const std::optional<QString>& error);

    // Whether the main action may run with what is typed.
    bool listo() const;
    // The line under the title.
    QString subtitulo() const;
    // The main action, by the mode; the button and Return in any field run it.
    void continuar();
    // Sends a new code: a reset code in `restablecer`, else the account's confirmation code.
    // A screen gone during the send ends it (DuenoIdo): launched through hastaElFin.
    QCoro::Task<> reenviar();
    void cambiar(Modo modo);

    // The block of Apple and Google buttons while the mode shows one.
    AccesoSocial* accesoSocial() const { return social_; }

    // The address as sent: without surrounding spaces and tabs, in lower case.
    static QString normalizado(const QString& correo);
    // The ASCII digits of a typed code, in order.
    static QString digitos(const QString& codigo);
    // User-perceived characters.
    static int caracteres(const QString& texto);
    // The shared looks: a borderless field on a faintly outlined rounded rectangle, and a link.
    static void campoMac(QLineEdit* campo);

signals:
    void modoCambiado();
    void trabajandoCambiado();
    void mensajesCambiados();

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    QLineEdit* campo(const QString& marcador, QString& valor, TipoCampo tipo, const QString& nombreObjeto);
    QPushButton* enlace(const QString& texto, const QString& nombreObjeto);
    void construir();
    void refrescar();
    // Puts the keyboard in the mode's first field.
    void enfocar();
    void setTrabajando(bool trabajando);
    void ponerSocial(bool mostrar);
    static QCoro::Task<> correr(QPointer<VistaAcceso> yo, Store* store, Modo modo, QString nombre,
                                QString correo, QString contrasena, QString codigo);

    Store& store_;
    Modo modo_ = Modo::entrar;
    QString nombre_;
    QString correo_;
    QString contrasena_;
    QString codigo_;
    bool trabajando_ = false;
    std::optional<QString> error_;
    std::optional<QString> aviso_;

    QLabel* titulo_ = nullptr;
    QLabel* subtitulo_ = nullptr;
    QLineEdit* campoNombre_ = nullptr;
    QLineEdit* campoCorreo_ = nullptr;
    QLineEdit* campoCodigo_ = nullptr;
    QLineEdit* campoContrasena_ = nullptr;
    QLabel* textoError_ = nullptr;
    QLabel* textoAviso_ = nullptr;
    QPushButton* boton_ = nullptr;
    QProgressBar* girando_ = nullptr;
    QPushButton* olvide_ = nullptr;
    QPushButton* crearCuenta_ = nullptr;
    QPushButton* yaTengoCuenta_ = nullptr;
    QWidget* filaCodigo_ = nullptr;
    QPushButton* reenviar_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    AccesoSocial* social_ = nullptr;
};
