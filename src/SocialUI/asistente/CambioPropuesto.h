#pragma once

#include "SocialCore/CambioGuia.h"

#include <QWidget>
#include <functional>

class Markdown;
class QPushButton;
class Store;

// One guide change an audit proposes: what it changes and why, a preview, and the button that applies it.
class CambioPropuesto : public QWidget {
    Q_OBJECT
public:
    // `ver` is the preview's state, kept by the detail across reloads; `alVer` reports its changes.
    CambioPropuesto(Store& store, const CambioGuia& c, int n, const QString& auditoria, bool ver,
                    std::function<void(bool)> alVer, QWidget* parent = nullptr);

    static QString titulo(const CambioGuia& c);
    bool ver() const { return ver_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void mostrar();

    Store& store_;
    CambioGuia c_;
    int n_;
    QString auditoria_;
    bool ver_;
    std::function<void(bool)> alVer_;
    QPushButton* verBoton_ = nullptr;
    QPushButton* aplicar_ = nullptr;
    QWidget* previaMarco_ = nullptr;
    Markdown* previa_ = nullptr;
};
