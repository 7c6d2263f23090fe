#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class Store;

// The foot of the project settings tabs: the notice for people who may not change them, "Guardado" for
// two seconds after a save, and "Descartar" and "Guardar" for administrators.
class PieAjustes : public QWidget {
    Q_OBJECT
public:
    explicit PieAjustes(Store& store, QWidget* parent = nullptr);

    // `distinto`: the copy differs from the project; `valido`: it may be saved.
    void seguir(bool administro, bool distinto, bool valido);
    // Shows "Guardado"; the first wait that ends hides it.
    void guardado();
    bool muestraGuardado() const;

signals:
    void descartar();
    void guardar();

private:
    Store& store_;
    QLabel* aviso_;
    QWidget* guardado_;
    QPushButton* descartar_;
    QPushButton* guardar_;
};
