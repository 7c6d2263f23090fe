/*
 * Fills the tabbed sheet with two tabs: 0 builds MiCuenta and any other value builds MisAvisos, in
 * line with segmentoPorDefecto returning 1.
 */
#include "MiPerfil.h"

#include "MiCuenta.h"
#include "MisAvisos.h"

#include <QLabel>

MiPerfil::MiPerfil(Store& store, int pestana, QWidget* parent)
    : HojaPestanas({{QStringLiteral("Cuenta"), 0}, {QStringLiteral("Notificaciones"), 1}}, 260, parent),
      store_(store) {
    setObjectName(QStringLiteral("hoja_perfil"));
    setWindowTitle(QStringLiteral("Mi perfil"));
    setFixedSize(520, 560);
    titulo()->fijar(QStringLiteral("Mi perfil"));
    // Comes last: it calls crearPestana, which needs store_ already bound.
    iniciar(pestana);
}

int MiPerfil::pestanaInicial(const QStringList& argumentos) {
    return argumentos.contains(QStringLiteral("--avisos")) ? 1 : 0;
}

QWidget* MiPerfil::crearPestana(int pestana) {
    if (pestana == 0)
        return new MiCuenta(store_);
    return new MisAvisos(store_);
}
