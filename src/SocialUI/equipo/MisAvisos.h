#pragma once

#include "SocialData/Servidor.h"

#include <QHash>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Refresco;
class Store;

// The "Notificaciones" tab: which events notify the person by push and by e-mail, kept as one map of
// flags in their profile (a key absent means its default), and whether this copy may show notifications.
class MisAvisos : public QWidget {
    Q_OBJECT
public:
    struct Tipo {
        QString clave;
        QString nombre;
        QString detalle;
    };
    static const QList<Tipo>& tipos();
    // The width kept free at the right of the form for its scroll bar, and so at the right of the account tab
    // beside it: the boxes of both tabs line up.
    static int anchoBarra();

    explicit MisAvisos(Store& store, QWidget* parent = nullptr);

    const Servidor::Avisos& avisos() const { return avisos_; }
    bool valor(const QString& clave, bool porDefecto) const;
    // Sets one flag and saves the whole map.
    void poner(const QString& clave, bool valor);
    bool cargado() const { return cargado_; }
    // Loads the stored map and the permission again.
    void cargar();

private:
    void guardar();
    QCoro::Task<> enviar();
    void refrescar();

    Store& store_;
    Servidor::Avisos avisos_;
    std::optional<bool> permiso_;
    bool cargado_ = false;
    bool fallida_ = false;
    bool enviando_ = false;
    bool otraVez_ = false;
    quint64 carga_ = 0;
    QScrollArea* desplazable_;
    QWidget* contenido_;
    QWidget* formulario_;
    QCheckBox* push_;
    QHash<QString, QCheckBox*> pushTipos_;
    QHash<QString, QWidget*> filasPush_;
    QCheckBox* correo_;
    QHash<QString, QCheckBox*> correoTipos_;
    QLabel* sinPush_;
    QPushButton* permitir_;
    QWidget* apagadas_;
    QLabel* pieCorreo_;
    QWidget* fallo_;
    Refresco* refresco_;
};
