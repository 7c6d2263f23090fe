/*
 * Turns a checked plan into one SQL statement with bound parameters, or into an error when a name
 * is not in the catalogue. There is one call operator per kind of plan, and construir() picks it
 * with std::visit. Those on tables start with empezar(), which gathers the filters and returned
 * columns into members that the rest of the statement uses. Values travel as parameters, while
 * names are looked up first and then quoted into the text. Apart from plain reads, a statement
 * yields a single row with the JSON text, the number of rows and the total, each null where it
 * does not apply.
 */
#include "rest/Constructor.h"

#include <algorithm>
#include <map>
#include <optional>

namespace gateway::rest {

namespace {

// Doubles inner quotes, so that a name cannot end its own quoting: a"b becomes "a""b". Names need
// this because Postgres accepts parameters for values only.
std::string citar(std::string_view nombre) {
    std::string s = "\"";
    for (char c : nombre) {
        s += c;
        if (c == '"') {
            s += '"';
        }
    }
    return s + "\"";
}

// Naming the schema makes the statement independent of the connection's search_path. Procedures
// use it too.
std::string tablaCitada(std::string_view nombre) {
    return "\"public\"." + citar(nombre);
}

ErrorRest sinTabla(std::string_view nombre) {
    return ErrorRest{ErrorBd::estadoHttp(sqlstate::sinRelacion, false),
                     std::string(sqlstate::sinRelacion),
                     "relation \"public." + std::string(nombre) + "\" does not exist",
                     {},
                     {}};
}

ErrorRest sinColumna(std::string_view tabla, std::string_view columna) {
    return ErrorRest{ErrorBd::estadoHttp(sqlstate::sinColumna, false),
                     std::string(sqlstate::sinColumna),
                     "column " + std::string(tabla) + "." + std::string(columna) + " does not exist",
                     {},
                     {}};
}

// A Postgres array literal of text elements, every element quoted.
std::string arreglo(const std::vector<std::string>& valores) {
    // Quoting every element keeps commas and braces literal, and keeps the word NULL a text
    // instead of a null. The values a,b and c"d give {"a,b","c\"d"}; no values give {}.
    std::string s = "{";
    for (std::size_t i = 0; i < valores.size(); ++i) {
        if (i) {
            s += ',';
        }
        s += '"';
        for (char c : valores[i]) {
            if (c == '"' || c == '\\') {
                s += '\\';
            }
            s += c;
        }
        s += '"';
    }
    return s + "}";
}

// Types whose text output is the JSON string's content as it is.
bool esTexto(std::string_view tipo) {
    // Must come before the cut at the parenthesis: character varying(20)[] would otherwise be cut
    // to character varying and pass as text.
    if (tipo.ends_with("[]")) {
        return false;
    }
    const auto base = tipo.substr(0, tipo.find('('));
    return base == "text" || base == "character varying" || base == "character" || base == "name" ||
           base == "uuid";
}

class Constructor {
public:
    explicit Constructor(const Catalogo& c) : catalogo(c) {}

    std::variant<Sentencia, ErrorRest> operator()(const Lectura& plan) {
        const auto* err = empezar(plan.filas, nullptr);
        if (err) {
            return *err;
        }
        std::string orden;
        for (const auto& o : plan.orden) {
            if (!relacion->columna(o.columna)) {
                return sinColumna(plan.filas.tabla, o.columna);
            }
            orden += (orden.empty() ? " order by _t." : ", _t.") + citar(o.columna) +
                     (o.descendente ? " desc" : " asc");
            if (o.nulosPrimero) {
                orden += *o.nulosPrimero ? " nulls first" : " nulls last";
            }
        }
        // Limit and offset are bound after the filters, so they take the next numbers: with one
        // filter and both of them, the filter is $1, the limit $2 and the offset $3.
        std::string limites;
        if (plan.limite) {
            limites += " limit " + parametro(std::to_string(*plan.limite)) + "::bigint";
        }
        if (plan.filas.desplazamiento) {
            limites += " offset " + parametro(std::to_string(*plan.filas.desplazamiento)) + "::bigint";
        }
        // Kept apart from order and limits because the count below repeats it. Both uses refer to
        // the same parameter numbers, so nothing is bound twice.
        const std::string desde = " from " + tablaCitada(plan.filas.tabla) + " as _t" + donde;
        if (!plan.contar) {
            return filasPropias(plan.filas, desde + orden + limites);
        }
        // The first count is the rows of this page; the subselect counts all rows that match the
        // filters, without limit or offset.
        return Sentencia{"with _resultado as (select " + devueltas + desde + orden + limites + ") select " +
                             cuerpoJson(plan.filas.unObjeto) + ", count(*), (select count(*)" + desde +
                             ") from _resultado",
                         std::move(parametros)};
    }

    std::variant<Sentencia, ErrorRest> operator()(const Insercion& plan) {
        const auto* err = empezar(plan.filas, &plan.cuerpo);
        if (err) {
            return *err;
        }
        std::string lista;
        for (const auto& nombre : plan.columnasCuerpo) {
            if (!relacion->columna(nombre)) {
                return sinColumna(plan.filas.tabla, nombre);
            }
            lista += (lista.empty() ? "" : ", ") + citar(nombre);
        }
        const std::string& tabla = plan.filas.tabla;
        // Without columns every column takes its default (an empty select list inserts defaults).
        std::string sql = "insert into " + tablaCitada(tabla) + " as _t" +
                          (lista.empty() ? "" : " (" + lista + ")") + " select " + lista +
                          " from json_populate_recordset(null::" + tablaCitada(tabla) + ", $1::json)";
        if (plan.resolucion == Resolucion::Ninguna) {
            return escritura(plan.filas, plan.devolverFilas, sql);
        }
        // on_conflict takes precedence over the primary key from the catalogue. A view has no key
        // there, so it needs the parameter.
        const auto& destino = plan.enConflicto.empty() ? relacion->clavePrimaria : plan.enConflicto;
        if (destino.empty()) {
            return ErrorRest{http::status::bad_request,
                             "PGRST120",
                             "An upsert needs a primary key or on_conflict columns",
                             {},
                             {}};
        }
        std::string conflicto;
        for (const auto& nombre : destino) {
            if (!relacion->columna(nombre)) {
                return sinColumna(tabla, nombre);
            }
            conflicto += (conflicto.empty() ? "" : ", ") + citar(nombre);
        }
        sql += " on conflict (" + conflicto + ")";
        // Merge: only the columns the body carries change; the others keep their stored values.
        std::string asignaciones;
        for (const auto& nombre : plan.columnasCuerpo) {
            asignaciones +=
                (asignaciones.empty() ? "" : ", ") + citar(nombre) + " = excluded." + citar(nombre);
        }
        // "do update set" needs at least one assignment, so a merge without columns falls back to
        // doing nothing. Rows skipped this way do not appear among the returned rows.
        if (plan.resolucion == Resolucion::Ignorar || asignaciones.empty()) {
            sql += " do nothing";
        } else {
            sql += " do update set " + asignaciones;
        }
        return escritura(plan.filas, plan.devolverFilas, sql);
    }

    std::variant<Sentencia, ErrorRest> operator()(const Actualizacion& plan) {
        const auto* err = empezar(plan.filas, &plan.cuerpo);
        if (err) {
            return *err;
        }
        // SET cannot be empty, so an update without columns becomes a select that reports no rows
        // changed. It comes after empezar(), so an unknown table or filter column is still an
        // error.
        if (plan.columnasCuerpo.empty()) {
            return Sentencia{"select '[]'::text, 0::bigint, null::bigint", {}};
        }
        const std::string& tabla = plan.filas.tabla;
        std::string asignaciones;
        for (const auto& nombre : plan.columnasCuerpo) {
            if (!relacion->columna(nombre)) {
                return sinColumna(tabla, nombre);
            }
            // _c is the single row made from the body, already in the table's column types, so
            // each column is copied from the column of the same name.
            asignaciones += (asignaciones.empty() ? "" : ", ") + citar(nombre) + " = _c." + citar(nombre);
        }
        return escritura(plan.filas, plan.devolverFilas,
                         "update " + tablaCitada(tabla) + " as _t set " + asignaciones +
                             " from json_populate_record(null::" + tablaCitada(tabla) + ", $1::json) as _c" +
                             donde);
    }

    std::variant<Sentencia, ErrorRest> operator()(const Borrado& plan) {
        const auto* err = empezar(plan.filas, nullptr);
        if (err) {
            return *err;
        }
        return escritura(plan.filas, plan.devolverFilas,
                         "delete from " + tablaCitada(plan.filas.tabla) + " as _t" + donde);
    }

    // Calls do not use empezar(): there is no relation or filter here, and the function is found
    // by its name together with its argument names.
    std::variant<Sentencia, ErrorRest> operator()(const Llamada& plan) {
        const Funcion* f = catalogo.funcion(plan.funcion, plan.argumentos);
        if (!f) {
            std::string args;
            for (const auto& a : plan.argumentos) {
                args += (args.empty() ? "" : ", ") + a;
            }
            return ErrorRest{http::status::not_found,
                             std::string(codigo::sinFuncion),
                             "Could not find the function public." + plan.funcion + "(" + args +
                                 ") in the schema cache",
                             {},
                             {}};
        }
        std::string definicion, llamada;
        for (const auto& a : f->argumentos) {
            // Arguments the caller left out are not mentioned at all, so that Postgres applies
            // their defaults; passing null would override them.
            if (std::find(plan.argumentos.begin(), plan.argumentos.end(), a.nombre) ==
                plan.argumentos.end()) {
                continue;
            }
            // The body is unpacked with the declared types and passed by name. For arguments a and
            // b of type integer this gives _a("a" integer, "b" integer) and the call "a" =>
            // _a."a", "b" => _a."b".
            definicion += (definicion.empty() ? "" : ", ") + citar(a.nombre) + " " + a.tipo;
            llamada += (llamada.empty() ? "" : ", ") + citar(a.nombre) + " => _a." + citar(a.nombre);
        }
        std::string desde = " from ";
        // Without arguments the body is neither bound nor unpacked, since json_to_record cannot
        // take an empty column list. The lateral join lets the call read the columns of _a.
        if (!definicion.empty()) {
            desde += "json_to_record(" + parametro(plan.cuerpo) + "::json) as _a(" + definicion +
                     ") cross join lateral ";
        }
        desde += tablaCitada(plan.funcion) + "(" + llamada + ") as _resultado";
        if (f->devuelveNada) {
            return Sentencia{"select null::text, count(*), null::bigint" + desde, std::move(parametros)};
        }
        // Only a function that returns a set gives an array. A single result, or a set when one
        // object is asked for, gives the first element, which is null if there were no rows.
        const std::string cuerpo = f->devuelveConjunto && !plan.unObjeto
                                       ? "coalesce(json_agg(_resultado), '[]')::text"
                                       : "(json_agg(_resultado) -> 0)::text";
        return Sentencia{"select " + cuerpo + ", count(*), null::bigint" + desde, std::move(parametros)};
    }

private:
    // The table, the body as $1 for writes (so filters number after it), the filters and the returned
    // columns: what every operation on a table starts with. An error when a name is unknown.
    const ErrorRest* empezar(const Filas& filas, const std::string* cuerpo) {
        // The returned pointer refers to the error member, so callers copy it before this object
        // goes away. Null means success, and then relacion is set for the code that follows.
        relacion = catalogo.relacion(filas.tabla);
        if (!relacion) {
            error = sinTabla(filas.tabla);
            return &*error;
        }
        if (cuerpo) {
            parametro(*cuerpo);
        }
        for (const auto& f : filas.filtros) {
            const Columna* c = relacion->columna(f.columna);
            if (!c) {
                error = sinColumna(filas.tabla, f.columna);
                return &*error;
            }
            donde += donde.empty() ? " where " : " and ";
            donde += condicion(f, *c);
        }
        if (filas.columnas.empty()) {
            devueltas = "_t.*";
        }
        // Every name is checked even when the operation returns no rows, so an unknown column in
        // select fails a write before it runs.
        for (const auto& nombre : filas.columnas) {
            if (!relacion->columna(nombre)) {
                error = sinColumna(filas.tabla, nombre);
                return &*error;
            }
            devueltas += (devueltas.empty() ? "_t." : ", _t.") + citar(nombre);
        }
        return nullptr;
    }

    // Binds a value and returns its placeholder. The number is the position in the list, so the
    // order of the calls decides the numbering, and a placeholder must be used in the statement
    // built from the same list.
    std::string parametro(std::string valor) {
        parametros.emplace_back(std::move(valor));
        return "$" + std::to_string(parametros.size());
    }

    // One filter as an SQL condition, binding at most one parameter. The value is cast to the
    // column's type, so the comparison is made in that type. For id=not.in.(1,2) on an integer
    // column the result is not (_t."id" = any($1::integer[])), with {"1","2"} bound.
    std::string condicion(const Filtro& f, const Columna& c) {
        const std::string col = "_t." + citar(c.nombre);
        std::string expr;
        if (f.operador == "is") {
            // The word stands in the text unquoted because IS takes a keyword, not a parameter;
            // analizarFiltro() admits only the four keywords.
            expr = col + " is " + f.valores.front();
        } else if (f.operador == "in") {
            expr = col + " = any(" + parametro(arreglo(f.valores)) + "::" + c.tipo + "[])";
        } else {
            static const std::map<std::string_view, std::string_view> operadores = {
                {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
            // at() throws on an operator missing from the map, so an operator added to
            // analizarFiltro() has to be added here as well.
            expr = col + " " + std::string(operadores.at(f.operador)) + " " + parametro(f.valores.front()) +
                   "::" + c.tipo;
        }
        return f.negado ? "not (" + expr + ")" : expr;
    }

    static std::string cuerpoJson(bool unObjeto) {
        // json_agg over no rows is null: the object form leaves it null, and the array form turns
        // it into [].
        if (unObjeto) {
            return "(json_agg(_resultado) -> 0)::text";
        }
        return "coalesce(json_agg(_resultado), '[]')::text";
    }

    // The rows as they are, JSON written by the gateway: Postgres's own JSON building is slow on large reads.
    // Text columns come as their text; every other column as Postgres's JSON form of it.
    Sentencia filasPropias(const Filas& filas, const std::string& resto) {
        std::vector<const Columna*> elegidas;
        if (filas.columnas.empty()) {
            for (const auto& c : relacion->columnas) {
                elegidas.push_back(&c);
            }
        } else {
            for (const auto& nombre : filas.columnas) {
                elegidas.push_back(relacion->columna(nombre)); // checked by empezar()
            }
        }
        // The parameters are moved out here, which works because resto already holds all its
        // placeholders; nothing may be bound after this.
        Sentencia s{"select ", std::move(parametros), true, {}};
        for (const Columna* c : elegidas) {
            const bool texto = esTexto(c->tipo);
            // The keys run parallel to the selected columns, and their flag tells text from JSON.
            // With id integer and titulo text, the list is to_json(_t."id")::text, _t."titulo" and
            // the flags are false, true.
            s.sql += (s.claves.empty() ? "" : ", ") +
                     (texto ? "_t." + citar(c->nombre) : "to_json(_t." + citar(c->nombre) + ")::text");
            s.claves.push_back(ClaveJson{c->nombre, texto});
        }
        s.sql += resto;
        return s;
    }

    // Without return=representation there is no RETURNING: RETURNING would also hold the new rows to the
    // read policies, and a caller may write rows it may not read.
    Sentencia escritura(const Filas& filas, bool devolverFilas, const std::string& sql) {
        if (!devolverFilas) {
            // Postgres runs a writing WITH part to the end even though the outer select does not
            // read from it. Without RETURNING there are no rows to count, so the count is null
            // too.
            return Sentencia{"with _resultado as (" + sql + ") select null::text, null::bigint, null::bigint",
                             std::move(parametros)};
        }
        return Sentencia{"with _resultado as (" + sql + " returning " + devueltas + ") select " +
                             cuerpoJson(filas.unObjeto) + ", count(*), null::bigint from _resultado",
                         std::move(parametros)};
    }

    const Catalogo& catalogo;
    const Relacion* relacion = nullptr;
    Parametros parametros;
    // Either empty or a complete clause beginning with " where ", so it can be appended directly
    // after the table alias.
    std::string donde;
    std::string devueltas;
    std::optional<ErrorRest> error;
};

} // namespace

std::variant<Sentencia, ErrorRest> construir(const Plan& plan, const Catalogo& catalogo) {
    // A new Constructor for each plan, because the parameters and clauses pile up in its members
    // and a second use would mix two statements.
    return std::visit(Constructor(catalogo), plan);
}

} // namespace gateway::rest
