#pragma once

#include <QDialog>

class QButtonGroup;
class QVBoxLayout;
class Store;

// The profile sheet: the account tab and the notification preferences, one at a time, each built anew
// when it is chosen.
class MiPerfil : public QDialog {
    Q_OBJECT
public:
    MiPerfil(Store& store, int pestana, QWidget* parent = nullptr);

    // "--avisos" opens the sheet on the notifications.
    static int pestanaInicial(const QStringList& argumentos);
    int pestana() const { return pestana_; }
    void elegir(int pestana);
    QWidget* contenido() const { return contenido_; }

private:
    void mostrarPestana();

    Store& store_;
    int pestana_;
    QButtonGroup* segmentos_;
    QVBoxLayout* capaContenido_;
    QWidget* contenido_ = nullptr;
};
