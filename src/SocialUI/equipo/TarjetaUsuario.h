#pragma once

#include <QToolButton>

class Avatar;
class QLabel;
class QMenu;
class Refresco;
class Store;

// The account card at the foot of the sidebar: who is signed in and with which role. The whole card opens
// the account menu (profile, the project's team, new project, reload, sign-out).
class TarjetaUsuario : public QToolButton {
    Q_OBJECT
public:
    explicit TarjetaUsuario(Store& store, QWidget* parent = nullptr);

    static QString nombre(const Store& store);
    static QString rol(const Store& store);
    // Rebuilds the menu's items from the store (done each time the menu opens).
    void prepararMenu();
    void refrescar();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Store& store_;
    QMenu* menu_;
    Avatar* avatar_;
    QLabel* nombre_;
    QLabel* rol_;
    Refresco* refresco_;
};
