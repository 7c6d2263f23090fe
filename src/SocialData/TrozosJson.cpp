#include "TrozosJson.h"

namespace {

bool blanco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when the bytes hold something other than JSON whitespace: an empty piece would hide a stray comma.
bool conContenido(const char* d, qsizetype desde, qsizetype hasta) {
    for (qsizetype i = desde; i < hasta; ++i)
        if (!blanco(d[i]))
            return true;
    return false;
}

} // namespace

QList<TrozosJson::Trozo> TrozosJson::partir(const QByteArray& cuerpo, qsizetype tamano) {
    const QList<Trozo> entero{Trozo{cuerpo, 0}};
    const char* d = cuerpo.constData();
    qsizetype abre = 0;
    while (abre < cuerpo.size() && blanco(d[abre]))
        ++abre;
    qsizetype cierra = cuerpo.size();
    while (cierra > abre && blanco(d[cierra - 1]))
        --cierra;
    --cierra;
    if (cierra <= abre || d[abre] != '[' || d[cierra] != ']')
        return entero;

    QList<Trozo> r;
    qsizetype inicio = abre + 1; // the first byte of the piece being gathered
    qsizetype filas = 0;         // rows in the pieces already cut
    qsizetype filasAqui = 0;     // rows of the piece being gathered, ended by a comma
    int profundidad = 0;
    bool enTexto = false;
    const auto cortar = [&](qsizetype hasta) {
        if (!conContenido(d, inicio, hasta))
            return false;
        QByteArray json;
        json.reserve(hasta - inicio + 2);
        json.append('[').append(d + inicio, hasta - inicio).append(']');
        r.append(Trozo{std::move(json), filas});
        return true;
    };
    for (qsizetype i = abre + 1; i < cierra; ++i) {
        const char c = d[i];
        if (enTexto) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                enTexto = false;
            continue;
        }
        switch (c) {
        case '"':
            enTexto = true;
            break;
        case '[':
        case '{':
            ++profundidad;
            break;
        case ']':
        case '}':
            if (--profundidad < 0)
                return entero;
            break;
        case ',':
            if (profundidad == 0) {
                ++filasAqui;
                if (i - inicio >= tamano) {
                    if (!cortar(i))
                        return entero;
                    filas += filasAqui;
                    filasAqui = 0;
                    inicio = i + 1;
                }
            }
            break;
        default:
            break;
        }
    }
    if (enTexto || profundidad != 0 || r.isEmpty())
        return entero;
    if (!cortar(cierra))
        return entero;
    return r;
}
