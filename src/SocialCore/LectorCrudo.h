#pragma once

#include "SocialCore/Enumeracion.h"
#include "SocialCore/LectorJson.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <optional>
#include <span>
#include <vector>

// Reading rows straight from the bytes of a table read, without building a QJsonDocument for them. Only
// plain JSON is taken (the standard escapes, numbers and whitespace, valid UTF-8, unique keys without
// escapes); anything else is left to QJsonDocument, so that what it accepts, and how it reads it, stays the
// rule.
namespace JsonCrudo {

enum class Tipo : quint8 { nulo, falso, verdadero, numero, texto, arreglo, objeto };

// One value as it stands in the bytes: a text without its quotes, any other value whole.
struct Valor {
    const char* datos = nullptr;
    qsizetype largo = 0;
    Tipo tipo = Tipo::nulo;
    bool escapes = false; // a text with backslash escapes
    bool ascii = true;    // a text of ASCII bytes only
};

struct Miembro {
    Valor clave;
    Valor valor;
};

// The first byte from `p` inside a string that may end a run of plain text: a quote or a backslash and, when
// `estricto`, also a control character or a byte of a multi-byte character. `fin` when there is none.
template <bool estricto> inline const char* finDeLlano(const char* p, const char* fin) {
#ifdef __SSE2__
    // Sixteen bytes at a time: most of a body is plain text.
    const __m128i comilla = _mm_set1_epi8('"');
    const __m128i barra = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    while (fin - p >= 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_or_si128(_mm_cmpeq_epi8(w, comilla), _mm_cmpeq_epi8(w, barra));
        if constexpr (estricto)
            m = _mm_or_si128(_mm_or_si128(m, _mm_cmpeq_epi8(_mm_max_epu8(w, control), control)), w);
        if (const int bits = _mm_movemask_epi8(m))
            return p + __builtin_ctz(unsigned(bits));
        p += 16;
    }
#endif
    // Eight bytes at a time for what is left.
    constexpr quint64 unos = 0x0101010101010101ULL;
    constexpr quint64 altos = 0x8080808080808080ULL;
    const auto algunCero = [](quint64 w) { return (w - unos) & ~w & altos; };
    while (fin - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        quint64 m = algunCero(w ^ (unos * '"')) | algunCero(w ^ (unos * '\\'));
        if constexpr (estricto)
            m |= ((w - unos * 0x20) & ~w & altos) | (w & altos);
        if (m)
            break;
        p += 8;
    }
    for (; p != fin; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || (estricto && (c < 0x20 || c >= 0x80)))
            return p;
    }
    return fin;
}

// The value as Qt's JSON types hold it (containers are parsed by QJsonDocument).
QJsonValue aQt(const Valor& valor);
// A text value as a string.
QString texto(const Valor& valor);
// A text value as a string, anything else as "" (as QJsonValue::toString() reads it).
QString textoOVacio(const Valor& valor);

// A text value as the case of `E` it names exactly, or none: plain ASCII is compared as it stands, without
// making a string of it.
template <EnumeracionDeTexto E> std::optional<E> caso(const Valor& valor) {
    if (valor.escapes || !valor.ascii)
        return desdeValor<E>(texto(valor));
    const QLatin1StringView bytes(valor.datos, valor.largo);
    for (const auto& c : Enumeracion<E>::casos)
        if (bytes == QStringView(c.valor))
            return c.caso;
    return std::nullopt;
}

// The elements of an array checked by the scan of its row, one by one.
class Elementos {
public:
    explicit Elementos(const Valor& arreglo);
    // The next element; false after the last.
    bool siguiente(Valor& elemento);

private:
    const char* p_;
    const char* fin_;
    bool primero_ = true;
};

// The values of `claves` among the members of `objeto`, an object checked by the scan of its row: the last of
// repeated keys, as QJsonObject keeps it; where a key is absent the value keeps no bytes (`datos` null).
void buscarMiembros(const Valor& objeto, std::span<const QByteArrayView> claves, std::span<Valor> valores);

template <std::size_t N>
std::array<Valor, N> miembros(const Valor& objeto, const std::array<QByteArrayView, N>& claves) {
    std::array<Valor, N> valores{};
    buscarMiembros(objeto, claves, valores);
    return valores;
}

} // namespace JsonCrudo

// Strict reading of one JSON object read from its bytes, with the same checks, paths and messages as
// LectorJson, so that a row converter written for both reads either way alike.
class LectorCrudo {
public:
    // Throws ErrorDecodificacion when `valor` is not an object. `miembros` are its members, in order.
    LectorCrudo(const JsonCrudo::Valor& valor, std::span<const JsonCrudo::Miembro> miembros, QString ruta);

    const QString& ruta() const noexcept { return ruta_; }
    QString ruta(QStringView clave) const;
    bool contiene(QStringView clave) const;
    // The object with every member, as Qt's JSON types hold it.
    QJsonObject objeto() const;

    QString texto(QStringView clave) const;
    std::optional<QString> textoOpcional(QStringView clave) const;
    bool booleano(QStringView clave) const;
    std::optional<bool> booleanoOpcional(QStringView clave) const;
    double numero(QStringView clave) const;
    std::optional<double> numeroOpcional(QStringView clave) const;
    qint64 entero(QStringView clave) const;
    std::optional<qint64> enteroOpcional(QStringView clave) const;
    QStringList textos(QStringView clave) const;
    std::optional<QDateTime> fechaOpcional(QStringView clave) const;
    template <EnumeracionDeTexto E> std::optional<E> caso(QStringView clave) const {
        return JsonCrudo::caso<E>(tipado(clave, JsonCrudo::Tipo::texto));
    }
    template <EnumeracionDeTexto E> QList<E> casos(QStringView clave) const {
        QList<E> r;
        cadaTexto(clave, [&r](const JsonCrudo::Valor& v) {
            if (const auto e = JsonCrudo::caso<E>(v))
                r.append(*e);
        });
        return r;
    }
    QJsonValue requerido(QStringView clave) const;
    std::optional<QJsonValue> opcional(QStringView clave) const;

    // A required array whose objects are read straight from their bytes by `deObjeto(objeto)`; any other
    // element is read by `leer(elemento, rutaDelElemento)` as LectorJson does.
    template <typename FO, typename F>
    auto listaDeObjetos(QStringView clave, FO deObjeto, F leer) const
        -> QList<decltype(deObjeto(JsonCrudo::Valor{}))> {
        QList<decltype(deObjeto(JsonCrudo::Valor{}))> r;
        JsonCrudo::Elementos elementos(tipado(clave, JsonCrudo::Tipo::arreglo));
        JsonCrudo::Valor e;
        while (elementos.siguiente(e)) {
            if (e.tipo == JsonCrudo::Tipo::objeto)
                r.append(deObjeto(e));
            else
                r.append(leer(JsonCrudo::aQt(e), LectorJson::elemento(ruta(clave), r.size())));
        }
        return r;
    }

    // A required array, each element read by `leer(elemento, rutaDelElemento)` as LectorJson does.
    template <typename F>
    auto lista(QStringView clave, F leer) const -> QList<decltype(leer(QJsonValue{}, QString{}))> {
        const JsonCrudo::Valor& v = tipado(clave, JsonCrudo::Tipo::arreglo);
        if (vacio(v))
            return {};
        return LectorJson::listaDe(
            JsonCrudo::aQt(v).toArray(), [&] { return ruta(clave); }, leer);
    }

private:
    const JsonCrudo::Miembro* buscar(QStringView clave) const;
    const JsonCrudo::Valor& presente(QStringView clave) const;
    const JsonCrudo::Valor* presenteOpcional(QStringView clave) const;
    const JsonCrudo::Valor& tipado(QStringView clave, JsonCrudo::Tipo tipo) const;
    const JsonCrudo::Valor* tipadoOpcional(QStringView clave, JsonCrudo::Tipo tipo) const;
    static bool vacio(const JsonCrudo::Valor& arreglo);
    // Each element of a required array of texts, with the checks and paths of `textos`.
    template <typename F> void cadaTexto(QStringView clave, F f) const {
        JsonCrudo::Elementos elementos(tipado(clave, JsonCrudo::Tipo::arreglo));
        JsonCrudo::Valor elemento;
        for (qsizetype i = 0; elementos.siguiente(elemento); ++i) {
            if (elemento.tipo != JsonCrudo::Tipo::texto)
                LectorJson::fallar(LectorJson::elemento(ruta(clave), i),
                                   LectorJson::esperado(QJsonValue::String));
            f(elemento);
        }
    }

    std::span<const JsonCrudo::Miembro> miembros_;
    QString ruta_;
    // Converters read the keys mostly in the order the backend sends them: the search starts after the last
    // key found.
    mutable std::size_t siguiente_ = 0;
};

// The rows of one piece of a table read ("[row,row,…]"), checked and indexed in one pass.
class FilasCrudas {
public:
    // False when the bytes are no plain JSON array; they must then be read by QJsonDocument, which decides
    // whether they are JSON at all.
    bool leer(QByteArrayView arreglo);

    qsizetype size() const noexcept { return qsizetype(filas_.size()); }
    // Throws ErrorDecodificacion, as LectorJson does, when the row is not an object.
    LectorCrudo fila(qsizetype i, QString ruta) const;

private:
    struct Fila {
        JsonCrudo::Valor valor;
        std::size_t primero = 0;
        std::size_t cuantos = 0;
    };
    std::vector<Fila> filas_;
    std::vector<JsonCrudo::Miembro> miembros_;
};
