#include "TrozosJson.h"

#include "SocialCore/LectorCrudo.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool blanco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool todoBlanco(const char* d, qsizetype n) {
    return std::all_of(d, d + n, blanco);
}

// Room for a piece and the bytes that end it, so that gathering one seldom grows its buffer.
constexpr qsizetype holgura = 64 * 1024;
// The least taken at a time once a piece is full but has no row ended yet.
constexpr qsizetype bloque = 4 * 1024;

// The bytes of a block that are one of the characters looked for, one bit each.
struct Mascaras {
    quint64 comillas = 0;
    quint64 barras = 0;
    quint64 abren = 0;
    quint64 cierran = 0;
    quint64 comas = 0;
    quint64 llenos = 0; // no whitespace
};

constexpr int largoDeBloque = 64;

#ifdef __SSE2__
Mascaras mascaras(const char* d) {
    const auto igual = [](__m128i w, char c) { return _mm_cmpeq_epi8(w, _mm_set1_epi8(c)); };
    const auto bits = [](__m128i m) { return quint64(unsigned(_mm_movemask_epi8(m))); };
    Mascaras m;
    for (int k = 0; k < largoDeBloque / 16; ++k) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16 * k));
        const int s = 16 * k;
        m.comillas |= bits(igual(w, '"')) << s;
        m.barras |= bits(igual(w, '\\')) << s;
        m.abren |= bits(_mm_or_si128(igual(w, '['), igual(w, '{'))) << s;
        m.cierran |= bits(_mm_or_si128(igual(w, ']'), igual(w, '}'))) << s;
        m.comas |= bits(igual(w, ',')) << s;
        const __m128i blancos = _mm_or_si128(_mm_or_si128(igual(w, ' '), igual(w, '\t')),
                                             _mm_or_si128(igual(w, '\n'), igual(w, '\r')));
        m.llenos |= (~bits(blancos) & 0xFFFF) << s;
    }
    return m;
}
#endif

// The bits below `k`.
quint64 bajo(int k) {
    return k >= 64 ? ~quint64(0) : (quint64(1) << k) - 1;
}

} // namespace

TrozosJson::TrozosJson(qsizetype tamano) : tamano_(tamano) {}

int TrozosJson::escanearBloque(const char* d) {
#ifdef __SSE2__
    const Mascaras m = mascaras(d);
    if (m.barras)
        return 0;
    // Inside a text from its opening quote to the byte before its closing one.
    quint64 dentro = m.comillas;
    for (int s = 1; s < 64; s *= 2)
        dentro ^= dentro << s;
    if (enTexto_)
        dentro = ~dentro;
    quint64 eventos = (m.abren | m.cierran | m.comas) & ~dentro;
    int desde = 0;
    while (eventos) {
        const int b = __builtin_ctzll(eventos);
        const quint64 bit = quint64(1) << b;
        // Between rows anything but whitespace makes a row.
        if (profundidad_ == 0 && (m.llenos & bajo(b) & ~bajo(desde)))
            conContenido_ = true;
        enTexto_ = false;
        if (m.abren & bit) {
            ++profundidad_;
            conContenido_ = true;
        } else if (profundidad_ > 0) {
            if (m.cierran & bit)
                --profundidad_;
        } else {
            // The end of the array, a row ended or a fault: for the byte-wise scan.
            return b;
        }
        desde = b + 1;
        eventos &= eventos - 1;
    }
    if (profundidad_ == 0 && (m.llenos & ~bajo(desde)))
        conContenido_ = true;
    enTexto_ = (dentro >> 63) != 0;
    return largoDeBloque;
#else
    Q_UNUSED(d);
    return 0;
#endif
}

void TrozosJson::romper() {
    estado_ = Estado::roto;
    pendiente_ = QByteArray();
    escaneado_ = 0;
}

TrozosJson::Trozo TrozosJson::cortar(QByteArray siguiente) {
    pendiente_.append(']');
    Trozo t{std::move(pendiente_), filas_};
    filas_ += filasAqui_;
    filasAqui_ = 0;
    pendiente_ = std::move(siguiente);
    escaneado_ = pendiente_.size();
    return t;
}

QByteArray TrozosJson::nuevo() {
    QByteArray b;
    if (!libres_.empty()) {
        b = std::move(libres_.back());
        libres_.pop_back();
    } else {
        b.reserve(tamano_ + holgura);
    }
    return b;
}

void TrozosJson::devolver(QByteArray&& trozo) {
    // Only a buffer nobody else holds is written again.
    if (libres_.size() < 8 && trozo.isDetached() && trozo.capacity() >= tamano_ + holgura) {
        trozo.truncate(0);
        libres_.push_back(std::move(trozo));
    }
}

TrozosJson::Trozo TrozosJson::cortarEn(qsizetype coma) {
    const QByteArrayView resto = QByteArrayView(pendiente_).sliced(coma + 1);
    QByteArray siguiente = nuevo();
    siguiente.append('[');
    siguiente.append(resto);
    pendiente_.truncate(coma);
    coma_ = -1;
    return cortar(std::move(siguiente));
}

void TrozosJson::escanear(QList<Trozo>& r) {
    qsizetype n = pendiente_.size();
    qsizetype i = escaneado_;
    escaneado_ = n;
    if (estado_ == Estado::inicio) {
        const char* d = pendiente_.constData();
        while (i < n && blanco(d[i]))
            ++i;
        if (i == n)
            return;
        if (d[i] != '[') {
            estado_ = Estado::entero;
            return;
        }
        // The piece begins at the array's bracket.
        estado_ = Estado::arreglo;
        pendiente_.remove(0, i);
        pendiente_.reserve(tamano_ + holgura);
        escaneado_ = 1;
        escanear(r);
        return;
    }
    if (estado_ != Estado::arreglo)
        return;

    const char* d = pendiente_.constData();
    qsizetype lentoHasta = 0; // a block with a backslash goes byte by byte
    while (i < n) {
        if (!escape_ && i >= lentoHasta && n - i >= largoDeBloque) {
            const int hecho = escanearBloque(d + i);
            i += hecho;
            if (hecho == largoDeBloque)
                continue;
            if (hecho == 0)
                lentoHasta = i + largoDeBloque;
        }
        if (enTexto_) {
            if (escape_) {
                escape_ = false;
                ++i;
                continue;
            }
            // Texts are most of a body: jump to the next quote or backslash.
            i = JsonCrudo::finDeLlano<false>(d + i, d + n) - d;
            if (i < n) {
                if (d[i] == '"')
                    enTexto_ = false;
                else
                    escape_ = true;
                ++i;
            }
            continue;
        }
        const char c = d[i];
        switch (c) {
        case '"':
            enTexto_ = true;
            conContenido_ = true;
            break;
        case '[':
        case '{':
            ++profundidad_;
            conContenido_ = true;
            break;
        case ']':
        case '}':
            if (profundidad_ > 0) {
                --profundidad_;
                break;
            }
            // The end of the top-level array.
            if (c == '}' || (trasComa_ && !conContenido_) || !todoBlanco(d + i + 1, n - i - 1)) {
                romper();
                return;
            }
            pendiente_.truncate(i);
            if (conContenido_) {
                ++filasAqui_;
                r.append(cortar({}));
            }
            pendiente_ = QByteArray();
            escaneado_ = 0;
            estado_ = Estado::fin;
            return;
        case ',':
            if (profundidad_ > 0)
                break;
            if (!conContenido_) {
                romper();
                return;
            }
            ++filasAqui_;
            conContenido_ = false;
            trasComa_ = true;
            if (i >= tamano_) {
                // A full piece: what follows this comma begins the next one.
                r.append(cortarEn(i));
                d = pendiente_.constData();
                n = pendiente_.size();
                i = 1;
                continue;
            }
            coma_ = i;
            break;
        default:
            if (!blanco(c))
                conContenido_ = true;
            break;
        }
        ++i;
    }
    escaneado_ = n;
}

template <typename Llenar> QList<TrozosJson::Trozo> TrozosJson::tomar(Llenar llenar) {
    QList<Trozo> r;
    for (;;) {
        if (estado_ == Estado::fin || estado_ == Estado::roto) {
            // After the array only whitespace may come; what comes is read to be judged, then dropped.
            char resto[4096];
            const qsizetype n = llenar(resto, qsizetype(sizeof resto));
            if (n <= 0)
                break;
            if (estado_ == Estado::fin && !todoBlanco(resto, n))
                romper();
            continue;
        }
        // Up to a full piece, so that what follows its last whole row is all that moves when it is cut.
        const qsizetype antes = pendiente_.size();
        const qsizetype hueco = std::max(tamano_ - antes, bloque);
        pendiente_.resize(antes + hueco);
        const qsizetype n = std::max<qsizetype>(llenar(pendiente_.data() + antes, hueco), 0);
        pendiente_.truncate(antes + n);
        if (n == 0)
            break;
        escanear(r);
    }
    if (estado_ == Estado::arreglo && coma_ >= tamano_ / 8)
        r.append(cortarEn(coma_));
    return r;
}

QList<TrozosJson::Trozo> TrozosJson::agregar(QByteArrayView bytes) {
    return tomar([&bytes](char* destino, qsizetype maximo) {
        const qsizetype n = std::min(maximo, bytes.size());
        if (n > 0)
            std::memcpy(destino, bytes.data(), size_t(n));
        bytes = bytes.sliced(n);
        return n;
    });
}

QList<TrozosJson::Trozo> TrozosJson::leerDe(QIODevice& origen) {
    return tomar([&origen](char* destino, qsizetype maximo) { return origen.read(destino, maximo); });
}

std::optional<QList<TrozosJson::Trozo>> TrozosJson::terminar() {
    switch (estado_) {
    case Estado::inicio:
    case Estado::entero:
        return QList<Trozo>{Trozo{std::exchange(pendiente_, QByteArray()), 0}};
    case Estado::fin:
        return QList<Trozo>{};
    default:
        return std::nullopt;
    }
}

QList<TrozosJson::Trozo> TrozosJson::partir(const QByteArray& cuerpo, qsizetype tamano) {
    TrozosJson t(tamano);
    QList<Trozo> r = t.agregar(cuerpo);
    const auto resto = t.terminar();
    if (!resto)
        return {Trozo{cuerpo, 0}};
    r.append(*resto);
    if (r.isEmpty()) // "[]"
        return {Trozo{cuerpo, 0}};
    return r;
}
