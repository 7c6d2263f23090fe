// The self-updater on a signed bundle of 100 MiB in 2,000 files, made and signed here by the maker's tool
// with a throwaway anchor:
//  - the signature check (FirmaPaquete::verificar) beside sha256sum over the same files, run as processes
//    both one at a time and spread over as many processes as the check has threads (warm cache for both);
//  - the longest gap between the ticks of a main-thread timer during a whole preparation (download from a
//    loopback server on its own thread, unpack with the extractor, copy, check).
// Prints medians; never fails on a time.
#include "Esperar.h"
#include "Plataforma/sistema/FirmaPaquete.h"
#include "SocialUI/actualizaciones/Actualizaciones.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int rondas = 5;
constexpr qint64 totalBytes = 100LL << 20;
constexpr int totalArchivos = 2000;
const QString equipo = QStringLiteral("ABCDE12345");
const QString identificador = QStringLiteral("social.banco");
const QString app = QStringLiteral("Pelmaro Social.app");

double mediana(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

QString herramienta(const char* variable, const char* construida) {
    const QString e = qEnvironmentVariable(variable);
    return e.isEmpty() ? QString::fromUtf8(construida) : e;
}

bool correr(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programa, argumentos);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void escribir(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(datos) != datos.size())
        qFatal("no se pudo escribir %s", qPrintable(ruta));
}

// Bytes that compress about as well as a build's binaries do: random words from a small alphabet, with runs.
QByteArray contenido(QRandomGenerator& azar, qint64 largo) {
    QByteArray b(largo, Qt::Uninitialized);
    for (qint64 i = 0; i < largo; ++i)
        b[i] = char(azar.bounded(4) == 0 ? 0 : 'a' + azar.bounded(40));
    return b;
}

// A bundle shaped like a build: a few large libraries and the binary hold half the bytes, the other half is
// spread over small resources in nested folders; a few links.
void hacerPaquete(const QString& raiz) {
    QRandomGenerator azar(20261216);
    escribir(raiz + QStringLiteral("/Info.json"),
             QJsonDocument(QJsonObject{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0")},
                                       {QStringLiteral("CFBundleVersion"), QStringLiteral("7")},
                                       {QStringLiteral("CFBundleIdentifier"), identificador}})
                 .toJson());
    constexpr int grandes = 20;
    const qint64 mitad = totalBytes / 2;
    escribir(raiz + QStringLiteral("/bin/pelmaro-social"), contenido(azar, mitad / grandes));
    QFile::setPermissions(raiz + QStringLiteral("/bin/pelmaro-social"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                              QFile::ExeOther);
    for (int i = 1; i < grandes; ++i) {
        const QString nombre = QStringLiteral("libparte%1.so").arg(i);
        escribir(raiz + QStringLiteral("/lib/") + nombre + QStringLiteral(".6"),
                 contenido(azar, mitad / grandes));
        QFile::link(nombre + QStringLiteral(".6"), raiz + QStringLiteral("/lib/") + nombre);
    }
    const int pequenos = totalArchivos - grandes - 1;
    const qint64 medio = (totalBytes - mitad) / pequenos;
    for (int i = 0; i < pequenos; ++i) {
        const qint64 largo = medio / 2 + azar.bounded(medio);
        escribir(raiz + QStringLiteral("/share/recursos/%1/%2/r%3.dat").arg(i % 17).arg(i % 5).arg(i),
                 contenido(azar, largo));
    }
}

// Serves one file to every request on loopback, from a thread of its own so that the server's work never
// counts as the updater's.
class Servidor {
public:
    explicit Servidor(const QString& archivo) : archivo_(QFile::encodeName(archivo)) {
        escucha_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        if (::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 ||
            ::listen(escucha_, 4) != 0 ||
            ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
            qFatal("no se pudo escuchar en loopback");
        puerto_ = ntohs(dir.sin_port);
        hilo_ = std::thread([this] { atender(); });
    }
    ~Servidor() {
        parar_ = true;
        ::shutdown(escucha_, SHUT_RDWR);
        hilo_.join();
        ::close(escucha_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/paquete.tar.gz").arg(puerto_); }

private:
    void atender() {
        while (!parar_) {
            const int s = ::accept(escucha_, nullptr, nullptr);
            if (s < 0)
                return;
            QByteArray pedido;
            char bloque[4096];
            while (!pedido.contains("\r\n\r\n")) {
                const ssize_t n = ::read(s, bloque, sizeof bloque);
                if (n <= 0)
                    break;
                pedido.append(bloque, n);
            }
            const int f = ::open(archivo_.constData(), O_RDONLY);
            struct stat st {};
            ::fstat(f, &st);
            const QByteArray cabeza = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                      QByteArray::number(qint64(st.st_size)) + "\r\n\r\n";
            bool bien = ::write(s, cabeza.constData(), size_t(cabeza.size())) == cabeza.size();
            off_t desde = 0;
            while (bien && desde < st.st_size)
                bien = ::sendfile(s, f, &desde, size_t(st.st_size - desde)) > 0;
            ::close(f);
            ::close(s);
        }
    }

    QByteArray archivo_;
    int escucha_ = -1;
    quint16 puerto_ = 0;
    std::atomic<bool> parar_{false};
    std::thread hilo_;
};

// The longest gap between two ticks of a precise main-thread timer, and when in the run it ended.
class Sonda {
public:
    static constexpr int intervalo = 2;
    Sonda() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalo);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double ahora = ms(reloj_);
            if (ahora - ultimo_ > peor_) {
                peor_ = ahora - ultimo_;
                cuando_ = ahora;
            }
            ultimo_ = ahora;
        });
    }
    void empezar() {
        peor_ = cuando_ = ultimo_ = 0;
        reloj_.start();
        timer_.start();
    }
    void parar() {
        timer_.stop();
        fin_ = ms(reloj_);
    }
    double peor() const { return peor_; }
    double cuando() const { return cuando_; }
    double total() const { return fin_; }
    double ahora() const { return ms(reloj_); }

private:
    QTimer timer_;
    QElapsedTimer reloj_;
    double ultimo_ = 0, peor_ = 0, cuando_ = 0, fin_ = 0;
};

// Seconds of sha256sum over the bundle's files outside firma/, as processes: `procesos` of them side by side.
double sha256sum(const QString& raiz, int procesos) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "find \"$1\" -type f ! -path \"$1/firma/*\" -print0 | xargs -0 -P \"$2\" -n 64 sha256sum"),
             QStringLiteral("sha256sum"), raiz, QString::number(procesos)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("sha256sum falló");
    return ms(t);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication aplicacion(argc, argv);
    const QString firmar = herramienta("PELMARO_FIRMAR", PELMARO_FIRMAR);
    const QString desempacar = herramienta("PELMARO_DESEMPACAR", PELMARO_DESEMPACAR);
    QTemporaryDir dir;
    const auto ruta = [&](const QString& r) { return dir.filePath(r); };

    // The maker's side: keys, the team's certificate, the signed bundle and its archive.
    for (const char* k : {"ancla", "equipo"})
        if (!correr(firmar, {QStringLiteral("claves"), ruta(QString::fromLatin1(k) + QStringLiteral(".priv")),
                             ruta(QString::fromLatin1(k) + QStringLiteral(".pub"))}))
            qFatal("pelmaro-firmar claves falló");
    if (!correr(firmar, {QStringLiteral("certificado"), ruta(QStringLiteral("ancla.priv")), equipo,
                         ruta(QStringLiteral("equipo.pub")), ruta(QStringLiteral("cert"))}))
        qFatal("pelmaro-firmar certificado falló");
    QFile pub(ruta(QStringLiteral("ancla.pub")));
    if (!pub.open(QIODevice::ReadOnly))
        qFatal("sin ancla");
    const FirmaPaquete::Requisito requisito{QByteArray::fromBase64(pub.readAll().trimmed()), equipo,
                                            identificador};
    const QString raiz = ruta(QStringLiteral("fuente/") + app);
    hacerPaquete(raiz);
    if (!correr(firmar, {QStringLiteral("firmar"), raiz, ruta(QStringLiteral("equipo.priv")),
                         ruta(QStringLiteral("cert")), identificador}))
        qFatal("pelmaro-firmar firmar falló");
    const QString archivo = ruta(QStringLiteral("paquete.tar.gz"));
    if (!correr(firmar, {QStringLiteral("archivar"), raiz, archivo}))
        qFatal("pelmaro-firmar archivar falló");
    std::printf("bundle: %d files, %.1f MiB; archive %.1f MiB\n", totalArchivos,
                double(totalBytes) / (1 << 20), double(QFileInfo(archivo).size()) / (1 << 20));

    // The signature check beside sha256sum, all with the files in the page cache.
    const int hilos = QThreadPool::globalInstance()->maxThreadCount();
    if (const QString motivo = FirmaPaquete::verificar(raiz, requisito); !motivo.isEmpty())
        qFatal("la firma no verifica: %s", qPrintable(motivo));
    sha256sum(raiz, 1);
    QList<double> verificar, uno, varios;
    for (int i = 0; i < rondas; ++i) {
        QElapsedTimer t;
        t.start();
        const QString motivo = FirmaPaquete::verificar(raiz, requisito);
        verificar << ms(t);
        if (!motivo.isEmpty())
            qFatal("la firma no verifica: %s", qPrintable(motivo));
        uno << sha256sum(raiz, 1);
        varios << sha256sum(raiz, hilos);
    }
    const double v = mediana(verificar), s1 = mediana(uno), sn = mediana(varios);
    std::printf("signature check (%d threads):           %8.1f ms\n", hilos, v);
    std::printf("sha256sum, one process:                 %8.1f ms   check / this = %.2fx\n", s1, v / s1);
    std::printf("sha256sum, %d processes side by side:    %8.1f ms   check / this = %.2fx (goal <= 1.5x)\n",
                hilos, sn, v / sn);
    // What sha256sum would take with the bytes shared perfectly over as many cores, with no process costs.
    std::printf("sha256sum, one process / %d:             %8.1f ms   check / this = %.2fx\n", hilos,
                s1 / hilos, v / (s1 / hilos));

    // Whole preparations; from the second on, the previous run's folder is there to be deleted first.
    Servidor servidor(archivo);
    Actualizaciones::Entorno entorno;
    entorno.carpeta = ruta(QStringLiteral("cache/VarovirIraroz/actualizacion"));
    entorno.extractor = desempacar;
    entorno.requisito = requisito;
    const VersionPublicada version{QStringLiteral("2.0"), 7, QString(), servidor.url()};
    QList<double> peores, totales;
    for (int i = 0; i < rondas; ++i) {
        Sonda sonda;
        double descargado = 0;
        sonda.empezar();
        const QString copia = esperar(Actualizaciones::preparar(
            version,
            [&](double f) {
                if (f >= 1)
                    descargado = sonda.ahora();
            },
            entorno));
        sonda.parar();
        if (copia.isEmpty())
            qFatal("la preparación no dio copia");
        peores << sonda.peor();
        totales << sonda.total();
        std::printf("preparation %d: %7.1f ms (download done at %7.1f ms); longest main-thread gap %6.1f ms, "
                    "ending at %7.1f ms\n",
                    i + 1, sonda.total(), descargado, sonda.peor(), sonda.cuando());
    }
    std::printf("preparation:                            %8.1f ms\n", mediana(totales));
    std::printf("longest main-thread stall (tick %d ms):  %8.1f ms median, %.1f ms worst (goal < 50 ms)\n",
                Sonda::intervalo, mediana(peores), *std::max_element(peores.begin(), peores.end()));
    return 0;
}
