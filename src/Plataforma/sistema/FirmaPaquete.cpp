/*
 * Checks a bundle through a chain of signatures and also produces the pieces that chain is made
 * of. `verificar` goes from the anchor key to the certificate, from the certificate's key to the
 * resource list, and from that list to the entries on disk, stopping at the first step that fails.
 * `manifiesto` builds the same kind of list from the same walk and hashes, so its output is what
 * `verificar` can later compare. Failures travel as empty values (a hash, a key, a signature, a
 * file's content), which the later checks refuse.
 */
#include "FirmaPaquete.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FirmaPaquete {
namespace {

struct LiberarClave {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberarContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Clave = std::unique_ptr<EVP_PKEY, LiberarClave>;
using Contexto = std::unique_ptr<EVP_MD_CTX, LiberarContexto>;

const auto carpetaFirma = QStringLiteral("firma/");

// One entry of the bundle as found on disk.
struct Entrada {
    QString ruta; // relative to the bundle
    QString tipo; // "archivo", "enlace", or "otro" for anything else
    QString hash; // filled by `resumir`
    int modo = 0;
    QString absoluta;
};

// Reads the link's text without following it, so a dangling link works too. readlink adds no
// terminator: `n` alone gives the length.
QString leerEnlace(const QString& absoluta) {
    QByteArray destino(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(absoluta).constData(), destino.data(), destino.size());
    return n < 0 ? QString() : QFile::decodeName(destino.left(n));
}

// Every file, link and other non-folder entry under `paquete`, without descending through links.
QList<Entrada> entradas(const QString& paquete) {
    QList<Entrada> r;
    const QDir raiz(QFileInfo(paquete).absoluteFilePath());
    QDirIterator it(raiz.absolutePath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString absoluta = it.next();
        struct stat st {};
        // lstat describes a link itself, where stat would describe its target. Folders are not
        // entries; what lies in them is.
        if (::lstat(QFile::encodeName(absoluta).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        Entrada e;
        e.ruta = raiz.relativeFilePath(absoluta);
        e.absoluta = absoluta;
        // Keeps setuid, setgid and sticky along with the nine permission bits: st_mode 0100755
        // gives 0755, which the manifest holds as the number 493.
        e.modo = int(st.st_mode & 07777);
        e.tipo = S_ISREG(st.st_mode)   ? QStringLiteral("archivo")
                 : S_ISLNK(st.st_mode) ? QStringLiteral("enlace")
                                       : QStringLiteral("otro");
        if (!e.ruta.startsWith(carpetaFirma))
            r.append(e);
    }
    return r;
}

// SHA-256 through OpenSSL, which uses the processor's hashing instructions where there are any, reading large
// blocks: a bundle of a hundred megabytes is checked in a fraction of what Qt's own hash would take.
QString resumen(const Entrada& e) {
    Contexto ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return {};
    if (e.tipo == QLatin1String("enlace")) {
        const QByteArray destino = QFile::encodeName(leerEnlace(e.absoluta));
        if (EVP_DigestUpdate(ctx.get(), destino.constData(), size_t(destino.size())) != 1)
            return {};
    } else if (e.tipo == QLatin1String("archivo")) {
        QFile f(e.absoluta);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return {};
        // A 256 KiB buffer per thread, reused from file to file. An empty file skips the loop and
        // still gets a real digest, so an empty result means failure alone.
        thread_local QByteArray bloque(1 << 18, Qt::Uninitialized);
        qint64 n = 0;
        while ((n = f.read(bloque.data(), bloque.size())) > 0)
            if (EVP_DigestUpdate(ctx.get(), bloque.constData(), size_t(n)) != 1)
                return {};
        // read gives 0 at the end and -1 on an error; without this test a half-read file would get
        // a plausible hash.
        if (n < 0)
            return {};
    } else {
        // Pipes, sockets and devices are not opened, since opening a pipe can block.
        return {};
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_DigestFinal_ex(ctx.get(), hash, &largo) != 1)
        return {};
    // 32 bytes become 64 lower-case hex digits; `verificar` compares them as text, so case counts.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), int(largo)).toHex());
}

// The hashes have a pool of their own: the check itself is usually run on a pool thread, and a pool thread
// that waits for work queued on its own pool waits forever when that pool has a single thread (one CPU).
QThreadPool& piscinaResumenes() {
    static QThreadPool piscina;
    return piscina;
}

// blockingMap changes the elements in place and returns once all are done, so the list keeps the
// walk's order and no hash is still being written.
QList<Entrada> resumidas(const QString& paquete) {
    QList<Entrada> lista = entradas(paquete);
    // Each file on a pool thread, which then lets go of the OpenSSL state the hash built there.
    QtConcurrent::blockingMap(&piscinaResumenes(), lista, [](Entrada& e) {
        e.hash = resumen(e);
        FirmaPaquete::soltarHilo();
    });
    return lista;
}

QByteArray leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The JSON object of a signed file, or none when the signature does not hold.
std::optional<QJsonObject> firmado(const QString& base, const QByteArray& clave) {
    const QByteArray datos = leer(base + QStringLiteral(".json"));
    const QByteArray firma = QByteArray::fromBase64(leer(base + QStringLiteral(".sig")).trimmed());
    // The signature covers the file's exact bytes, so even reformatting the JSON breaks it, and
    // nothing is parsed before it holds.
    if (datos.isEmpty() || !comprobar(clave, datos, firma))
        return std::nullopt;
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(datos, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

QString verificar(const QString& paquete, const Requisito& requisito) {
    const QString firma = paquete + QStringLiteral("/firma/");
    const auto certificado = firmado(firma + QStringLiteral("certificado"), requisito.ancla);
    if (!certificado)
        return QStringLiteral("el certificado no está firmado por el ancla");
    // A missing `equipo` reads as empty text and would equal an unset requirement, so an empty
    // requirement is refused as well.
    if (certificado->value(QLatin1String("equipo")).toString() != requisito.equipo ||
        requisito.equipo.isEmpty())
        return QStringLiteral("otro equipo");
    const QByteArray claveEquipo =
        QByteArray::fromBase64(certificado->value(QLatin1String("clave")).toString().toLatin1());
    const auto recursos = firmado(firma + QStringLiteral("recursos"), claveEquipo);
    if (!recursos)
        return QStringLiteral("los recursos no están firmados por el equipo");
    if (recursos->value(QLatin1String("identificador")).toString() != requisito.identificador ||
        requisito.identificador.isEmpty())
        return QStringLiteral("otro identificador");

    QHash<QString, QJsonObject> listados;
    for (const QJsonValue& v : recursos->value(QLatin1String("archivos")).toArray()) {
        const QJsonObject o = v.toObject();
        listados.insert(o.value(QLatin1String("ruta")).toString(), o);
    }
    // Hashing, the slow part, waits until both signatures, the team and the identifier have held.
    const QList<Entrada> presentes = resumidas(paquete);
    // Equal counts plus every present path being listed mean the two sets are the same. With a, b
    // listed and a, c present the counts agree at 2, but c is not found below.
    if (presentes.size() != listados.size())
        return QStringLiteral("sobran o faltan archivos");
    for (const Entrada& e : presentes) {
        const auto it = listados.constFind(e.ruta);
        if (it == listados.constEnd())
            return e.ruta + QStringLiteral(": no está en la lista");
        // An absent `modo` becomes -1, which no real mode equals, and an unreadable file's empty
        // hash is refused before it could equal an absent one.
        if (e.tipo == QLatin1String("otro") || it->value(QLatin1String("tipo")).toString() != e.tipo ||
            it->value(QLatin1String("modo")).toInt(-1) != e.modo || e.hash.isEmpty() ||
            it->value(QLatin1String("hash")).toString() != e.hash)
            return e.ruta + QStringLiteral(": no coincide");
    }
    return {};
}

// An entry that could not be hashed is still listed, with an empty `hash` that `verificar`
// refuses.
QJsonObject manifiesto(const QString& paquete, const QString& identificador) {
    QList<Entrada> lista = resumidas(paquete);
    // The walk's order is not guaranteed; sorting by path gives the same list for the same
    // contents.
    std::sort(lista.begin(), lista.end(), [](const Entrada& a, const Entrada& b) { return a.ruta < b.ruta; });
    QJsonArray archivos;
    for (const Entrada& e : lista)
        archivos.append(QJsonObject{{QStringLiteral("ruta"), e.ruta},
                                    {QStringLiteral("tipo"), e.tipo},
                                    {QStringLiteral("hash"), e.hash},
                                    {QStringLiteral("modo"), e.modo}});
    return {{QStringLiteral("identificador"), identificador}, {QStringLiteral("archivos"), archivos}};
}

// The public half is derived from the private bytes, so both belong to one key; a failed
// generation gives two empty arrays.
std::pair<QByteArray, QByteArray> nuevasClaves() {
    Clave clave(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!clave)
        return {};
    QByteArray privada(32, '\0');
    size_t largo = size_t(privada.size());
    if (EVP_PKEY_get_raw_private_key(clave.get(), reinterpret_cast<unsigned char*>(privada.data()), &largo) !=
        1)
        return {};
    return {privada, clavePublicaDe(privada)};
}

// A private key that is not 32 bytes gives no key object and so an empty result.
QByteArray clavePublicaDe(const QByteArray& privada) {
    Clave clave(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(privada.constData()),
                                             size_t(privada.size())));
    QByteArray publica(32, '\0');
    size_t largo = size_t(publica.size());
    if (!clave || EVP_PKEY_get_raw_public_key(clave.get(), reinterpret_cast<unsigned char*>(publica.data()),
                                              &largo) != 1)
        return {};
    return publica;
}

QByteArray firmar(const QByteArray& privada, const QByteArray& datos) {
    Clave clave(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(privada.constData()),
                                             size_t(privada.size())));
    Contexto ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing, and the data must go in with one
    // call, not in updates.
    if (!clave || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, clave.get()) != 1)
        return {};
    QByteArray firma(64, '\0');
    size_t largo = size_t(firma.size());
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(firma.data()), &largo,
                       reinterpret_cast<const unsigned char*>(datos.constData()), size_t(datos.size())) != 1)
        return {};
    return firma.left(qsizetype(largo));
}

// Wrong lengths end here, which covers the empty arrays that failed reads and decodes produce.
bool comprobar(const QByteArray& publica, const QByteArray& datos, const QByteArray& firma) {
    if (publica.size() != 32 || firma.size() != 64)
        return false;
    Clave clave(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(publica.constData()),
                                            size_t(publica.size())));
    Contexto ctx(EVP_MD_CTX_new());
    if (!clave || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, clave.get()) != 1)
        return false;
    // Only 1 is a match: a bad signature gives 0, and other errors may be negative.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(firma.constData()),
                            size_t(firma.size()), reinterpret_cast<const unsigned char*>(datos.constData()),
                            size_t(datos.size())) == 1;
}

void soltarHilo() {
    OPENSSL_thread_stop();
}

} // namespace FirmaPaquete
