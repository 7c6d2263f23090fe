/*
 * Reads members out of one JSON object and throws ErrorDecodificacion, with the path of the
 * failing value, when a check fails. The constructor stores the object and its path, and the reads
 * leave both unchanged, so keys may be read in any order and repeatedly. A required read starts in
 * requerido and an optional one in opcional; tipado and tipadoOpcional add the type check, and the
 * typed getters convert what passes.
 */
#include "SocialCore/LectorJson.h"

#include "SocialCore/Fecha.h"

LectorJson::LectorJson(const QJsonValue& valor, QString ruta) : ruta_(std::move(ruta)) {
    if (!valor.isObject())
        fallar(ruta_, esperado(QJsonValue::Object));
    // Reached only for an object: toObject() turns any other value into an empty object, which
    // would later show up as missing keys.
    objeto_ = valor.toObject();
}

QString LectorJson::hijo(const QString& base, QStringView clave) {
    // The top has no name, so no dot is put first: "" with "id" gives "id", while "autor" with
    // "id" gives "autor.id".
    if (base.isEmpty())
        return clave.toString();
    return base + u'.' + clave.toString();
}

QString LectorJson::ruta(QStringView clave) const {
    return hijo(ruta_, clave);
}

bool LectorJson::contiene(QStringView clave) const {
    return objeto_.contains(clave);
}

void LectorJson::fallar(const QString& ruta, const QString& motivo) {
    throw ErrorDecodificacion(ruta, motivo);
}

QString LectorJson::esperado(QJsonValue::Type tipo) {
    switch (tipo) {
    case QJsonValue::String:
        return QStringLiteral("se esperaba texto");
    case QJsonValue::Bool:
        return QStringLiteral("se esperaba verdadero o falso");
    case QJsonValue::Double:
        return QStringLiteral("se esperaba un número");
    case QJsonValue::Array:
        return QStringLiteral("se esperaba una lista");
    case QJsonValue::Object:
        return QStringLiteral("se esperaba un objeto");
    default:
        return QStringLiteral("tipo inesperado");
    }
}

QString LectorJson::elemento(const QString& base, qsizetype indice) {
    return base + u'[' + QString::number(indice) + u']';
}

QJsonValue LectorJson::requerido(QStringView clave) const {
    const auto it = objeto_.constFind(clave);
    if (it == objeto_.constEnd())
        fallar(ruta(clave), QStringLiteral("falta el valor"));
    // Without this check a null would be reported by tipado as a wrong type, and direct callers
    // would receive it as a value.
    if (it->isNull())
        fallar(ruta(clave), QStringLiteral("el valor es nulo"));
    return *it;
}

std::optional<QJsonValue> LectorJson::opcional(QStringView clave) const {
    const auto it = objeto_.constFind(clave);
    // The end test must come first, since the end iterator may not be dereferenced.
    if (it == objeto_.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

QJsonValue LectorJson::tipado(QStringView clave, QJsonValue::Type tipo) const {
    QJsonValue v = requerido(clave);
    if (v.type() != tipo)
        fallar(ruta(clave), esperado(tipo));
    return v;
}

std::optional<QJsonValue> LectorJson::tipadoOpcional(QStringView clave, QJsonValue::Type tipo) const {
    auto v = opcional(clave);
    // An absent or null key passes through as none; a present value of another type throws rather
    // than counting as absent.
    if (v && v->type() != tipo)
        fallar(ruta(clave), esperado(tipo));
    return v;
}

QString LectorJson::texto(QStringView clave) const {
    return tipado(clave, QJsonValue::String).toString();
}

std::optional<QString> LectorJson::textoOpcional(QStringView clave) const {
    if (auto v = tipadoOpcional(clave, QJsonValue::String))
        return v->toString();
    return std::nullopt;
}

bool LectorJson::booleano(QStringView clave) const {
    return tipado(clave, QJsonValue::Bool).toBool();
}

std::optional<bool> LectorJson::booleanoOpcional(QStringView clave) const {
    if (auto v = tipadoOpcional(clave, QJsonValue::Bool))
        return v->toBool();
    return std::nullopt;
}

double LectorJson::numero(QStringView clave) const {
    return tipado(clave, QJsonValue::Double).toDouble();
}

std::optional<double> LectorJson::numeroOpcional(QStringView clave) const {
    if (auto v = tipadoOpcional(clave, QJsonValue::Double))
        return v->toDouble();
    return std::nullopt;
}

std::optional<qint64> LectorJson::enteroDe(const QJsonValue& valor) {
    if (!valor.isDouble())
        return std::nullopt;
    // toInteger() falls back to its argument for anything that is not a whole qint64; two different fallbacks
    // tell a real value from the fallback.
    const qint64 a = valor.toInteger(0);
    const qint64 b = valor.toInteger(1);
    // 2.5 yields 0 and 1, so it is rejected; a real 0 yields 0 twice and is kept.
    if (a != b)
        return std::nullopt;
    return a;
}

qint64 LectorJson::entero(QStringView clave) const {
    const auto v = enteroDe(tipado(clave, QJsonValue::Double));
    // The type is already known to be a number, so none here means a fraction or a value outside
    // qint64.
    if (!v)
        fallar(ruta(clave), QStringLiteral("se esperaba un número entero"));
    return *v;
}

std::optional<qint64> LectorJson::enteroOpcional(QStringView clave) const {
    const auto v = tipadoOpcional(clave, QJsonValue::Double);
    if (!v)
        return std::nullopt;
    const auto e = enteroDe(*v);
    // None from enteroDe is an error here, unlike the absent key above: null gives none, 2.5
    // throws.
    if (!e)
        fallar(ruta(clave), QStringLiteral("se esperaba un número entero"));
    return e;
}

QStringList LectorJson::textosDe(const QJsonValue& valor, const QString& ruta) {
    if (!valor.isArray())
        fallar(ruta, esperado(QJsonValue::Array));
    const QJsonArray a = valor.toArray();
    QStringList r;
    r.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonValue e = a.at(i);
        // One wrong element rejects the whole list: ["a", 3] under "ideas" fails at "ideas[1]".
        // toString() alone would turn the 3 into an empty text.
        if (!e.isString())
            fallar(elemento(ruta, i), esperado(QJsonValue::String));
        r.append(e.toString());
    }
    return r;
}

QStringList LectorJson::textos(QStringView clave) const {
    // requerido rejects absent and null; textosDe then checks for an array.
    return textosDe(requerido(clave), ruta(clave));
}

std::optional<QDateTime> LectorJson::fechaOpcional(QStringView clave) const {
    // A value that is not text throws in textoOpcional, before any date is read.
    return Fecha::leer(textoOpcional(clave));
}

QJsonArray LectorJson::arreglo(QStringView clave) const {
    return tipado(clave, QJsonValue::Array).toArray();
}

QJsonObject LectorJson::objetoHijo(QStringView clave) const {
    return tipado(clave, QJsonValue::Object).toObject();
}
