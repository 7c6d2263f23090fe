#pragma once

#include "SocialCore/Enumeracion.h"

#include <QString>

// The workflow state of a card; the declaration order is the order of the board's columns.
enum class EstadoPub { idea, grabado, editando, revision, aprobado, programado, publicado };

template <> struct Enumeracion<EstadoPub> {
    struct Caso {
        EstadoPub caso;
        const char16_t* valor;
        const char16_t* nombre;
        const char16_t* simbolo;
    };
    static constexpr std::array<Caso, 7> casos{{
        {EstadoPub::idea, u"idea", u"Idea", u"lightbulb"},
        {EstadoPub::grabado, u"grabado", u"Grabado", u"camera"},
        {EstadoPub::editando, u"editando", u"Editando", u"wand.and.stars"},
        {EstadoPub::revision, u"revision", u"Revisión", u"eye"},
        {EstadoPub::aprobado, u"aprobado", u"Aprobado", u"checkmark.seal"},
        {EstadoPub::programado, u"programado", u"Programado", u"clock"},
        {EstadoPub::publicado, u"publicado", u"Publicado", u"paperplane"},
    }};
};

// The Spanish display name.
QString nombre(EstadoPub e);
// The name of the state's icon in the symbol set.
QString simbolo(EstadoPub e);
