#include "SocialCore/Identificador.h"

#include <QRandomGenerator>
#include <QUuid>
#include <cstring>
#include <iterator>

namespace {
// One generator per thread, seeded in full from the global one: rows decode on several threads at once, and
// the global generator would serialise them on its lock.
QRandomGenerator& generador() {
    thread_local QRandomGenerator g = [] {
        quint32 semilla[8];
        QRandomGenerator::global()->fillRange(semilla);
        return QRandomGenerator(semilla, std::size(semilla));
    }();
    return g;
}
} // namespace

namespace Identificador {
QString nuevo() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString nuevoSubelemento() {
    // Decoding makes one per slide, link and to-do of every card: a version-4 id drawn from the seeded
    // generator and written straight in upper case, instead of a system-entropy read plus two string passes.
    quint32 palabras[4];
    generador().fillRange(palabras);
    uchar b[16];
    std::memcpy(b, palabras, sizeof b);
    b[6] = uchar((b[6] & 0x0F) | 0x40);
    b[8] = uchar((b[8] & 0x3F) | 0x80);
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    QString r(36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(r.data());
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = hex[b[i] >> 4];
        *out++ = hex[b[i] & 0x0F];
    }
    return r;
}
} // namespace Identificador
