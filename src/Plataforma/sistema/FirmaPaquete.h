#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <utility>

// The signature of an application bundle. The bundle's firma/ folder holds:
//  - certificado.json {"equipo", "clave"} and certificado.sig: the maker's team and its Ed25519 public key,
//    signed by the anchor key built into the application;
//  - recursos.json {"identificador", "archivos": [{"ruta", "tipo", "hash", "modo"}]} and recursos.sig: the
//    bundle's identifier and every file and link outside firma/ with its SHA-256 (a link's: of its target
//    text) and permission bits, signed by the team's key.
// Keys and signatures are raw Ed25519 bytes; in files and settings they are written in base64.
namespace FirmaPaquete {

struct Requisito {
    QByteArray ancla; // the anchor's public key
    QString equipo;
    QString identificador;
};

// Empty when the bundle at `paquete` meets `requisito` and every file and link in it is listed with the
// right content, type and mode, and nothing else is there; otherwise what failed (for logs, never shown).
// Hashes the files on the global thread pool.
QString verificar(const QString& paquete, const Requisito& requisito);

// The manifest of the bundle as it is now (what recursos.json lists), sorted by path.
QJsonObject manifiesto(const QString& paquete, const QString& identificador);

// Ed25519: a new (private, public) key pair, a signature and its check.
std::pair<QByteArray, QByteArray> nuevasClaves();
QByteArray clavePublicaDe(const QByteArray& privada);
QByteArray firmar(const QByteArray& privada, const QByteArray& datos);
bool comprobar(const QByteArray& publica, const QByteArray& datos, const QByteArray& firma);

// Frees the calling thread's OpenSSL state (its error queue and the like); OpenSSL builds it again when the
// thread next uses it. For a pool thread once its check is done: OpenSSL would free it only at the thread's
// end, which the process does not wait for when it exits.
void soltarHilo();

} // namespace FirmaPaquete
