#pragma once

#include "SocialCore/Enumeracion.h"
#include "SocialCore/ErrorDecodificacion.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Strict reading of one JSON object: a required key must be present, not null and of its type; an optional
// key may be absent or null but, when present, must be of its type. Every failure throws ErrorDecodificacion
// with the key's path. Rows, model answers and the replies of the backend all read through this one class.
class LectorJson {
public:
    // Throws when `valor` is not an object. `ruta` is the path of `valor` itself ("" at the top).
    explicit LectorJson(const QJsonValue& valor, QString ruta = {});

    const QJsonObject& objeto() const noexcept { return objeto_; }
    const QString& ruta() const noexcept { return ruta_; }
    // The path of one key below this object.
    QString ruta(QStringView clave) const;
    bool contiene(QStringView clave) const;

    QString texto(QStringView clave) const;
    std::optional<QString> textoOpcional(QStringView clave) const;
    bool booleano(QStringView clave) const;
    std::optional<bool> booleanoOpcional(QStringView clave) const;
    double numero(QStringView clave) const;
    std::optional<double> numeroOpcional(QStringView clave) const;
    // A JSON number that is a whole number within the 64-bit range.
    qint64 entero(QStringView clave) const;
    std::optional<qint64> enteroOpcional(QStringView clave) const;
    // An array whose every element is a string.
    QStringList textos(QStringView clave) const;
    // An optional text read as a date (Fecha::leer): absent, null, empty or no date give none.
    std::optional<QDateTime> fechaOpcional(QStringView clave) const;
    // A required text as the case of `E` it names exactly; none when it names none.
    template <EnumeracionDeTexto E> std::optional<E> caso(QStringView clave) const {
        return desdeValor<E>(texto(clave));
    }
    // An array of texts as the cases they name, in order; texts that name none are left out.
    template <EnumeracionDeTexto E> QList<E> casos(QStringView clave) const {
        QList<E> r;
        for (const QString& t : textos(clave))
            if (const auto e = desdeValor<E>(t))
                r.append(*e);
        return r;
    }
    QJsonArray arreglo(QStringView clave) const;
    QJsonObject objetoHijo(QStringView clave) const;
    // The value of a required key (present and not null), of any type.
    QJsonValue requerido(QStringView clave) const;
    // The value of an optional key; absent and null both give none.
    std::optional<QJsonValue> opcional(QStringView clave) const;

    // A required array, each element read by `leer(elemento, rutaDelElemento)`.
    template <typename F>
    auto lista(QStringView clave, F leer) const -> QList<decltype(leer(QJsonValue{}, QString{}))> {
        return listaDe(
            arreglo(clave), [&] { return ruta(clave); }, leer);
    }

    // Each element of `a` read by `leer(elemento, rutaDelElemento)`; `ruta()` gives the path of `a`.
    template <typename R, typename F>
    static auto listaDe(const QJsonArray& a, R ruta, F leer)
        -> QList<decltype(leer(QJsonValue{}, QString{}))> {
        QList<decltype(leer(QJsonValue{}, QString{}))> r;
        r.reserve(a.size());
        // Paths are only for errors: an element is read without one, and a failing element is read again
        // with its own so that the error names it. Reading an element has no effect other than its result.
        for (qsizetype i = 0; i < a.size(); ++i) {
            try {
                r.append(leer(a.at(i), QString()));
            } catch (const ErrorDecodificacion&) {
                r.append(leer(a.at(i), elemento(ruta(), i)));
                throw;
            }
        }
        return r;
    }

    // "base.clave": the path of a key below the object at `base` ("" at the top).
    static QString hijo(const QString& base, QStringView clave);
    // "base[i]": the path of an array element.
    static QString elemento(const QString& base, qsizetype indice);
    // Reads a JSON value as an array of strings, or throws with `ruta`.
    static QStringList textosDe(const QJsonValue& valor, const QString& ruta);
    // A whole number in the 64-bit range, or none (2.5, "3", 1e300 and null are none).
    static std::optional<qint64> enteroDe(const QJsonValue& valor);
    [[noreturn]] static void fallar(const QString& ruta, const QString& motivo);
    // "se esperaba texto", "se esperaba un número"… for the JSON type a key lacks.
    static QString esperado(QJsonValue::Type tipo);

private:
    QJsonValue tipado(QStringView clave, QJsonValue::Type tipo) const;
    std::optional<QJsonValue> tipadoOpcional(QStringView clave, QJsonValue::Type tipo) const;

    QJsonObject objeto_;
    QString ruta_;
};
