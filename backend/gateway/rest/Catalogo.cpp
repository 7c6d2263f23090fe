/*
 * Loads the shape of the public schema from Postgres's system tables and answers lookups on it.
 * cargar() runs one query for relations with their columns and keys and one for functions, and
 * fills two maps from the rows. The lookups return pointers into those maps, or null when nothing
 * matches, so a result is valid only while the catalogue lives unchanged.
 */
#include "rest/Catalogo.h"

#include "nucleo/ConexionBd.h"

#include <algorithm>
#include <boost/json/parse.hpp>

namespace gateway::rest {

const Columna* Relacion::columna(std::string_view nombre) const {
    for (const auto& c : columnas) {
        if (c.nombre == nombre) {
            return &c;
        }
    }
    return nullptr;
}

const Relacion* Catalogo::relacion(std::string_view nombre) const {
    auto it = relaciones.find(nombre);
    return it == relaciones.end() ? nullptr : &it->second;
}

// Overloads share a name, and the first one that fits wins, in the order they were loaded. Every
// given name must be an argument, and every argument without a default must be given. With
// arguments a, b, c and one default, requeridos is 2: {a, b} fits, {a, c} does not.
const Funcion* Catalogo::funcion(std::string_view nombre, const std::vector<std::string>& dados) const {
    auto [desde, hasta] = funciones.equal_range(nombre);
    for (auto it = desde; it != hasta; ++it) {
        const Funcion& f = it->second;
        // Postgres allows defaults only at the end of the input arguments, so a count is enough to
        // tell which are required.
        const auto requeridos = f.argumentos.size() - static_cast<std::size_t>(f.conDefecto);
        bool valida = std::all_of(dados.begin(), dados.end(), [&](const std::string& d) {
            return std::any_of(f.argumentos.begin(), f.argumentos.end(),
                               [&](const Columna& a) { return a.nombre == d; });
        });
        for (std::size_t i = 0; valida && i < requeridos; ++i) {
            valida = std::find(dados.begin(), dados.end(), f.argumentos[i].nombre) != dados.end();
        }
        if (valida) {
            return &f;
        }
    }
    return nullptr;
}

Catalogo Catalogo::cargar(ConexionBd& conexion) {
    Catalogo cat;
    // Ordering by attnum keeps the columns as the table declares them. The left join keeps
    // relations without a primary key, such as views, and coalesce turns their missing flag into
    // false.
    const Tabla columnas = conexion.consulta(R"(
        select c.relname, a.attname, format_type(a.atttypid, a.atttypmod),
               coalesce(a.attnum = any(pk.conkey), false)
        from pg_class c
        join pg_namespace n on n.oid = c.relnamespace
        join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
        left join pg_constraint pk on pk.conrelid = c.oid and pk.contype = 'p'
        where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'f', 'p')
        order by c.relname, a.attnum)");
    for (const auto& fila : columnas.filas) {
        // The first row of a relation creates its entry and the following rows add to it.
        Relacion& r = cat.relaciones[*fila[0]];
        r.columnas.push_back(Columna{*fila[1], *fila[2]});
        if (fila[3] == "t") {
            r.clavePrimaria.push_back(*fila[1]);
        }
    }
    // proallargtypes and proargmodes are null when a function has only input arguments, hence the
    // fallbacks. Only modes i and b, which a caller supplies, are kept. An unnamed argument gets
    // an empty name.
    const Tabla funciones = conexion.consulta(R"(
        select p.proname, p.proretset, p.prorettype = 'void'::regtype, p.pronargdefaults,
               coalesce((select json_agg(json_build_array(coalesce(x.n, ''), format_type(x.t, null)) order by x.i)
                         from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),
                                     coalesce(p.proargmodes, array_fill('i'::"char", array[p.pronargs::int])),
                                     p.proargnames) with ordinality as x(t, m, n, i)
                         where x.m in ('i', 'b')), '[]')
        from pg_proc p
        join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and p.prokind = 'f' and p.provariadic = 0
          and p.prorettype <> 'trigger'::regtype)");
    for (const auto& fila : funciones.filas) {
        Funcion f;
        f.devuelveConjunto = fila[1] == "t";
        f.devuelveNada = fila[2] == "t";
        f.conDefecto = std::stoi(*fila[3]);
        const boost::json::value argumentos = boost::json::parse(*fila[4]);
        for (const auto& arg : argumentos.as_array()) {
            const auto& par = arg.as_array();
            f.argumentos.push_back(Columna{std::string(par[0].as_string()), std::string(par[1].as_string())});
        }
        cat.funciones.emplace(*fila[0], std::move(f));
    }
    return cat;
}

} // namespace gateway::rest
