#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Avatar;
class LineaRecortada;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Refresco;
class Store;

// The "Cuenta" tab of the profile: photo, name, password and the person's projects.
class MiCuenta : public QWidget {
    Q_OBJECT
public:
    explicit MiCuenta(Store& store, QWidget* parent = nullptr);

    // The chosen image as the square JPEG that is uploaded (centred crop, at most 512 px a side, quality
    // 85); none when the file cannot be read as an image.
    static std::optional<QByteArray> reducir(const QString& ruta);
    // The largest photo the backend's bucket takes.
    static constexpr qsizetype kMaximoFoto = 5 * 1024 * 1024;

    // How an image file is chosen; tests answer in place of the desktop's file dialog.
    using Elector = std::function<std::optional<QString>(QWidget* padre)>;
    static void fijarElector(Elector elector);
    // The desktop's file dialog as the photo is chosen with it: every image type, starting in the pictures
    // folder.
    static std::unique_ptr<QFileDialog> dialogoFoto(QWidget* padre);

    void elegirFoto();
    void cambiarFoto(const QString& ruta);
    void quitarFoto();
    void guardarNombre();
    void cambiar();
    const std::optional<QString>& aviso() const { return aviso_; }
    bool subiendo() const { return subiendo_; }

private:
    void refrescar();
    void avisar(const QString& texto);

    Store& store_;
    bool subiendo_ = false;
    std::optional<QString> aviso_;
    Avatar* avatar_;
    QProgressBar* progreso_;
    LineaRecortada* correo_;
    QPushButton* poner_;
    QPushButton* quitar_;
    QLineEdit* nombre_;
    QPushButton* guardar_;
    QLineEdit* contrasena_;
    QPushButton* cambiar_;
    QLabel* proyectos_;
    QWidget* barraAviso_;
    QLabel* textoAviso_;
    Refresco* refresco_;
};
