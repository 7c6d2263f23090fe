#pragma once

// Every table the application reads, described once: its name, the list a load puts its rows in (and so
// which of the two loads reads it), the columns and the order the load asks for, how many rows it keeps,
// how a row reads, the row it belongs to and what a write of it sends. The loads, the change listener, the
// reading of change events and the store's merge of loads and events all follow these descriptions: a
// table is added or changed here.

#include "DatosGuia.h"
#include "DatosSocial.h"
#include "FilaAuditoria.h"
#include "FilaComentario.h"
#include "FilaMensajeIdea.h"
#include "FilaPub.h"
#include "FilaSeccion.h"
#include "SocialCore/LectorJson.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLatin1StringView>
#include <optional>
#include <type_traits>
#include <variant>

// An order that a load asks of the backend and that the application keeps rows in when one of them
// changes: by one column, ascending or descending, rows without a value first or last.
template <typename Fila, typename Valor> struct OrdenFilas {
    const char* columna;
    Valor Fila::*campo;
    bool ascendente = true;
    bool nulosAlFinal = true;

    // The load's "order" parameter.
    QString consulta() const {
        return QLatin1StringView(columna) +
               (ascendente ? QLatin1StringView(".asc") : QLatin1StringView(".desc")) +
               (nulosAlFinal ? QLatin1StringView(".nullslast") : QLatin1StringView(".nullsfirst"));
    }
    // The same order backwards: a load that keeps the last rows of it reads the first ones of this.
    constexpr OrdenFilas inverso() const { return {columna, campo, !ascendente, !nulosAlFinal}; }
    // Whether `a` comes before `b`.
    bool operator()(const Fila& a, const Fila& b) const {
        const Valor& x = a.*campo;
        const Valor& y = b.*campo;
        const bool sinX = sinValor(x);
        const bool sinY = sinValor(y);
        if (sinX || sinY) {
            return sinX != sinY && sinX != nulosAlFinal;
        }
        return ascendente ? x < y : y < x;
    }

private:
    static bool sinValor(const QDateTime& v) { return !v.isValid(); }
    static bool sinValor(double) { return false; }
};

// An order only the backend can tell (text compared by its collation): asked of the load and kept as it
// comes, never rebuilt here.
struct OrdenDelServidor {
    const char* consulta;
};

// What a description leaves out: every column, the backend's own order, no limit, no filter, rows that
// only a load decides (an event of the table asks for one).
struct TablaBase {
    static constexpr const char* columnas = "*";
    static constexpr std::nullopt_t orden = std::nullopt;
    static constexpr qsizetype maximo = -1;
    static constexpr std::pair<const char*, const char*> donde{nullptr, nullptr};
    // Whether the change listener follows it.
    static constexpr bool seguida = false;
};

template <typename Fila> struct Tabla;

// A table whose rows belong to a project.
template <typename Fila> struct DeUnProyecto : TablaBase {
    using De = Proyecto;
    static constexpr auto duenio = &Fila::proyectoID;
};

// Rows an event carries whole: the change path keeps them without a load.

template <> struct Tabla<Publicacion> : DeUnProyecto<Publicacion> {
    static constexpr const char* nombre = "publicaciones";
    static constexpr const char* queEs = "la publicación";
    static constexpr auto lista = &DatosSocial::publicaciones;
    static constexpr bool seguida = true;
    static constexpr auto leer = [](const auto& l) { return FilaPub::desde(l).modelo(); };
    static QJsonObject cuerpo(const Publicacion& p) { return FilaPub(p).aJson(); }
};

template <> struct Tabla<Comentario> : TablaBase {
    static constexpr const char* nombre = "publicacion_comentarios";
    static constexpr const char* queEs = "el comentario";
    static constexpr auto lista = &DatosSocial::comentarios;
    static constexpr bool seguida = true;
    static constexpr OrdenFilas<Comentario, QDateTime> orden{"creado", &Comentario::creado};
    static constexpr auto leer = [](const auto& l) { return FilaComentario::desde(l).modelo(); };
    // It belongs to its card.
    using De = Publicacion;
    static constexpr auto duenio = &Comentario::publicacionID;
    static constexpr auto cuerpo = &FilaComentario::cuerpo;
};

template <> struct Tabla<SeccionGuia> : DeUnProyecto<SeccionGuia> {
    static constexpr const char* nombre = "guia_secciones";
    static constexpr const char* queEs = "la sección";
    static constexpr auto lista = &DatosGuia::secciones;
    static constexpr bool seguida = true;
    static constexpr OrdenFilas<SeccionGuia, double> orden{"orden", &SeccionGuia::orden};
    static constexpr auto leer = [](const QJsonValue& v, const QString& ruta) {
        return FilaSeccion::desdeJson(v, ruta).modelo();
    };
    static constexpr auto cuerpo = &FilaSeccion::cuerpo;
};

template <> struct Tabla<Auditoria> : DeUnProyecto<Auditoria> {
    static constexpr const char* nombre = "auditorias";
    static constexpr const char* queEs = "la auditoría";
    static constexpr auto lista = &DatosGuia::auditorias;
    static constexpr bool seguida = true;
    // Newest first.
    static constexpr OrdenFilas<Auditoria, QDateTime> orden{"creada", &Auditoria::creada, false, false};
    static constexpr auto leer = [](const QJsonValue& v, const QString& ruta) {
        return FilaAuditoria::desdeJson(v, ruta).modelo();
    };
    static constexpr auto cuerpo = &FilaAuditoria::cuerpo;
};

template <> struct Tabla<MensajeIdea> : DeUnProyecto<MensajeIdea> {
    static constexpr const char* nombre = "ideas_mensajes";
    static constexpr const char* queEs = "el mensaje";
    static constexpr auto lista = &DatosGuia::mensajes;
    static constexpr bool seguida = true;
    // Oldest first, the newest 2000 over all projects together.
    static constexpr OrdenFilas<MensajeIdea, QDateTime> orden{"creado", &MensajeIdea::creado};
    static constexpr qsizetype maximo = 2000;
    static constexpr auto leer = [](const auto& l) { return FilaMensajeIdea::desde(l).modelo(); };
    // The model function writes them: the application sends none.
};

// Rows only a load decides.

template <> struct Tabla<Proyecto> : TablaBase {
    static constexpr const char* nombre = "proyectos";
    static constexpr auto lista = &DatosSocial::proyectos;
    static constexpr bool seguida = true;
    static constexpr OrdenDelServidor orden{"orden.asc.nullslast"};
    static constexpr std::pair<const char*, const char*> donde{"archivado", "eq.false"};
    static Proyecto leer(const QJsonValue& v, const QString& ruta) { return Proyecto::desdeJson(v, ruta); }
    static QJsonObject cuerpo(const Proyecto& p) { return p.aJson(); }
};

template <> struct Tabla<MiembroProyecto> : TablaBase {
    static constexpr const char* nombre = "proyecto_miembros";
    static constexpr auto lista = &DatosSocial::miembros;
    static constexpr bool seguida = true;
    static constexpr const char* columnas = "proyecto_id,perfil_id,rol";
    static MiembroProyecto leer(const QJsonValue& v, const QString& ruta) {
        const LectorJson l(v, ruta);
        return MiembroProyecto{.proyectoID = l.texto(u"proyecto_id").toLower(),
                               .perfilID = l.texto(u"perfil_id").toLower(),
                               .esAdmin = l.texto(u"rol") == QLatin1String("admin")};
    }
};

template <> struct Tabla<Gente> : TablaBase {
    static constexpr const char* nombre = "perfiles";
    static constexpr auto lista = &DatosSocial::gente;
    static constexpr const char* columnas = "id,nombre,correo,foto,es_admin";
    static constexpr OrdenDelServidor orden{"nombre.asc.nullslast"};
    static Gente leer(const QJsonValue& v, const QString& ruta) {
        const LectorJson l(v, ruta);
        return Gente{.id = l.texto(u"id").toLower(),
                     .nombre = l.texto(u"nombre"),
                     .foto = l.textoOpcional(u"foto"),
                     .correo = l.texto(u"correo"),
                     .esAdmin = l.booleano(u"es_admin")};
    }
};

template <> struct Tabla<Invitacion> : TablaBase {
    static constexpr const char* nombre = "invitaciones";
    static constexpr auto lista = &DatosSocial::invitaciones;
    static constexpr const char* columnas = "id,correo,proyecto_id,rol";
    static Invitacion leer(const QJsonValue& v, const QString& ruta) {
        const LectorJson l(v, ruta);
        return Invitacion{.id = l.texto(u"id").toLower(),
                          .correo = l.texto(u"correo"),
                          .proyectoID = l.texto(u"proyecto_id").toLower(),
                          .esAdmin = l.texto(u"rol") == QLatin1String("admin")};
    }
    // The backend makes the id.
    static QJsonObject cuerpo(const Invitacion& i) {
        return {{QStringLiteral("correo"), i.correo},
                {QStringLiteral("proyecto_id"), i.proyectoID},
                {QStringLiteral("rol"), i.esAdmin ? QStringLiteral("admin") : QStringLiteral("editor")}};
    }
};

// A list of tables, to do one thing for each.
template <typename... Filas> struct ListaTablas {
    template <typename Hacer> static void paraCada(Hacer&& hacer) {
        (hacer.template operator()<Filas>(), ...);
    }
    // The first table named `nombre` gets `hacer`; false when none is.
    template <typename Hacer> static bool conNombre(QStringView nombre, Hacer&& hacer) {
        return ((nombre == QLatin1StringView(Tabla<Filas>::nombre) &&
                 (hacer.template operator()<Filas>(), true)) ||
                ...);
    }
    // A row of one of them, or none.
    using Variante = std::variant<std::monostate, Filas...>;
};

// The tables whose rows the change path keeps without a load, and the others.
using TablasSolas = ListaTablas<Publicacion, Comentario, SeccionGuia, Auditoria, MensajeIdea>;
using TablasEnteras = ListaTablas<Proyecto, MiembroProyecto, Gente, Invitacion>;

// Which load reads the table: the guide's, or the social one.
template <typename Fila> constexpr bool deLaGuia() {
    return std::is_same_v<std::remove_cv_t<decltype(Tabla<Fila>::lista)>, QList<Fila> DatosGuia::*>;
}

// The table's name as the backend spells it.
template <typename Fila> QString nombreDe() {
    return QLatin1StringView(Tabla<Fila>::nombre);
}

// Whether the application keeps rows of the table in an order of its own (else: as the backend gives them).
template <typename Fila>
constexpr bool conOrden = std::is_invocable_r_v<bool, decltype(Tabla<Fila>::orden), const Fila&, const Fila&>;

// Reads one row of the table from its JSON, as a load does.
template <typename Fila> Fila leerFila(const QJsonValue& valor, const QString& ruta) {
    if constexpr (std::is_invocable_v<decltype(Tabla<Fila>::leer), const LectorJson&>) {
        return Tabla<Fila>::leer(LectorJson(valor, ruta));
    } else {
        return Tabla<Fila>::leer(valor, ruta);
    }
}
