#pragma once

#include "SocialCore/Enumeracion.h"

#include <QList>
#include <QString>
#include <QStringList>

// A social network a post goes to.
enum class Red { instagram, facebook, tiktok, youtube, threads, x, linkedin, pinterest, whatsapp };

template <> struct Enumeracion<Red> {
    struct Caso {
        Red caso;
        const char16_t* valor;
        const char16_t* nombre;
        const char16_t* corto;
    };
    static constexpr std::array<Caso, 9> casos{{
        {Red::instagram, u"instagram", u"Instagram", u"IG"},
        {Red::facebook, u"facebook", u"Facebook", u"FB"},
        {Red::tiktok, u"tiktok", u"TikTok", u"TT"},
        {Red::youtube, u"youtube", u"YouTube", u"YT"},
        {Red::threads, u"threads", u"Threads", u"TH"},
        {Red::x, u"x", u"X", u"X"},
        {Red::linkedin, u"linkedin", u"LinkedIn", u"IN"},
        {Red::pinterest, u"pinterest", u"Pinterest", u"PI"},
        {Red::whatsapp, u"whatsapp", u"Canal de WhatsApp", u"WA"},
    }};
};

QString nombre(Red r);
// The short code of one or two capital letters.
QString corto(Red r);

// The networks named by `textos`, in their order; texts that name no network are dropped, repeats stay.
QList<Red> redesDesdeTextos(const QStringList& textos);
// The raw texts of `redes`, in list order.
QStringList textosDeRedes(const QList<Red>& redes);
