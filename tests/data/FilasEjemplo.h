/*
 * Gives the row tests sample rows as JSON objects, and ways to spoil them one column at a time.
 * The row functions parse their literal anew on each call, so a test may change what it gets
 * without touching another's. con derives a variant with one key replaced or taken out, and
 * ausente and nulo are the values that tell those two apart. filaPubConListas ends in bytes
 * instead, for list text that a QJsonObject could not hold as written.
 */
#pragma once

// Rows as the backend sends them, for the row tests. Kept apart from the test class: moc does not read raw
// string literals.

#include <QJsonDocument>
#include <QJsonObject>

// Text that does not parse gives an empty object and no error here, so a slip in a literal shows
// up later as missing columns.
inline QJsonObject json(const char* texto) {
    return QJsonDocument::fromJson(texto).object();
}

inline QJsonObject filaPub() {
    // The ids have upper-case digits to show the lower-casing on reading, and the second slide is
    // empty to show a missing text.
    return json(R"({
        "id": "6F1C2A3B-0000-4000-8000-00000000000A", "proyecto_id": "AB000000-0000-4000-8000-000000000001",
        "titulo": "Lanzamiento", "estado": "publicado", "formato": "reel", "redes": ["instagram", "x"],
        "fecha_salida": "2024-03-10T12:00:00.5+00:00", "responsable_id": "CD000000-0000-4000-8000-000000000002",
        "revisor_id": null, "entrega": "2024-03-08", "pilar": "Marca", "pedido": "", "texto": "Hola",
        "primeras_lineas": ["a", "b"], "hashtags": "#x", "laminas": [{"texto": "uno"}, {}],
        "enlace_diseno": "", "enlaces": [{"titulo": "t", "url": "https://e.com"}], "archivos": [],
        "pendientes": [{"texto": "p", "hecho": true}], "enlace_publicado": "", "revision_claude": null,
        "orden": 2.5, "autor_id": "EF000000-0000-4000-8000-000000000003", "creada": "2024-01-01T00:00:00Z"})");
}

// `o` is a copy, so the caller's row stays whole and calls can be nested.
inline QJsonObject con(QJsonObject o, const QString& clave, const QJsonValue& valor) {
    if (valor.isUndefined())
        o.remove(clave);
    else
        o.insert(clave, valor);
    return o;
}

// The bytes of a card row whose slides, links, files and to-dos are all `lista` as written (absent when
// null).
inline QByteArray filaPubConListas(const QByteArray& lista) {
    QJsonObject o = filaPub();
    for (const char* c : {"laminas", "enlaces", "archivos", "pendientes"})
        o.remove(QLatin1String(c));
    QByteArray r = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // Takes off the closing brace so that the lists can be appended as raw text; with `[]` the row
    // ends in ,"laminas":[], and so on, and the brace comes back at the end.
    r.chop(1);
    if (!lista.isNull())
        for (const char* c : {"laminas", "enlaces", "archivos", "pendientes"})
            r += ",\"" + QByteArray(c) + "\":" + lista;
    return r + "}";
}

inline const QJsonValue ausente = QJsonValue(QJsonValue::Undefined);
inline const QJsonValue nulo = QJsonValue(QJsonValue::Null);

inline QJsonObject comentarioBase() {
    return json(R"({"id":"C1","publicacion_id":"P1","autor_id":"A1","texto":"x",
                                          "tipo":"cambio","resuelto":false,"creado":"2024-01-01T00:00:00Z"})");
}

inline QJsonObject seccionBase() {
    return json(R"({"id":"S1","proyecto_id":"P1","titulo":"t","contenido":"c","orden":1,
                                             "editada_por":"U1"})");
}

inline QJsonObject auditoriaBase() {
    return json(R"({"id":"A1","proyecto_id":"P1","titulo":"t","datos":"d",
                                               "estado":"lista","desde":"2024-01-01"})");
}

inline QJsonObject mensajeBase() {
    return json(R"({"id":"M1","proyecto_id":"P1","texto":"t","ideas":[]})");
}
