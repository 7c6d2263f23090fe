/*
 * Turns the command line into an Opciones value and supplies the help text. leer sets the plain
 * flags by whole-argument match, then walks the arguments once for the options that carry a value
 * after "=". It only records what was asked and reports nothing about arguments it cannot use.
 */
#include "Opciones.h"

#include <QJsonDocument>
#include <QJsonObject>

Opciones Opciones::leer(const QStringList& argumentos) {
    Opciones o;
    // Drops the program's path; an empty list stays empty and leaves the defaults.
    const QStringList args = argumentos.mid(1);
    o.demo = args.contains(QStringLiteral("--demo"));
    o.tablero = args.contains(QStringLiteral("--tablero"));
    o.equipo = args.contains(QStringLiteral("--equipo"));
    o.perfil = args.contains(QStringLiteral("--perfil"));
    const QString prefPantalla = QStringLiteral("--pantalla=");
    const QString prefSel = QStringLiteral("--sel=");
    const QString prefNotificacion = QStringLiteral("--notificacion=");
    for (const QString& a : args) {
        // The first "--pantalla=" decides, even with an unknown name: value_or fills the field, so
        // a later valid one is no longer looked at.
        if (!o.pantalla && a.startsWith(prefPantalla))
            o.pantalla = pantallas::desdeTexto(a.mid(prefPantalla.size())).value_or(Pantalla::publicaciones);
        if (!o.seleccion && a.startsWith(prefSel))
            o.seleccion = a.mid(prefSel.size());
        // Only a JSON object fills the field, so an unusable payload does not block a later one:
        // after "--notificacion=[1]", a second one holding an object is still taken.
        if (!o.notificacion && a.startsWith(prefNotificacion)) {
            const QJsonDocument json = QJsonDocument::fromJson(a.mid(prefNotificacion.size()).toUtf8());
            if (json.isObject())
                o.notificacion = json.object().toVariantMap();
        }
    }
    return o;
}

// The option must be the entire argument: "--avisos=1" does not count as "--avisos".
bool Opciones::presente(const QStringList& argumentos, const QString& opcion) {
    return argumentos.mid(1).contains(opcion);
}

bool Opciones::pideAyuda(const QStringList& argumentos) {
    return presente(argumentos, QStringLiteral("--help")) || presente(argumentos, QStringLiteral("-h"));
}

// This text is written by hand, so an option added to leer has to be added here too. It also lists
// settings that leer does not look at, such as -geometry and the environment variables.
QString Opciones::ayuda() {
    return QStringLiteral(
        "Uso: pelmaro-social [OPCIONES]\n"
        "\n"
        "Opciones:\n"
        "  --demo             abre los datos de demostración, sin servidor\n"
        "  --tablero          abre las publicaciones en el tablero\n"
        "  --pantalla=NOMBRE  abre la pantalla publicaciones, ideas, guia o auditorias\n"
        "  --sel=ID           abre la tarjeta con ese id en el inspector\n"
        "  --equipo           abre la hoja Equipo (con --defaults, en Por defecto; con --aspecto, en "
        "Proyecto)\n"
        "  --perfil           abre la hoja Mi perfil (con --avisos, en Notificaciones)\n"
        "  -geometry ANxAL    el tamaño de la ventana, p. ej. -geometry 1000x640\n"
        "  -h, --help         muestra esta ayuda y sale\n"
        "\n"
        "Ajustes (variables de entorno, o líneas CLAVE=VALOR en ~/.config/pelmaro/cliente.conf):\n"
        "  PELMARO_URL            la dirección del servidor (por omisión, el local de scripts/backend:\n"
        "                         http://127.0.0.1:54321)\n"
        "  PELMARO_CLAVE_PUBLICA  la clave pública del servidor (por omisión, la del servidor local)\n"
        "  PELMARO_CONFIG_CLIENTE otro archivo de ajustes en lugar de cliente.conf\n"
        "  PELMARO_PERFIL=NOMBRE  una segunda copia en esta máquina, con su propia sesión y sus propios\n"
        "                         ajustes, sobre el mismo servidor: otra persona del equipo (letras,\n"
        "                         dígitos, - y _)\n");
}
