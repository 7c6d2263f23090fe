// Times the two loads of a seeded team (20 projects, 10,000 cards, 50,000 comments, 2,000 idea messages) on the
// backend named by PELMARO_PRUEBA_ENTORNO, then the same nine reads by the official JS client, and prints both.
// Usage: bench_datos_carga RAIZ_DEL_REPOSITORIO (carga.sh starts and stops the backend).
#include "../../tests/data/BackendDePrueba.h"

#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int rondas = 7;

const char *siembra = R"SQL(
insert into proyectos (id, nombre, orden)
  select ('00000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid, 'Proyecto ' || i, i
  from generate_series(1, 20) i;
insert into proyecto_miembros (proyecto_id, perfil_id, rol)
  select id, '%1', 'admin' from proyectos where nombre like 'Proyecto %'
  on conflict do nothing;
insert into publicaciones (id, proyecto_id, titulo, texto, laminas, pendientes, orden, fecha_salida)
  select ('10000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid,
         ('00000000-0000-4000-8000-' || lpad((1 + i % 20)::text, 12, '0'))::uuid,
         'Tarjeta ' || i, repeat('Texto de la publicación. ', 8),
         '[{"texto":"uno"},{"texto":"dos"},{"texto":"tres"}]'::jsonb, '[{"texto":"grabar","hecho":false}]'::jsonb,
         i, now() + i * interval '1 hour'
  from generate_series(1, 10000) i;
insert into publicacion_comentarios (publicacion_id, autor_id, texto)
  select ('10000000-0000-4000-8000-' || lpad((1 + i % 10000)::text, 12, '0'))::uuid, '%1', 'Comentario ' || i
  from generate_series(1, 50000) i;
insert into ideas_mensajes (proyecto_id, texto, creado)
  select ('00000000-0000-4000-8000-' || lpad((1 + i % 20)::text, 12, '0'))::uuid, 'Idea ' || i,
         now() - i * interval '1 minute'
  from generate_series(1, 2000) i;
)SQL";

double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

QCoro::Task<> ambas(Servidor &s, DatosSocial &social, DatosGuia &guia)
{
    // Both loads at once, as the application starts them.
    auto t1 = s.cargarSocial();
    auto t2 = s.cargarGuia();
    social = co_await t1;
    guia = co_await t2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: %s RAIZ_DEL_REPOSITORIO\n", argv[0]);
        return 2;
    }
    BackendDePrueba bd;
    if (!bd.leer()) {
        std::fprintf(stderr, "no hay backend con gateway en PELMARO_PRUEBA_ENTORNO\n");
        return 2;
    }
    auto cuenta = bd.cuenta(QStringLiteral("banco"));
    bd.sql(QString::fromUtf8(siembra).arg(cuenta.id));

    QList<double> tiempos;
    DatosSocial social;
    DatosGuia guia;
    for (int i = 0; i < rondas; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        esperar(ambas(*cuenta.servidor, social, guia));
        tiempos.append(double(reloj.nsecsElapsed()) / 1e6);
    }
    std::printf("registros: %lld proyectos, %lld tarjetas, %lld comentarios, %lld mensajes\n",
                qlonglong(social.proyectos.size()), qlonglong(social.publicaciones.size()),
                qlonglong(social.comentarios.size()), qlonglong(guia.mensajes.size()));
    const double nuestro = mediana(tiempos);
    std::printf("cargarSocial + cargarGuia (mediana de %d): %.1f ms\n", rondas, nuestro);

    QProcess node;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("BANCO_URL"), bd.url());
    entorno.insert(QStringLiteral("BANCO_CLAVE"), bd.clave());
    entorno.insert(QStringLiteral("BANCO_CORREO"), cuenta.correo);
    entorno.insert(QStringLiteral("BANCO_CONTRASENA"), cuenta.contrasena);
    entorno.insert(QStringLiteral("BANCO_RONDAS"), QString::number(rondas));
    node.setProcessEnvironment(entorno);
    const QString raiz = QString::fromLocal8Bit(argv[1]);
    node.start(QStringLiteral("node"), {raiz + QStringLiteral("/bench/data/carga.cjs"), raiz});
    node.waitForFinished(600000);
    const QByteArray salida = node.readAllStandardOutput().trimmed();
    bool ok = false;
    const double js = salida.toDouble(&ok);
    if (!ok) {
        std::fprintf(stderr, "el cliente JS falló: %s %s\n", salida.constData(), node.readAllStandardError().constData());
        return 1;
    }
    std::printf("cliente JS oficial, las nueve lecturas (mediana de %d): %.1f ms\n", rondas, js);
    std::printf("razón (nuestro / JS): %.2f\n", nuestro / js);
    return 0;
}
