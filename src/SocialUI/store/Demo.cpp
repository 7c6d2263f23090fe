/*
 * Builds fixed in-memory sample content for the social planner: people, projects, post cards,
 * comments, a style guide with an audit, an idea chat and a review of one card. Records refer to
 * each other by id strings, so the literals used as ids must match across the whole file. Dates
 * derive from the moment the caller passes in, while years and months written inside the texts are
 * literals and do not move. The helpers at the top compute a card's release date and fill its
 * common fields. The guide reuses the idea reply, and the review draws on the same caption as the
 * first card.
 */
#include "SocialUI/store/Demo.h"

#include "SocialCore/Identificador.h"

namespace {
// Day +n: the start of today moved n calendar days, plus 18 hours.
QDateTime dia(const QDateTime& ahora, int n) {
    // Converting to local time first makes "today" the user's calendar day even when the input is
    // in UTC. Late in the evening the two can be different dates. Days are added before the hours,
    // so a daylight saving change between the two dates does not shift the start of day. With n =
    // -4 and a local time of 10 December 09:30, the steps give 10 December 00:00, then 6 December
    // 00:00, then 6 December 18:00.
    return ahora.toLocalTime().date().startOfDay().addDays(n).addSecs(64800);
}

// Fills only what all cards share, so anything not set here, such as slides, links or caption,
// keeps the default from Publicacion. The date and the network list are taken by value and moved
// into the card, which lets callers pass the same named list to several cards. An empty salida
// leaves the card without a release date.
Publicacion tarjeta(const QDateTime& ahora, const QString& id, const QString& proyecto, const QString& titulo,
                    EstadoPub estado, FormatoPub formato, std::optional<QDateTime> salida,
                    const QString& responsable, QList<Red> redes) {
    // Designated initialisers must follow the declaration order of the struct's members, so
    // reordering fields in Publicacion can stop this from compiling.
    Publicacion p{.id = id, .proyectoID = proyecto, .titulo = titulo};
    p.creada = ahora;
    p.estado = estado;
    p.formato = formato;
    p.fechaSalida = std::move(salida);
    p.responsableID = responsable;
    // The reviewer is the same for each card and must be an id present in the people list. On the
    // first card this person is also the one responsible.
    p.revisorID = QStringLiteral("corvo");
    p.redes = std::move(redes);
    return p;
}

// Used twice in the guide: as the content of the first section and as the base of the change the
// audit proposes. Sharing one constant keeps the proposal equal to the current text plus its added
// line.
const QString contenidoLoQueSabemos =
    QStringLiteral("- Los **carruseles de reflexión** se guardan y comparten el doble que los reels.\n"
                   "- Las historias personales de Corvo son las que más lejos llegan.\n"
                   "- Tres publicaciones por semana funcionaron mejor que una diaria.");

// Shared by the first card and the proposal in the review, so the sample review leaves the caption
// as it is and changes other fields.
const QString textoP1 = QStringLiteral(
    "Ser papá ha sido el mejor regalo que Dios nos ha dado, y cada Navidad lo confirmo al verla con ellos 🎄");
} // namespace

// People, projects and cards have fixed ids, so they are the same on every call. The two comments
// take theirs from Identificador::nuevo() each time, so code that needs a comment's id should read
// it from the returned data.
DatosSocial Demo::datos(const QDateTime& ahora) {
    DatosSocial d;
    // These ids are what memberships, cards and comment authors point to. Renaming one means
    // changing each literal that repeats it, in the guide as well. The list has to be filled
    // before the membership loops below, which read it.
    d.gente = {
        Gente{.id = QStringLiteral("corvo"),
              .nombre = QStringLiteral("Corvo Tavers"),
              .foto = std::nullopt,
              .correo = QStringLiteral("corvo@ejemplo.com"),
              .esAdmin = true},
        Gente{.id = QStringLiteral("lirae"),
              .nombre = QStringLiteral("Lirae Ostren"),
              .foto = std::nullopt,
              .correo = QStringLiteral("lirae@ejemplo.com"),
              .esAdmin = false},
        Gente{.id = QStringLiteral("mirel"),
              .nombre = QStringLiteral("Mirel Barrat"),
              .foto = std::nullopt,
              .correo = QStringLiteral("mirel@ejemplo.com"),
              .esAdmin = false},
    };
    d.proyectos = {
        Proyecto{.id = QStringLiteral("quorel"),
                 .nombre = QStringLiteral("Lirae y Corvo"),
                 .simbolo = QStringLiteral("heart.fill"),
                 .color = ColorProyecto::naranja,
                 .orden = 1,
                 .archivado = false},
        Proyecto{.id = QStringLiteral("sabtin"),
                 .nombre = QStringLiteral("Velmira"),
                 .simbolo = QStringLiteral("book.fill"),
                 .color = ColorProyecto::verde,
                 .orden = 2,
                 .archivado = false},
    };
    // Makes every person a member of every project: 3 people times 2 projects gives 6 rows. A
    // person or project added above gets its memberships without further edits here.
    for (const auto& persona : d.gente) {
        for (const auto& proyecto : d.proyectos) {
            // Project admin rights are decided by comparing the id, not by copying the person's
            // own esAdmin flag. The two agree for the people listed above, but making someone else
            // an admin means changing both places.
            d.miembros.append(MiembroProyecto{.proyectoID = proyecto.id,
                                              .perfilID = persona.id,
                                              .esAdmin = persona.id == QLatin1String("corvo")});
        }
    }
    // The invited address belongs to nobody in the people list, so this stands for a person who
    // has not joined yet.
    d.invitaciones = {Invitacion{.id = QStringLiteral("i1"),
                                 .correo = QStringLiteral("invitada@ejemplo.com"),
                                 .proyectoID = QStringLiteral("quorel"),
                                 .esAdmin = false}};

    // Must equal the id of the first project above, because the cards are tied to their project
    // only through this string.
    const QString q = QStringLiteral("quorel");
    // Carousels in this sample go to these two networks, while reels use the longer list below
    // that adds TikTok.
    const QList<Red> igfb{Red::instagram, Red::facebook};
    const QList<Red> igfbtt{Red::instagram, Red::facebook, Red::tiktok};
    // The one card with its details filled in, so it is kept in a mutable local first. It is
    // copied into the list of cards further down, and changes made to it after that point would
    // not reach the result.
    auto p1 =
        tarjeta(ahora, QStringLiteral("p1"), q, QStringLiteral("El mejor regalo (papá)"), EstadoPub::revision,
                FormatoPub::carrusel, dia(ahora, 1), QStringLiteral("corvo"), igfb);
    p1.pilar = QStringLiteral("Historia");
    p1.pedido =
        QStringLiteral("Slides sobre la vida de papá: ser papá como el mejor regalo y la Navidad vista con "
                       "los ojos de los hijos.");
    p1.texto = textoP1;
    p1.primerasLineas = {QStringLiteral("Nadie me avisó que ser papá me devolvería la Navidad."),
                         QStringLiteral("Este año el mejor regalo no está debajo del árbol.")};
    // The texts are narrow literals with accents and ellipses, so they must be decoded as UTF-8.
    // Append order is slide order, and one of the comments below refers to slide 2 by its
    // position.
    for (const char* texto :
         {"El mejor regalo que recibí…", "Nadie te prepara para el amor que sientes por ellos.",
          "Y ahora, cada diciembre, lo vivo desde sus ojos.", "Ser papá me dio otra vez la Navidad de niño.",
          "¿Cuál es tu regalo hoy?"}) {
        p1.laminas.append(Lamina(QString::fromUtf8(texto)));
    }
    p1.enlaceDiseno = QStringLiteral("https://diseno.ejemplo.com/d/mejor-regalo");
    p1.enlaces = {Enlace(QStringLiteral("Guía de contenido"), QStringLiteral("https://ejemplo.com/guia"))};
    p1.archivos = {
        Enlace(QStringLiteral("Fotos (Dropbox)"), QStringLiteral("https://archivos.ejemplo.com/fotos"))};
    // Two of the three tasks are done, so the card shows partial progress, with the review task
    // still open while the card is in the revision state.
    p1.pendientes = {Pendiente(QStringLiteral("Texto de láminas"), true),
                     Pendiente(QStringLiteral("Fotos reales"), true),
                     Pendiente(QStringLiteral("Revisión de Lirae"), false)};

    // Together the cards cover seven different states. The ideas and the recorded card have no
    // release date, the published one lies four days back, and the rest fall one to eight days
    // ahead. Only the last card belongs to the second project, which gives a project filter
    // something to separate.
    d.publicaciones = {
        p1,
        tarjeta(ahora, QStringLiteral("p2"), q, QStringLiteral("Una paz distinta (reflexión)"),
                EstadoPub::aprobado, FormatoPub::carrusel, dia(ahora, 3), QStringLiteral("mirel"), igfb),
        tarjeta(ahora, QStringLiteral("p3"), q, QStringLiteral("La historia detrás de la Escuela"),
                EstadoPub::editando, FormatoPub::reel, dia(ahora, 5), QStringLiteral("lirae"), igfbtt),
        tarjeta(ahora, QStringLiteral("p4"), q, QStringLiteral("Ensayo acústico"), EstadoPub::grabado,
                FormatoPub::reel, std::nullopt, QStringLiteral("mirel"), igfbtt),
        tarjeta(ahora, QStringLiteral("p5"), q, QStringLiteral("Hacer una pausa y volver a Dios"),
                EstadoPub::idea, FormatoPub::carrusel, std::nullopt, QStringLiteral("mirel"), igfb),
        tarjeta(ahora, QStringLiteral("p6"), q, QStringLiteral("Tobin y los villancicos"), EstadoPub::idea,
                FormatoPub::reel, std::nullopt, QStringLiteral("lirae"), igfbtt),
        tarjeta(ahora, QStringLiteral("p7"), q, QStringLiteral("Gracias (lanzamiento)"), EstadoPub::publicado,
                FormatoPub::reel, dia(ahora, -4), QStringLiteral("mirel"), igfbtt),
        tarjeta(ahora, QStringLiteral("p8"), q, QStringLiteral("Lo que más nos cuesta atravesar"),
                EstadoPub::programado, FormatoPub::carrusel, dia(ahora, 8), QStringLiteral("mirel"), igfb),
        tarjeta(ahora, QStringLiteral("p9"), QStringLiteral("sabtin"),
                QStringLiteral("¿Quién es Jesús? (clase 3)"), EstadoPub::editando, FormatoPub::reel,
                dia(ahora, 2), QStringLiteral("mirel"), igfbtt),
    };

    // Both comments hang from the first card through its id and carry the same creation time, so
    // sorting by time cannot tell them apart. Only their place in the list puts the request before
    // its answer.
    d.comentarios = {
        Comentario{.id = Identificador::nuevo(),
                   .publicacionID = QStringLiteral("p1"),
                   .autorID = QStringLiteral("lirae"),
                   .texto =
                       QStringLiteral("Me encanta. ¿Cambiamos la foto de la lámina 2 por una de Navidad?"),
                   .tipo = Comentario::Tipo::cambio,
                   .resuelto = false,
                   .creado = ahora},
        Comentario{.id = Identificador::nuevo(),
                   .publicacionID = QStringLiteral("p1"),
                   .autorID = QStringLiteral("mirel"),
                   .texto = QStringLiteral("Listo, la dejé en Dropbox."),
                   .tipo = Comentario::Tipo::comentario,
                   .resuelto = false,
                   .creado = ahora},
    };
    return d;
}

// Built in dependency order: sections first, then the audit result that points at one of them,
// then the audit that holds the result. Everything belongs to the first project, so the second has
// no guide content.
DatosGuia Demo::guia(const QDateTime& ahora) {
    DatosGuia g;
    const QString q = QStringLiteral("quorel");
    // Kept in a named local because its id is generated at run time and the audit's proposed
    // change needs that same id to find its target section.
    const SeccionGuia loQueSabemos{.id = Identificador::nuevo(),
                                   .proyectoID = q,
                                   .titulo = QStringLiteral("Lo que sabemos"),
                                   .contenido = contenidoLoQueSabemos,
                                   .orden = 1};
    g.secciones = {
        loQueSabemos,
        SeccionGuia{.id = Identificador::nuevo(),
                    .proyectoID = q,
                    .titulo = QStringLiteral("Voz"),
                    .contenido =
                        QStringLiteral("Cercana, honesta, de familia. Hablamos como en la mesa de casa, "
                                       "nunca desde un **púlpito**.\n\n"
                                       "> Si no lo diríamos en persona, no lo publicamos."),
                    .orden = 2},
        SeccionGuia{.id = Identificador::nuevo(),
                    .proyectoID = q,
                    .titulo = QStringLiteral("Qué evitar"),
                    .contenido = QStringLiteral("1. Textos largos en la primera lámina.\n"
                                                "2. Frases hechas sin historia detrás.\n"
                                                "3. Publicar sin revisar con el equipo."),
                    .orden = 3},
    };

    // The proposed change carries the complete new section text, not just the difference: the
    // three existing bullets plus one more, four in all. It is marked as not applied, and the
    // section stored above accordingly still has three.
    ResultadoAuditoria resultado{
        .resumen =
            QStringLiteral("Noviembre confirmó que las historias personales conectan más que los mensajes "
                           "generales. El alcance creció cuando cerramos con una pregunta."),
        .funciono = {QStringLiteral("Carrusel «Una paz distinta»: 2× guardadas del promedio"),
                     QStringLiteral("Historias de Corvo con los niños")},
        .no_funciono = {QStringLiteral("Reels con texto en pantalla muy rápido"),
                        QStringLiteral("Publicaciones sin pregunta final")},
        .recomendaciones = {QStringLiteral("Cerrar cada carrusel con una pregunta"),
                            QStringLiteral("Una historia personal por semana")},
        .cambios_guia = {CambioGuia{
            .seccion_id = loQueSabemos.id,
            .titulo = QStringLiteral("Lo que sabemos"),
            .contenido = contenidoLoQueSabemos +
                         QStringLiteral("\n- Cerrar con una pregunta duplicó los comentarios en noviembre."),
            .motivo = QStringLiteral("4 de los 5 posts con más comentarios terminaban con una pregunta."),
            .aplicado = false}},
    };
    // The audit is in its finished state, so it has a result and no error. Both ends of the period
    // are empty, which leaves the title as the only place that names the month.
    g.auditorias = {Auditoria{.id = Identificador::nuevo(),
                              .proyectoID = q,
                              .titulo = QStringLiteral("Noviembre 2026"),
                              .desde = std::nullopt,
                              .hasta = std::nullopt,
                              .datos = QStringLiteral("Seguidores: 12,480 (+3%)\nAlcance promedio: 8,900"),
                              .resultado = resultado,
                              .estado = Auditoria::Estado::lista,
                              .error = std::nullopt,
                              .autorID = QStringLiteral("corvo"),
                              .creada = ahora}};

    // A short exchange: a person's request, which has no ideas attached, followed by the reply
    // that does. Both get the same timestamp, so list order is what keeps the question ahead of
    // the answer.
    g.mensajes = {
        MensajeIdea{.id = Identificador::nuevo(),
                    .proyectoID = q,
                    .autorID = QStringLiteral("corvo"),
                    .texto =
                        QStringLiteral("Queremos algo para la última semana de diciembre, cerrando el año."),
                    .ideas = {},
                    .creado = ahora},
        respuestaIdeas(q, ahora),
    };
    return g;
}

// Returns the same two ideas whatever the project; only the message id, project id and creation
// time vary. The author is left empty, which sets the reply apart from a message written by a
// person. The format of each idea is a plain string here, unlike the FormatoPub enum used on
// cards.
MensajeIdea Demo::respuestaIdeas(const QString& proyecto, const QDateTime& ahora) {
    return MensajeIdea{
        .id = Identificador::nuevo(),
        .proyectoID = proyecto,
        .autorID = std::nullopt,
        .texto = QStringLiteral("Para cerrar el año, aquí van dos ideas que mezclan lo personal con la fe:"),
        .ideas =
            {
                IdeaPropuesta{
                    .titulo = QStringLiteral("Lo que Dios nos enseñó este año"),
                    .formato = QStringLiteral("carrusel"),
                    .pilar = QStringLiteral("Reflexión"),
                    .pedido =
                        QStringLiteral("Cinco aprendizajes de 2026, uno por lámina, con una foto nuestra."),
                    .primeras_lineas = {QStringLiteral("Este año no salió como planeamos. Y fue mejor."),
                                        QStringLiteral("5 cosas que 2026 nos enseñó")},
                    .porque =
                        QStringLiteral("Combina historia personal con reflexión, lo que más se guarda."),
                },
                IdeaPropuesta{
                    .titulo = QStringLiteral("Nuestra oración para tu 2027"),
                    .formato = QStringLiteral("reel"),
                    .pilar = QStringLiteral("Fe"),
                    .pedido =
                        QStringLiteral("Lirae y Corvo oran por quien está viendo. Un minuto, a cámara, en "
                                       "casa."),
                    .primeras_lineas = {QStringLiteral("Antes de que empiece el año, queremos orar por ti.")},
                    .porque = QStringLiteral("Cercano y sin producción: invita a responder y compartir."),
                },
            },
        .creado = ahora,
    };
}

// Takes no arguments and generates no ids, so each call returns equal content, and the date stays
// empty for lack of a time to use. The proposal matches the first card in title, format, pillar
// and caption. It rewords the brief, offers one opening line in place of two, and replaces the
// five slides with five others that end on a question, as the second adjustment asks.
RevisionClaude Demo::revision() {
    return RevisionClaude{
        .veredicto = QStringLiteral("ajustar"),
        .resumen =
            QStringLiteral("Buena historia y muy de la marca. Falta un cierre que invite a responder."),
        .aciertos = {QStringLiteral("Historia personal real"), QStringLiteral("Fotos propias")},
        .ajustes = {QStringLiteral("Acortar la primera lámina a 5 palabras"),
                    QStringLiteral("Cerrar con una pregunta que invite a contar su historia")},
        .propuesta =
            RevisionClaude::Propuesta{
                .titulo = QStringLiteral("El mejor regalo (papá)"),
                .formato = QStringLiteral("carrusel"),
                .pilar = QStringLiteral("Historia"),
                .pedido =
                    QStringLiteral("Slides sobre ser papá como el mejor regalo, vivido en Navidad con los "
                                   "hijos."),
                .primeras_lineas = {QStringLiteral("El mejor regalo no venía envuelto.")},
                .laminas = {QStringLiteral("El mejor regalo…"),
                            QStringLiteral("Nadie te prepara para este amor."),
                            QStringLiteral("Ahora vivo diciembre desde sus ojos."),
                            QStringLiteral("Ser papá me devolvió la Navidad."),
                            QStringLiteral("¿Cuál fue tu regalo este año?")},
                .texto = textoP1,
            },
        .fecha = std::nullopt,
    };
}
