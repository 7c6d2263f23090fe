#include "rest/Constructor.h"

#include <algorithm>
#include <map>

namespace gateway::rest {

namespace {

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

std::string tablaCitada(std::string_view nombre) {
    return "\"public\"." + citar(nombre);
}

ErrorRest sinTabla(std::string_view nombre) {
    return ErrorRest{http::status::not_found,
                     "42P01",
                     "relation \"public." + std::string(nombre) + "\" does not exist",
                     {},
                     {}};
}

ErrorRest sinColumna(std::string_view tabla, std::string_view columna) {
    return ErrorRest{http::status::bad_request,
                     "42703",
                     "column " + std::string(tabla) + "." + std::string(columna) + " does not exist",
                     {},
                     {}};
}

// A Postgres array literal of text elements, every element quoted.
std::string arreglo(const std::vector<std::string>& valores) {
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
    if (tipo.ends_with("[]")) {
        return false;
    }
    const auto base = tipo.substr(0, tipo.find('('));
    return base == "text" || base == "character varying" || base == "character" || base == "name" ||
           base == "uuid";
}

class Constructor {
public:
    Constructor(const Plan& p, const Catalogo& c) : plan(p), catalogo(c) {}

    std::variant<Sentencia, ErrorRest> construir() {
        if (plan.operacion == Operacion::Llamar) {
            return llamada();
        }
        relacion = catalogo.relacion(plan.objeto);
        if (!relacion) {
            return sinTabla(plan.objeto);
        }
        // The body is always $1 for writes, so filters number after it.
        if (plan.operacion == Operacion::Insertar || plan.operacion == Operacion::Actualizar) {
            parametro(plan.cuerpo);
        }
        std::string donde;
        for (const auto& f : plan.filtros) {
            const Columna* c = relacion->columna(f.columna);
            if (!c) {
                return sinColumna(plan.objeto, f.columna);
            }
            donde += donde.empty() ? " where " : " and ";
            donde += condicion(f, *c);
        }
        auto seleccion = columnasDevueltas();
        if (auto* err = std::get_if<ErrorRest>(&seleccion)) {
            return *err;
        }
        const std::string& devueltas = std::get<std::string>(seleccion);
        std::string sql;
        switch (plan.operacion) {
        case Operacion::Leer:
            return lectura(devueltas, donde);
        case Operacion::Insertar: {
            auto ins = insercion();
            if (auto* err = std::get_if<ErrorRest>(&ins)) {
                return *err;
            }
            sql = std::get<std::string>(ins);
            break;
        }
        case Operacion::Actualizar: {
            if (plan.columnasCuerpo.empty()) {
                return Sentencia{"select '[]'::text, 0::bigint, null::bigint", {}};
            }
            std::string asignaciones;
            for (const auto& nombre : plan.columnasCuerpo) {
                if (!relacion->columna(nombre)) {
                    return sinColumna(plan.objeto, nombre);
                }
                asignaciones += (asignaciones.empty() ? "" : ", ") + citar(nombre) + " = _c." + citar(nombre);
            }
            sql = "update " + tablaCitada(plan.objeto) + " as _t set " + asignaciones +
                  " from json_populate_record(null::" + tablaCitada(plan.objeto) + ", $1::json) as _c" +
                  donde;
            break;
        }
        case Operacion::Borrar:
            sql = "delete from " + tablaCitada(plan.objeto) + " as _t" + donde;
            break;
        case Operacion::Llamar:
            break;
        }
        return escritura(sql, devueltas);
    }

private:
    std::string parametro(std::string valor) {
        parametros.emplace_back(std::move(valor));
        return "$" + std::to_string(parametros.size());
    }

    std::string condicion(const Filtro& f, const Columna& c) {
        const std::string col = "_t." + citar(c.nombre);
        std::string expr;
        if (f.operador == "is") {
            expr = col + " is " + f.valores.front();
        } else if (f.operador == "in") {
            expr = col + " = any(" + parametro(arreglo(f.valores)) + "::" + c.tipo + "[])";
        } else {
            static const std::map<std::string_view, std::string_view> operadores = {
                {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
            expr = col + " " + std::string(operadores.at(f.operador)) + " " + parametro(f.valores.front()) +
                   "::" + c.tipo;
        }
        return f.negado ? "not (" + expr + ")" : expr;
    }

    std::variant<std::string, ErrorRest> columnasDevueltas() {
        if (plan.columnas.empty()) {
            return std::string("_t.*");
        }
        std::string s;
        for (const auto& nombre : plan.columnas) {
            if (!relacion->columna(nombre)) {
                return sinColumna(plan.objeto, nombre);
            }
            s += (s.empty() ? "_t." : ", _t.") + citar(nombre);
        }
        return s;
    }

    std::string cuerpoJson() const {
        if (plan.unObjeto) {
            return "(json_agg(_resultado) -> 0)::text";
        }
        return "coalesce(json_agg(_resultado), '[]')::text";
    }

    std::variant<Sentencia, ErrorRest> lectura(const std::string& devueltas, const std::string& donde) {
        std::string orden;
        for (const auto& o : plan.orden) {
            if (!relacion->columna(o.columna)) {
                return sinColumna(plan.objeto, o.columna);
            }
            orden += (orden.empty() ? " order by _t." : ", _t.") + citar(o.columna) +
                     (o.descendente ? " desc" : " asc");
            if (o.nulosPrimero) {
                orden += *o.nulosPrimero ? " nulls first" : " nulls last";
            }
        }
        std::string limites;
        if (plan.limite) {
            limites += " limit " + parametro(std::to_string(*plan.limite)) + "::bigint";
        }
        if (plan.desplazamiento) {
            limites += " offset " + parametro(std::to_string(*plan.desplazamiento)) + "::bigint";
        }
        const std::string desde = " from " + tablaCitada(plan.objeto) + " as _t" + donde;
        if (!plan.contar) {
            return filasPropias(desde + orden + limites);
        }
        const std::string total = plan.contar ? "(select count(*)" + desde + ")" : "null::bigint";
        return Sentencia{"with _resultado as (select " + devueltas + desde + orden + limites + ") select " +
                             cuerpoJson() + ", count(*), " + total + " from _resultado",
                         std::move(parametros)};
    }

    // The rows as they are, JSON written by the gateway: Postgres's own JSON building is slow on large reads.
    // Text columns come as their text; every other column as Postgres's JSON form of it.
    Sentencia filasPropias(const std::string& resto) {
        std::vector<const Columna*> elegidas;
        if (plan.columnas.empty()) {
            for (const auto& c : relacion->columnas) {
                elegidas.push_back(&c);
            }
        } else {
            for (const auto& nombre : plan.columnas) {
                elegidas.push_back(relacion->columna(nombre)); // checked by columnasDevueltas()
            }
        }
        Sentencia s{"select ", std::move(parametros), true, {}};
        for (const Columna* c : elegidas) {
            const bool texto = esTexto(c->tipo);
            s.sql += (s.claves.empty() ? "" : ", ") +
                     (texto ? "_t." + citar(c->nombre) : "to_json(_t." + citar(c->nombre) + ")::text");
            s.claves.push_back(ClaveJson{c->nombre, texto});
        }
        s.sql += resto;
        return s;
    }

    std::variant<std::string, ErrorRest> insercion() {
        std::string lista;
        for (const auto& nombre : plan.columnasCuerpo) {
            if (!relacion->columna(nombre)) {
                return sinColumna(plan.objeto, nombre);
            }
            lista += (lista.empty() ? "" : ", ") + citar(nombre);
        }
        // Without columns every column takes its default (an empty select list inserts defaults).
        std::string sql = "insert into " + tablaCitada(plan.objeto) + " as _t" +
                          (lista.empty() ? "" : " (" + lista + ")") + " select " + lista +
                          " from json_populate_recordset(null::" + tablaCitada(plan.objeto) + ", $1::json)";
        if (plan.resolucion == Resolucion::Ninguna) {
            return sql;
        }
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
                return sinColumna(plan.objeto, nombre);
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
        if (plan.resolucion == Resolucion::Ignorar || asignaciones.empty()) {
            return sql + " do nothing";
        }
        return sql + " do update set " + asignaciones;
    }

    // Without return=representation there is no RETURNING: RETURNING would also hold the new rows to the
    // read policies, and a caller may write rows it may not read.
    Sentencia escritura(const std::string& sql, const std::string& devueltas) {
        if (!plan.devolverFilas) {
            return Sentencia{"with _resultado as (" + sql + ") select null::text, null::bigint, null::bigint",
                             std::move(parametros)};
        }
        return Sentencia{"with _resultado as (" + sql + " returning " + devueltas + ") select " +
                             cuerpoJson() + ", count(*), null::bigint from _resultado",
                         std::move(parametros)};
    }

    std::variant<Sentencia, ErrorRest> llamada() {
        const Funcion* f = catalogo.funcion(plan.objeto, plan.columnasCuerpo);
        if (!f) {
            std::string args;
            for (const auto& a : plan.columnasCuerpo) {
                args += (args.empty() ? "" : ", ") + a;
            }
            return ErrorRest{http::status::not_found,
                             "PGRST202",
                             "Could not find the function public." + plan.objeto + "(" + args +
                                 ") in the schema cache",
                             {},
                             {}};
        }
        std::string definicion, llamada;
        for (const auto& a : f->argumentos) {
            if (std::find(plan.columnasCuerpo.begin(), plan.columnasCuerpo.end(), a.nombre) ==
                plan.columnasCuerpo.end()) {
                continue;
            }
            definicion += (definicion.empty() ? "" : ", ") + citar(a.nombre) + " " + a.tipo;
            llamada += (llamada.empty() ? "" : ", ") + citar(a.nombre) + " => _a." + citar(a.nombre);
        }
        std::string desde = " from ";
        if (!definicion.empty()) {
            desde += "json_to_record(" + parametro(plan.cuerpo) + "::json) as _a(" + definicion +
                     ") cross join lateral ";
        }
        desde += tablaCitada(plan.objeto) + "(" + llamada + ") as _resultado";
        if (f->devuelveNada) {
            return Sentencia{"select null::text, count(*), null::bigint" + desde, std::move(parametros)};
        }
        const std::string cuerpo = f->devuelveConjunto && !plan.unObjeto
                                       ? "coalesce(json_agg(_resultado), '[]')::text"
                                       : "(json_agg(_resultado) -> 0)::text";
        return Sentencia{"select " + cuerpo + ", count(*), null::bigint" + desde, std::move(parametros)};
    }

    const Plan& plan;
    const Catalogo& catalogo;
    const Relacion* relacion = nullptr;
    Parametros parametros;
};

} // namespace

std::variant<Sentencia, ErrorRest> construir(const Plan& plan, const Catalogo& catalogo) {
    return Constructor(plan, catalogo).construir();
}

} // namespace gateway::rest
