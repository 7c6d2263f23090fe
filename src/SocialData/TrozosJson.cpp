#include "TrozosJson.h"

#include "SocialCore/LectorCrudo.h"

#include <cstring>

namespace {

bool blanco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Room for a piece and the bytes that end it, so that gathering one seldom grows its buffer.
constexpr qsizetype holgura = 64 * 1024;

} // namespace

TrozosJson::TrozosJson(qsizetype tamano) : tamano_(tamano) {}

TrozosJson::Trozo TrozosJson::cortar() {
    pendiente_.append(']');
    Trozo t{std::move(pendiente_), filas_};
    filas_ += filasAqui_;
    filasAqui_ = 0;
    pendiente_ = QByteArray();
    pendiente_.reserve(tamano_ + holgura);
    pendiente_.append('[');
    return t;
}

TrozosJson::Trozo TrozosJson::cortarEn(qsizetype coma) {
    const QByteArray resto = pendiente_.sliced(coma + 1);
    pendiente_.truncate(coma);
    Trozo t = cortar();
    pendiente_.append(resto);
    return t;
}

QList<TrozosJson::Trozo> TrozosJson::agregar(QByteArrayView bytes) {
    QList<Trozo> r;
    const char* d = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    if (estado_ == Estado::inicio) {
        while (i < n && blanco(d[i]))
            ++i;
        if (i == n) {
            pendiente_.append(d, n);
            return r;
        }
        if (d[i] != '[') {
            estado_ = Estado::entero;
        } else {
            estado_ = Estado::arreglo;
            pendiente_ = QByteArray();
            pendiente_.reserve(tamano_ + holgura);
            pendiente_.append('[');
            ++i;
        }
    }
    switch (estado_) {
    case Estado::entero:
        pendiente_.append(d, n);
        return r;
    case Estado::roto:
        return r;
    case Estado::fin:
        for (; i < n; ++i)
            if (!blanco(d[i])) {
                estado_ = Estado::roto;
                break;
            }
        return r;
    default:
        break;
    }

    const auto romper = [&] {
        estado_ = Estado::roto;
        pendiente_ = QByteArray();
        return r;
    };
    qsizetype desde = i; // the first byte of these not yet in `pendiente_`
    while (i < n) {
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
            if (c == '}' || (trasComa_ && !conContenido_))
                return romper();
            pendiente_.append(d + desde, i - desde);
            if (conContenido_) {
                ++filasAqui_;
                r.append(cortar());
            }
            pendiente_ = QByteArray();
            estado_ = Estado::fin;
            for (++i; i < n; ++i)
                if (!blanco(d[i]))
                    return romper();
            return r;
        case ',':
            if (profundidad_ > 0)
                break;
            if (!conContenido_)
                return romper();
            ++filasAqui_;
            conContenido_ = false;
            trasComa_ = true;
            if (pendiente_.size() - 1 + (i - desde) >= tamano_) {
                pendiente_.append(d + desde, i - desde);
                r.append(cortar());
                desde = i + 1;
                coma_ = -1;
            } else {
                coma_ = pendiente_.size() + (i - desde);
            }
            break;
        default:
            if (!blanco(c))
                conContenido_ = true;
            break;
        }
        ++i;
    }
    pendiente_.append(d + desde, n - desde);
    if (coma_ >= tamano_ / 8) {
        r.append(cortarEn(coma_));
        coma_ = -1;
    }
    return r;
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
