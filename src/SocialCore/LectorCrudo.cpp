/*
 * Reads JSON rows straight from their bytes. FilasCrudas::leer runs Escaner once over an array of
 * rows, checking the syntax and noting where the keys and values of each row lie. `fila` then
 * hands one row's share to a LectorCrudo, which finds keys, checks types and decodes a value when
 * asked for it. The JsonCrudo functions walk nested values again without looking at the scanner's
 * verdict, so they need values from a successful scan. A Valor points into the source bytes, which
 * must stay alive and unchanged while it is in use.
 */
#include "SocialCore/LectorCrudo.h"

#include "SocialCore/Fecha.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

using JsonCrudo::Miembro;
using JsonCrudo::Tipo;
using JsonCrudo::Valor;

namespace {

// Deeper values are left to QJsonDocument, which has its own limit.
constexpr int profundidadMaxima = 256;

bool hexadecimal(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that `hexadecimal` accepts. Setting bit 0x20 turns a capital into its small
// letter: 'B' (0x42) becomes 'b' (0x62) and gives 11.
int valorHex(char c) {
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool digito(char c) {
    return c >= '0' && c <= '9';
}

// Judges by spelling, not by value: 1.0 and 1e3 are not whole here and are read as doubles.
bool entero(const Valor& v) {
    for (qsizetype i = 0; i < v.largo; ++i)
        if (v.datos[i] == '.' || v.datos[i] == 'e' || v.datos[i] == 'E')
            return false;
    return true;
}

// A number as Qt keeps it: a whole number in the 64-bit range as such, anything else as a double.
std::optional<qint64> comoEntero(const Valor& v) {
    if (!entero(v))
        return std::nullopt;
    qint64 n = 0;
    const auto [fin, error] = std::from_chars(v.datos, v.datos + v.largo, n);
    // The whole text must be consumed; 9223372036854775808, one past the range, ends in an error
    // and gives none.
    if (error != std::errc() || fin != v.datos + v.largo)
        return std::nullopt;
    return n;
}

std::optional<double> comoDoble(const Valor& v) {
    double d = 0;
    const auto [fin, error] = std::from_chars(v.datos, v.datos + v.largo, d);
    if (error != std::errc() || fin != v.datos + v.largo)
        return std::nullopt;
    return d;
}

double doble(const Valor& v) {
    if (const auto n = comoEntero(v))
        return double(*n);
    // A scanned number has already passed one of these two conversions in `numero`, so the 0 is
    // not reached for it.
    return comoDoble(v).value_or(0);
}

// Checks one value and finds its end; the members of the objects at depth `registrar` go to `miembros`.
class Escaner {
public:
    // With `registrar` at -1 no depth matches and `miembros` is never touched, so it may be null.
    Escaner(const char* p, const char* fin, std::vector<Miembro>* miembros, int registrar)
        : p_(p), fin_(fin), miembros_(miembros), registrar_(registrar) {}

    // Expects to stand on the first byte of the value, so callers pass whitespace first. On
    // success `p_` is just past the value; on failure it may rest anywhere and the scan has to be
    // given up. What follows a value is the caller's to check: in 01 the number ends after the 0,
    // and the 1 then fails where a comma or a closing bracket is due.
    bool valor(Valor& v, int profundidad) {
        if (p_ == fin_)
            return false;
        switch (*p_) {
        case '{':
            return objeto(v, profundidad);
        case '[':
            return arreglo(v, profundidad);
        case '"':
            return texto(v);
        case 't':
            return literal(v, "true", Tipo::verdadero);
        case 'f':
            return literal(v, "false", Tipo::falso);
        case 'n':
            return literal(v, "null", Tipo::nulo);
        default:
            return numero(v);
        }
    }

    void blancos() {
        while (p_ != fin_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }
    // The next byte after whitespace is `c`, which is passed.
    bool tras(char c) {
        blancos();
        if (p_ == fin_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }
    bool ante(char c) {
        blancos();
        return p_ != fin_ && *p_ == c;
    }
    bool alFinal() {
        blancos();
        return p_ == fin_;
    }
    const char* posicion() const { return p_; }

private:
    bool literal(Valor& v, const char* palabra, Tipo tipo) {
        const auto n = qsizetype(std::strlen(palabra));
        if (fin_ - p_ < n || std::memcmp(p_, palabra, size_t(n)) != 0)
            return false;
        v = Valor{p_, n, tipo};
        p_ += n;
        return true;
    }

    bool numero(Valor& v) {
        const char* inicio = p_;
        if (p_ != fin_ && *p_ == '-')
            ++p_;
        if (p_ == fin_)
            return false;
        if (*p_ == '0') {
            ++p_;
        } else if (digito(*p_)) {
            while (p_ != fin_ && digito(*p_))
                ++p_;
        } else {
            return false;
        }
        if (p_ != fin_ && *p_ == '.') {
            ++p_;
            if (p_ == fin_ || !digito(*p_))
                return false;
            while (p_ != fin_ && digito(*p_))
                ++p_;
        }
        if (p_ != fin_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != fin_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == fin_ || !digito(*p_))
                return false;
            while (p_ != fin_ && digito(*p_))
                ++p_;
        }
        v = Valor{inicio, p_ - inicio, Tipo::numero};
        // A whole number beyond 64 bits, or a number beyond a double's range either way, is for
        // QJsonDocument to judge.
        return entero(v) ? comoEntero(v).has_value() : comoDoble(v).has_value();
    }

    // A well-formed UTF-8 character that is no surrogate and no beyond U+10FFFF.
    bool caracter() {
        const auto b = [&](qsizetype i) { return static_cast<unsigned char>(p_[i]); };
        const auto cola = [&](qsizetype i) { return (b(i) & 0xC0) == 0x80; };
        const qsizetype resto = fin_ - p_;
        const unsigned char c = b(0);
        qsizetype n = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
        } else {
            return false;
        }
        // Has to come before the tail bytes are read, which could otherwise lie past the end.
        if (resto < n)
            return false;
        for (qsizetype i = 1; i < n; ++i)
            if (!cola(i))
                return false;
        // The second byte settles what the lead byte cannot: below 0xA0 after 0xE0 and below 0x90
        // after 0xF0 are overlong forms, above 0x9F after 0xED lie the surrogates, and above 0x8F
        // after 0xF4 the values past U+10FFFF.
        if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F) || (c == 0xF0 && b(1) < 0x90) ||
            (c == 0xF4 && b(1) > 0x8F))
            return false;
        p_ += n;
        return true;
    }

    // Notes the text without its quotes and still undecoded, whereas arrays and objects keep their
    // brackets; the readers that step over the first byte of a container count on that. The two
    // flags let `JsonCrudo::texto` pick the cheapest decoding.
    bool texto(Valor& v) {
        ++p_;
        const char* inicio = p_;
        bool escapes = false;
        bool ascii = true;
        for (;;) {
            p_ = JsonCrudo::finDeLlano<true>(p_, fin_);
            if (p_ == fin_)
                return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"')
                break;
            if (c == '\\') {
                escapes = true;
                if (fin_ - p_ < 2)
                    return false;
                switch (p_[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    p_ += 2;
                    break;
                case 'u':
                    if (fin_ - p_ < 6 || !hexadecimal(p_[2]) || !hexadecimal(p_[3]) || !hexadecimal(p_[4]) ||
                        !hexadecimal(p_[5]))
                        return false;
                    p_ += 6;
                    break;
                default:
                    return false;
                }
            } else if (c < 0x20) {
                return false;
            } else {
                ascii = false;
                if (!caracter())
                    return false;
            }
        }
        v = Valor{inicio, p_ - inicio, Tipo::texto, escapes, ascii};
        ++p_;
        return true;
    }

    bool arreglo(Valor& v, int profundidad) {
        // Arrays and objects recurse through `valor`, so this bound also limits the stack that
        // nested input can use.
        if (profundidad >= profundidadMaxima)
            return false;
        const char* inicio = p_++;
        if (!ante(']')) {
            do {
                blancos();
                Valor elemento;
                // A comma must be followed by another value: in [1,] `valor` meets the bracket,
                // tries it as a number and fails.
                if (!valor(elemento, profundidad + 1))
                    return false;
            } while (tras(','));
        }
        if (!tras(']'))
            return false;
        v = Valor{inicio, p_ - inicio, Tipo::arreglo};
        return true;
    }

    bool objeto(Valor& v, int profundidad) {
        if (profundidad >= profundidadMaxima)
            return false;
        const char* inicio = p_++;
        // Members of deeper objects stay out of the list, so those of one row lie side by side in
        // it.
        const bool registrar = profundidad == registrar_;
        const std::size_t primero = registrar ? miembros_->size() : 0;
        if (!ante('}')) {
            do {
                Miembro m;
                // Keys with escapes are left to QJsonDocument: the search compares the bytes as they are.
                if (!ante('"') || !texto(m.clave) || m.clave.escapes || !tras(':'))
                    return false;
                blancos();
                if (!valor(m.valor, profundidad + 1))
                    return false;
                if (registrar)
                    miembros_->push_back(m);
            } while (tras(','));
        }
        if (!tras('}'))
            return false;
        if (registrar && !unicas(primero))
            return false;
        v = Valor{inicio, p_ - inicio, Tipo::objeto};
        return true;
    }

    // The keys recorded since `primero` are all different (QJsonDocument keeps the last of repeated keys).
    bool unicas(std::size_t primero) const {
        // Each key sets one of 64 bits, picked from its length and last byte: "id" gives 2 * 7 +
        // 100 = 114, so bit 50. A bit still clear proves the key new. A bit already set may be
        // chance, so only then are the earlier keys compared byte by byte.
        quint64 vistas = 0;
        const auto marca = [](const Valor& k) {
            const unsigned ultimo = k.largo ? static_cast<unsigned char>(k.datos[k.largo - 1]) : 0;
            return quint64(1) << ((unsigned(k.largo) * 7 + ultimo) % 64);
        };
        const std::vector<Miembro>& m = *miembros_;
        for (std::size_t i = primero; i < m.size(); ++i) {
            const quint64 b = marca(m[i].clave);
            if (vistas & b) {
                for (std::size_t j = primero; j < i; ++j)
                    if (m[j].clave.largo == m[i].clave.largo &&
                        std::memcmp(m[j].clave.datos, m[i].clave.datos, size_t(m[i].clave.largo)) == 0)
                        return false;
            }
            vistas |= b;
        }
        return true;
    }

    const char* p_;
    const char* fin_;
    std::vector<Miembro>* miembros_;
    int registrar_;
};

bool mismaClave(const Valor& k, QStringView clave) {
    if (k.largo != clave.size())
        return false;
    for (qsizetype i = 0; i < k.largo; ++i) {
        const char16_t u = clave[i].unicode();
        // A key of other than ASCII is compared in UTF-8.
        if (u >= 0x80)
            return QByteArrayView(k.datos, k.largo) == clave.toUtf8();
        if (static_cast<unsigned char>(k.datos[i]) != u)
            return false;
    }
    return true;
}

// True and false map to one type, so a check against `verdadero` accepts either.
QJsonValue::Type tipoQt(Tipo t) {
    switch (t) {
    case Tipo::nulo:
        return QJsonValue::Null;
    case Tipo::falso:
    case Tipo::verdadero:
        return QJsonValue::Bool;
    case Tipo::numero:
        return QJsonValue::Double;
    case Tipo::texto:
        return QJsonValue::String;
    case Tipo::arreglo:
        return QJsonValue::Array;
    case Tipo::objeto:
        break;
    }
    return QJsonValue::Object;
}

} // namespace

namespace {

// Short texts repeat from row to row (states, formats, networks, kinds of comment): each thread hands out
// again the last ones it made instead of allocating them anew.
QString corto(const Valor& v) {
    constexpr qsizetype maximo = 16;
    // The empty text stays out because length 0 marks an unused slot and the slot number needs a
    // first and a last byte.
    if (v.largo == 0 || v.largo > maximo)
        return QString::fromLatin1(v.datos, v.largo);
    struct Hecho {
        qsizetype largo = 0;
        char bytes[maximo];
        QString texto;
    };
    thread_local std::array<Hecho, 64> hechos;
    const auto primero = static_cast<unsigned char>(v.datos[0]);
    const auto ultimo = static_cast<unsigned char>(v.datos[v.largo - 1]);
    // "reel" gives 4 * 31 + 114 * 7 + 108 = 1030, so slot 6 of 64. Different texts may share a
    // slot; the full comparison below notices, and the newer text replaces the older.
    Hecho& h = hechos[std::size_t(v.largo * 31 + primero * 7 + ultimo) % hechos.size()];
    if (h.largo != v.largo || std::memcmp(h.bytes, v.datos, size_t(v.largo)) != 0) {
        h.texto = QString::fromLatin1(v.datos, v.largo);
        h.largo = v.largo;
        std::memcpy(h.bytes, v.datos, size_t(v.largo));
    }
    return h.texto;
}

} // namespace

// Needs a text that passed the scan, since the bytes of an escape are read here without checking
// that they are there.
QString JsonCrudo::texto(const Valor& v) {
    if (!v.escapes)
        return v.ascii ? corto(v) : QString::fromUtf8(v.datos, v.largo);
    QString r;
    // Decoding never lengthens the text: an escape takes at least two bytes for one UTF-16 unit,
    // and a UTF-8 character has at least as many bytes as units.
    r.reserve(v.largo);
    const char* p = v.datos;
    const char* fin = v.datos + v.largo;
    while (p != fin) {
        // A search by byte is enough, as no byte of a multi-byte UTF-8 character equals a
        // backslash.
        const char* barra = static_cast<const char*>(std::memchr(p, '\\', size_t(fin - p)));
        const char* hasta = barra ? barra : fin;
        if (hasta != p)
            r += QString::fromUtf8(p, hasta - p);
        if (!barra)
            break;
        // The scan let only the standard escapes through.
        switch (barra[1]) {
        case 'b':
            r += u'\b';
            break;
        case 'f':
            r += u'\f';
            break;
        case 'n':
            r += u'\n';
            break;
        case 'r':
            r += u'\r';
            break;
        case 't':
            r += u'\t';
            break;
        case 'u': {
            const int u = (valorHex(barra[2]) << 12) | (valorHex(barra[3]) << 8) | (valorHex(barra[4]) << 4) |
                          valorHex(barra[5]);
            r += QChar(char16_t(u));
            p = barra + 6;
            continue;
        }
        default: // '"', '\\', '/'
            r += QLatin1Char(barra[1]);
            break;
        }
        // Passes the escaped character too, so the second half of an escaped backslash is not
        // taken for the start of another escape.
        p = barra + 2;
    }
    return r;
}

QString JsonCrudo::textoOVacio(const Valor& v) {
    return v.tipo == Tipo::texto ? texto(v) : QString();
}

// Starts behind the opening bracket but keeps the closing one in range, because `siguiente` needs
// it to recognise an empty array.
JsonCrudo::Elementos::Elementos(const Valor& arreglo)
    : p_(arreglo.datos + 1), fin_(arreglo.datos + arreglo.largo) {}

// Before the first element only a closing bracket ends the walk; later on, the lack of a comma
// does. The scanner lives for one call, so the place reached is carried over in `p_`.
bool JsonCrudo::Elementos::siguiente(Valor& elemento) {
    Escaner e(p_, fin_, nullptr, -1);
    if (primero_ ? e.ante(']') : !e.tras(','))
        return false;
    primero_ = false;
    e.blancos();
    e.valor(elemento, 1); // checked by the scan of the row
    p_ = e.posicion();
    return true;
}

// One pass over the object fills `valores[i]` for `claves[i]`, so `valores` must be at least as
// long as `claves`. An absent key leaves its entry as the caller set it. Nested objects may repeat
// a key, as the scan compares keys only at the recorded depth; the last one wins, as in
// QJsonDocument.
void JsonCrudo::buscarMiembros(const Valor& objeto, std::span<const QByteArrayView> claves,
                               std::span<Valor> valores) {
    // Checked by the scan of the row: keys are texts without escapes.
    Escaner e(objeto.datos + 1, objeto.datos + objeto.largo, nullptr, -1);
    if (e.ante('}'))
        return;
    do {
        e.blancos();
        Valor clave;
        Valor valor;
        e.valor(clave, 1);
        e.tras(':');
        e.blancos();
        e.valor(valor, 1);
        for (std::size_t i = 0; i < claves.size(); ++i)
            if (claves[i] == QByteArrayView(clave.datos, clave.largo))
                valores[i] = valor;
    } while (e.tras(','));
}

QJsonValue JsonCrudo::aQt(const Valor& v) {
    switch (v.tipo) {
    case Tipo::nulo:
        return QJsonValue(QJsonValue::Null);
    case Tipo::falso:
        return false;
    case Tipo::verdadero:
        return true;
    case Tipo::numero:
        // Whole numbers go first to stay exact: as a double, 9007199254740993 would become
        // 9007199254740992.
        if (const auto n = comoEntero(v))
            return *n;
        return doble(v);
    case Tipo::texto:
        return texto(v);
    case Tipo::arreglo:
        return QJsonDocument::fromJson(QByteArray::fromRawData(v.datos, v.largo)).array();
    case Tipo::objeto:
        break;
    }
    return QJsonDocument::fromJson(QByteArray::fromRawData(v.datos, v.largo)).object();
}

LectorCrudo::LectorCrudo(const Valor& valor, std::span<const Miembro> miembros, QString ruta)
    : miembros_(miembros), ruta_(std::move(ruta)) {
    if (valor.tipo != Tipo::objeto)
        LectorJson::fallar(ruta_, LectorJson::esperado(QJsonValue::Object));
}

QString LectorCrudo::ruta(QStringView clave) const {
    return LectorJson::hijo(ruta_, clave);
}

// The search starts just after the last hit and wraps round to the front, so keys asked for in the
// order of the row are found at the first comparison. After a hit at index 4 it tries 5 to the
// end, then 0 to 4. A miss leaves the starting point alone. `siguiente_` changes although the
// method is const, so threads must not share a reader.
const Miembro* LectorCrudo::buscar(QStringView clave) const {
    const std::size_t n = miembros_.size();
    const auto en = [&](std::size_t desde, std::size_t hasta) -> const Miembro* {
        for (std::size_t i = desde; i < hasta; ++i)
            if (mismaClave(miembros_[i].clave, clave)) {
                siguiente_ = i + 1;
                return &miembros_[i];
            }
        return nullptr;
    };
    if (const Miembro* m = en(std::min(siguiente_, n), n))
        return m;
    return en(0, std::min(siguiente_, n));
}

bool LectorCrudo::contiene(QStringView clave) const {
    return buscar(clave) != nullptr;
}

QJsonObject LectorCrudo::objeto() const {
    QJsonObject o;
    for (const Miembro& m : miembros_)
        o.insert(JsonCrudo::texto(m.clave), JsonCrudo::aQt(m.valor));
    return o;
}

// Absent and null fail with different messages. The code relies on `fallar` not returning, since
// `m` would be null at the next step.
const Valor& LectorCrudo::presente(QStringView clave) const {
    const Miembro* m = buscar(clave);
    if (!m)
        LectorJson::fallar(ruta(clave), QStringLiteral("falta el valor"));
    if (m->valor.tipo == Tipo::nulo)
        LectorJson::fallar(ruta(clave), QStringLiteral("el valor es nulo"));
    return m->valor;
}

const Valor* LectorCrudo::presenteOpcional(QStringView clave) const {
    const Miembro* m = buscar(clave);
    if (!m || m->valor.tipo == Tipo::nulo)
        return nullptr;
    return &m->valor;
}

const Valor& LectorCrudo::tipado(QStringView clave, Tipo tipo) const {
    const Valor& v = presente(clave);
    if (tipoQt(v.tipo) != tipoQt(tipo))
        LectorJson::fallar(ruta(clave), LectorJson::esperado(tipoQt(tipo)));
    return v;
}

// Optional covers absence and null only: a value of the wrong type still fails.
const Valor* LectorCrudo::tipadoOpcional(QStringView clave, Tipo tipo) const {
    const Valor* v = presenteOpcional(clave);
    if (v && tipoQt(v->tipo) != tipoQt(tipo))
        LectorJson::fallar(ruta(clave), LectorJson::esperado(tipoQt(tipo)));
    return v;
}

// Needs a scanned array. Whitespace is passed first, so "[ ]" is empty too.
bool LectorCrudo::vacio(const Valor& arreglo) {
    Escaner e(arreglo.datos + 1, arreglo.datos + arreglo.largo, nullptr, -1);
    return e.ante(']');
}

QJsonValue LectorCrudo::requerido(QStringView clave) const {
    return JsonCrudo::aQt(presente(clave));
}

std::optional<QJsonValue> LectorCrudo::opcional(QStringView clave) const {
    if (const Valor* v = presenteOpcional(clave))
        return JsonCrudo::aQt(*v);
    return std::nullopt;
}

QString LectorCrudo::texto(QStringView clave) const {
    return JsonCrudo::texto(tipado(clave, Tipo::texto));
}

std::optional<QString> LectorCrudo::textoOpcional(QStringView clave) const {
    if (const Valor* v = tipadoOpcional(clave, Tipo::texto))
        return JsonCrudo::texto(*v);
    return std::nullopt;
}

bool LectorCrudo::booleano(QStringView clave) const {
    // `tipado` lets both booleans through; the comparison tells them apart.
    return tipado(clave, Tipo::verdadero).tipo == Tipo::verdadero;
}

std::optional<bool> LectorCrudo::booleanoOpcional(QStringView clave) const {
    if (const Valor* v = tipadoOpcional(clave, Tipo::verdadero))
        return v->tipo == Tipo::verdadero;
    return std::nullopt;
}

double LectorCrudo::numero(QStringView clave) const {
    return doble(tipado(clave, Tipo::numero));
}

std::optional<double> LectorCrudo::numeroOpcional(QStringView clave) const {
    if (const Valor* v = tipadoOpcional(clave, Tipo::numero))
        return doble(*v);
    return std::nullopt;
}

qint64 LectorCrudo::entero(QStringView clave) const {
    // Goes through `aQt`, not `doble`, so a whole number arrives exact instead of rounded to a
    // double.
    const auto v = LectorJson::enteroDe(JsonCrudo::aQt(tipado(clave, Tipo::numero)));
    if (!v)
        LectorJson::fallar(ruta(clave), QStringLiteral("se esperaba un número entero"));
    return *v;
}

std::optional<qint64> LectorCrudo::enteroOpcional(QStringView clave) const {
    const Valor* v = tipadoOpcional(clave, Tipo::numero);
    if (!v)
        return std::nullopt;
    const auto e = LectorJson::enteroDe(JsonCrudo::aQt(*v));
    if (!e)
        LectorJson::fallar(ruta(clave), QStringLiteral("se esperaba un número entero"));
    return e;
}

QStringList LectorCrudo::textos(QStringView clave) const {
    QStringList r;
    cadaTexto(clave, [&r](const Valor& v) { r.append(JsonCrudo::texto(v)); });
    return r;
}

// A value that is no text fails, while a text that `Fecha::leer` cannot read, such as
// "2024-13-01", gives none like an absent date.
std::optional<QDateTime> LectorCrudo::fechaOpcional(QStringView clave) const {
    const Valor* v = tipadoOpcional(clave, Tipo::texto);
    if (!v)
        return std::nullopt;
    // Dates are ASCII: read from the bytes, not from a string made for the purpose.
    if (!v->escapes && v->ascii)
        return Fecha::leer(QLatin1StringView(v->datos, v->largo));
    return Fecha::leer(JsonCrudo::texto(*v));
}

// Passes the outer array itself and scans each row at depth 1, the depth whose members are
// recorded. After false the lists may hold part of the rows, so they are of use only after true. A
// new call empties both, so readers made earlier by `fila` must be gone by then.
bool FilasCrudas::leer(QByteArrayView arreglo) {
    filas_.clear();
    miembros_.clear();
    Escaner e(arreglo.data(), arreglo.data() + arreglo.size(), &miembros_, 1);
    if (!e.tras('['))
        return false;
    if (!e.ante(']')) {
        do {
            e.blancos();
            Fila f;
            // An index and a count, not a pointer, because `miembros_` may move as it grows. For
            // [{"id":1},{"id":2,"x":3}] the first row gets 0 and 1, the second 1 and 2.
            f.primero = miembros_.size();
            if (!e.valor(f.valor, 1))
                return false;
            f.cuantos = miembros_.size() - f.primero;
            filas_.push_back(f);
        } while (e.tras(','));
    }
    return e.tras(']') && e.alFinal();
}

// `i` must be the index of a row that was read. The reader gets a view into `miembros_`, not a
// copy, so it must not outlive this object.
LectorCrudo FilasCrudas::fila(qsizetype i, QString ruta) const {
    const Fila& f = filas_[std::size_t(i)];
    return LectorCrudo(f.valor, std::span<const Miembro>(miembros_).subspan(f.primero, f.cuantos),
                       std::move(ruta));
}
