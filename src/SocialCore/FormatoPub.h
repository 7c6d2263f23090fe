/*
 * Lists the formats of a card and pairs each with its texts in the table that the lookups in
 * FormatoPub.cpp read. A new format needs an enumerator, a row in `casos` and a larger array size.
 */
#pragma once

#include "SocialCore/Enumeracion.h"

#include <QString>

// The format of a card.
enum class FormatoPub { carrusel, reel, foto, historia, video };

template <> struct Enumeracion<FormatoPub> {
    struct Caso {
        FormatoPub caso;
        const char16_t* valor;
        const char16_t* nombre;
        const char16_t* simbolo;
    };
    static constexpr std::array<Caso, 5> casos{{
        {FormatoPub::carrusel, u"carrusel", u"Carrusel", u"square.stack"},
        {FormatoPub::reel, u"reel", u"Reel", u"play.rectangle"},
        {FormatoPub::foto, u"foto", u"Foto", u"photo"},
        {FormatoPub::historia, u"historia", u"Historia", u"circle.dashed"},
        {FormatoPub::video, u"video", u"Video", u"film"},
    }};
};

QString nombre(FormatoPub f);
QString simbolo(FormatoPub f);
