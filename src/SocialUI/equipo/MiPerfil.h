#pragma once

#include "HojaPestanas.h"

class Store;

// The profile sheet: the account tab and the notification preferences.
class MiPerfil : public HojaPestanas {
    Q_OBJECT
public:
    MiPerfil(Store& store, int pestana, QWidget* parent = nullptr);

    // "--avisos" opens the sheet on the notifications.
    static int pestanaInicial(const QStringList& argumentos);

protected:
    QWidget* crearPestana(int pestana) override;
    int segmentoPorDefecto() const override { return 1; }

private:
    Store& store_;
};
