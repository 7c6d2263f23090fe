/*
 * Signs a store in against the fake server and builds the small data set tests start from. The
 * sign-in task stays suspended until its two loads are answered, so it is started first, then fed,
 * then checked for completion.
 */
#include "Banco.h"

#include <QTest>

void Banco::completarCarga(const DatosSocial& datos, const DatosGuia& guia) {
    // A failed QVERIFY returns from this helper only: the guide's load is then skipped, yet entrar
    // still reaches its own check.
    QVERIFY(servidor.completar(QStringLiteral("cargarSocial"), datos));
    QVERIFY(servidor.completar(QStringLiteral("cargarGuia"), guia));
}

void Banco::entrar(const DatosSocial& datos, const QString& yo) {
    // Registered before the sign-in starts, because nothing below completes the listener calls by
    // hand.
    servidor.automaticas.insert(QStringLiteral("escucharSocial"));
    servidor.automaticas.insert(QStringLiteral("escucharGuia"));
    auto r = correr(store->entrar(yo));
    completarCarga(datos);
    QVERIFY(r.listo());
}

DatosSocial datosBase() {
    DatosSocial d;
    d.proyectos = {Proyecto{.id = "p1",
                            .nombre = "Uno",
                            .simbolo = "star",
                            .color = ColorProyecto::azul,
                            .orden = 1,
                            .archivado = false}};
    d.gente = {
        Gente{.id = "ana", .nombre = "Ana", .foto = std::nullopt, .correo = "ana@x", .esAdmin = false},
        Gente{.id = "beto", .nombre = "Beto", .foto = std::nullopt, .correo = "beto@x", .esAdmin = false}};
    d.miembros = {MiembroProyecto{.proyectoID = "p1", .perfilID = "ana", .esAdmin = true},
                  MiembroProyecto{.proyectoID = "p1", .perfilID = "beto", .esAdmin = false}};
    d.publicaciones = {tarjeta("a"), tarjeta("b"), tarjeta("c")};
    return d;
}

Publicacion tarjeta(const QString& id, const QString& proyecto, EstadoPub estado,
                    std::optional<double> orden) {
    Publicacion p{.id = id, .proyectoID = proyecto, .titulo = QStringLiteral("Tarjeta ") + id};
    p.estado = estado;
    p.orden = orden;
    // The creation time is fixed and shared, so it cannot tell a, b and c apart.
    p.creada = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    return p;
}
