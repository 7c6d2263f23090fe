#include "Opciones.h"

Opciones Opciones::leer(const QStringList& argumentos) {
    Opciones o;
    const QStringList args = argumentos.mid(1);
    o.demo = args.contains(QStringLiteral("--demo"));
    o.tablero = args.contains(QStringLiteral("--tablero"));
    o.equipo = args.contains(QStringLiteral("--equipo"));
    o.perfil = args.contains(QStringLiteral("--perfil"));
    const QString prefPantalla = QStringLiteral("--pantalla=");
    const QString prefSel = QStringLiteral("--sel=");
    for (const QString& a : args) {
        if (!o.pantalla && a.startsWith(prefPantalla))
            o.pantalla = pantallas::desdeTexto(a.mid(prefPantalla.size())).value_or(Pantalla::publicaciones);
        if (!o.seleccion && a.startsWith(prefSel))
            o.seleccion = a.mid(prefSel.size());
    }
    return o;
}

bool Opciones::presente(const QStringList& argumentos, const QString& opcion) {
    return argumentos.mid(1).contains(opcion);
}
