// Every operation of the backend access against the real gateway and database of the test fixture.
#include "BackendDePrueba.h"
#include "RespuestasFijas.h"
#include "SocialCore/Identificador.h"
#include "SocialData/Cancelado.h"
#include "SocialData/DatosGuia.h"
#include "SocialData/DatosSocial.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

// Gives each call a fresh id, so projects with the same name never collide. Nothing is stored yet:
// the test has to pass the result to guardarProyecto before it saves any row that refers to it.
Proyecto proyectoNuevo(const QString& nombre) {
    return Proyecto{.id = Identificador::nuevo(), .nombre = nombre, .simbolo = "star", .orden = 1};
}

// Fills lists, state and date with recognisable values, so that a load can show whether they
// survived the round trip. autorID stays empty on purpose: tests that need an author set it
// themselves. The project id is not checked here, which lets a test aim a card at a project its
// user may not write to.
Publicacion tarjeta(const QString& proyecto, const QString& titulo) {
    Publicacion p{.id = Identificador::nuevo(), .proyectoID = proyecto, .titulo = titulo};
    p.estado = EstadoPub::revision;
    p.redes = {Red::tiktok, Red::x};
    p.fechaSalida = QDateTime(QDate(2031, 5, 4), QTime(15, 30), Qt::UTC);
    p.laminas = {Lamina("uno"), Lamina("dos")};
    p.pendientes = {Pendiente("grabar", true)};
    p.orden = 3;
    return p;
}

// Returns the first match as a pointer into the list, not a copy, or nullptr when nothing matches.
// The list must therefore outlive the pointer: callers keep the loaded data in a named variable,
// since a pointer into a temporary would dangle.
template <typename T, typename F> const T* buscar(const QList<T>& lista, F condicion) {
    for (const T& e : lista)
        if (condicion(e))
            return &e;
    return nullptr;
}

} // namespace

// The tests share only the fixture object. Each one opens its own accounts, creates its own
// projects and mostly looks rows up by the ids it made, so rows left behind by another test do not
// disturb it. Checks that a whole list is empty or has an exact size rely on the account being
// new.
class PruebaServidor : public QObject {
    Q_OBJECT

    BackendDePrueba bd;

private slots:
    // Qt Test runs this before the other slots and skips them all if it fails. A missing gateway
    // thus shows up as one clear failure instead of a series of timeouts.
    void initTestCase() {
        if (!bd.leer())
            QFAIL("el backend de prueba no tiene gateway");
    }

    // Follows one address from rejected input through the pending state to a confirmed account.
    // The order matters: the same registration call is answered differently before and after the
    // confirmation.
    void registroYCodigos() {
        const QString correo = BackendDePrueba::correoNuevo("rita");
        auto memoria = std::make_shared<SesionEnMemoria>();
        auto s = bd.cliente(memoria);

        // Each of the two bad calls breaks a single rule, here the password length and next the
        // address format, so the sentence can only come from that rule.
        QCOMPARE(fallo<ErrorSocial>(s->registrarse("Rita", correo, "corta")).mensaje(),
                 QStringLiteral("La contraseña debe tener al menos 6 caracteres."));
        QCOMPARE(fallo<ErrorSocial>(s->registrarse("Rita", "no-es-correo", "secreto-1")).mensaje(),
                 QStringLiteral("Escribe un correo válido."));
        // Until the code is entered, both registering and signing in with the right password end
        // in FaltaCodigo, which lets a caller send the person to the code entry instead of showing
        // an error.
        fallo<FaltaCodigo>(s->registrarse("Rita", correo, "secreto-1"));
        fallo<FaltaCodigo>(s->iniciarSesion(correo, "secreto-1"));
        // The wrong code must not spoil the pending registration: the real one is still accepted
        // further down.
        QCOMPARE(fallo<ErrorSocial>(s->confirmar(correo, "000000")).mensaje(),
                 QStringLiteral("El código no es correcto o ya venció."));
        // Two outcomes are accepted, because the mail for the registration may have gone out
        // moments ago: either the code is sent again, or the service throttles and the person gets
        // this exact sentence.
        try {
            esperar(s->reenviarCodigo(correo));
        } catch (const ErrorSocial& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("Espera un minuto antes de intentarlo otra vez."));
        }

        // The code is fetched only now, after the possible resend, since a resend may have
        // replaced the earlier one.
        const QString id = esperar(s->confirmar(correo, bd.codigo(correo)));
        QCOMPARE(id, bd.sql(QStringLiteral("select id from auth.users where email = '%1'").arg(correo)));
        QCOMPARE(s->correo(), std::optional<QString>(correo));
        QVERIFY(s->tieneContrasena());
        QCOMPARE(s->proveedoresDeLaCuenta(), QStringList{"email"});
        // The test never writes a profile, so this row shows that registering creates one with the
        // name given at the start.
        QCOMPARE(bd.sql(QStringLiteral("select nombre from perfiles where id = '%1'").arg(id)),
                 QStringLiteral("Rita"));

        // The address is confirmed by now, so registering it again is refused outright instead of
        // asking for a code.
        QCOMPARE(fallo<ErrorSocial>(s->registrarse("Otra", correo, "secreto-2")).mensaje(),
                 QStringLiteral("Ya hay una cuenta con este correo. Inicia sesión."));
        QCOMPARE(fallo<ErrorSocial>(s->iniciarSesion(correo, "equivocada")).mensaje(),
                 QStringLiteral("Correo o contraseña incorrectos."));
        QCOMPARE(esperar(s->iniciarSesion(correo, "secreto-1")), id);
    }

    // Covers changing the password while signed in, then recovering it by mail code from a client
    // that has no session.
    void contrasenas() {
        auto c = bd.cuenta("pablo");
        // Sends the current password as the new one. The refusal leaves the session usable, as the
        // real change that follows goes through the same client.
        QCOMPARE(fallo<ErrorSocial>(c->cambiarContrasena(c.contrasena)).mensaje(),
                 QStringLiteral("La contraseña nueva debe ser distinta de la anterior."));
        esperar(c->cambiarContrasena("otra-clave-2"));
        QCOMPARE(esperar(c->iniciarSesion(c.correo, "otra-clave-2")), c.id);

        // Recovery from another device.
        auto memoria = std::make_shared<SesionEnMemoria>();
        // A separate, empty memory is what makes this client another device: it shares neither
        // session nor storage with the first.
        auto otro = bd.cliente(memoria);
        esperar(otro->recuperarContrasena(c.correo));
        QCOMPARE(
            fallo<ErrorSocial>(otro->restablecerContrasena(c.correo, "000000", "nueva-clave-3")).mensaje(),
            QStringLiteral("El código no es correcto o ya venció."));
        // A rejected new password is reported, and the code's session stays.
        QCOMPARE(
            fallo<ErrorSocial>(otro->restablecerContrasena(c.correo, bd.codigo(c.correo), "x")).mensaje(),
            QStringLiteral("La contraseña debe tener al menos 6 caracteres."));
        // Shows that the reset works in two steps: the accepted code opens a session first, and
        // the rejected password afterwards does not undo it.
        QCOMPARE(esperar(otro->sesion()), std::optional<QString>(c.id));
        // The service throttles recovery mails per address: the good path on another account, whose address
        // is typed with capitals (the service keeps it lower-case).
        auto d = bd.cuenta("Raul");
        auto tercero = bd.cliente(std::make_shared<SesionEnMemoria>());
        esperar(tercero->recuperarContrasena(d.correo));
        QCOMPARE(esperar(tercero->restablecerContrasena(d.correo, bd.codigo(d.correo), "nueva-clave-3")),
                 d.id);
        // Signs in through yet another empty client, so success depends on the password the
        // service stored and not on the session the recovery opened.
        QCOMPARE(
            esperar(
                bd.cliente(std::make_shared<SesionEnMemoria>())->iniciarSesion(d.correo, "nueva-clave-3")),
            d.id);
    }

    void sesiones() {
        // An empty memory is an ordinary first launch: the answer is nullopt, not an exception.
        QCOMPARE(esperar(bd.cliente(std::make_shared<SesionEnMemoria>())->sesion()), std::nullopt);

        // The account's memory stands for the disk. Each new client built on it plays the next
        // launch of the application.
        auto c = bd.cuenta("sara");
        // The next launch restores the stored session.
        QCOMPARE(esperar(bd.cliente(c.memoria)->sesion()), std::optional<QString>(c.id));

        // An expired access token is refreshed on restore.
        {
            auto guardada = QJsonDocument::fromJson(*c.memoria->valor("pelmaro.sesion")).object();
            // Moves the end five seconds into the past, so the restored access token counts as
            // expired while the refresh token beside it is still good.
            guardada.insert("expires_at", double(QDateTime::currentSecsSinceEpoch() - 5));
            c.memoria->poner("pelmaro.sesion", QJsonDocument(guardada).toJson());
            QCOMPARE(esperar(bd.cliente(c.memoria)->sesion()), std::optional<QString>(c.id));
            // Reads the memory again rather than asking the client: a changed refresh token proves
            // that the renewed session was also saved. Otherwise the next launch would start from
            // a token that has already been used.
            const auto nueva = QJsonDocument::fromJson(*c.memoria->valor("pelmaro.sesion")).object();
            QVERIFY(nueva.value("refresh_token") != guardada.value("refresh_token"));
        }

        // Sign-out ends the session for the next launch.
        esperar(c->cerrarSesion());
        // The original client shares its memory with the temporary ones, so signing out there also
        // removes the entry that the refresh rewrote.
        QVERIFY(!c.memoria->valor("pelmaro.sesion"));
        QCOMPARE(esperar(bd.cliente(c.memoria)->sesion()), std::nullopt);

        // A deleted account signs out locally.
        auto d = bd.cuenta("tito");
        // Deletes the account behind the client's back, so the stored session still looks valid
        // locally and only the service can reject it.
        bd.sql(QStringLiteral("delete from auth.users where id = '%1'").arg(d.id));
        QCOMPARE(esperar(bd.cliente(d.memoria)->sesion()), std::nullopt);
        // The rejected session must also leave the memory. The second restore below then starts
        // from nothing and gives the same quiet answer.
        QVERIFY(!d.memoria->valor("pelmaro.sesion"));
        QCOMPARE(esperar(bd.cliente(d.memoria)->sesion()), std::nullopt);
    }

    // The timed refresh before the token expires, through a proxy in front of the gateway: a 503 of the
    // proxy (the refresh token not spent) is tried again and the new session arrives without any request of
    // the person's; a refused refresh token ends the session instead.
    void refrescoProgramadoSeReintenta() {
        auto c = bd.cuenta("lucia");
        RespuestasFijas proxy;
        // The gateway's sessions last an hour: the sign-in's is made to end in 92 s, so that its refresh is
        // due two seconds later (refreshes go 90 s before the end).
        proxy.reenviarA(QUrl(bd.url()),
                        [](const RespuestasFijas::Recibida& r, RespuestasFijas::Respuesta& resp) {
                            // Changes only the answer to the password sign-in. Refresh answers
                            // pass through with their full hour, so the renewed session does not
                            // schedule another refresh within the test.
                            if (!r.ruta.contains("grant_type=password"))
                                return;
                            QJsonObject o = QJsonDocument::fromJson(resp.cuerpo).object();
                            // Both the relative and the absolute end are rewritten so that they
                            // agree: 92 s of life less the 90 s margin leaves 2 s until the
                            // refresh.
                            o.insert("expires_in", 92);
                            o.insert("expires_at", double(QDateTime::currentSecsSinceEpoch() + 92));
                            resp.cuerpo = QJsonDocument(o).toJson(QJsonDocument::Compact);
                        });
        // Gives the refresh token sent in request i, or an empty string if that request was not a
        // refresh. One comparison therefore checks both the kind of request and the token it
        // carried.
        const auto refresco = [&](int i) {
            const auto& r = proxy.recibidas().at(i);
            return r.ruta.contains("grant_type=refresh_token")
                       ? QJsonDocument::fromJson(r.cuerpo).object().value("refresh_token").toString()
                       : QString();
        };

        // Answers are queued and used in the order requests arrive: the sign-in is forwarded, the
        // first refresh gets the 503, and its retry is forwarded. An additional request would take
        // an answer meant for a later one.
        proxy.reenviar();
        proxy.responder(503, "<html>503 Service Unavailable</html>", "text/html");
        proxy.reenviar();
        proxy.reenviar(); // the check of the new token below
        // Declared before the ClienteAuth objects, which hold a pointer to it, so that it is
        // destroyed after them. Its key is also the bearer used when there is no session.
        ClienteHttp http(QUrl(proxy.url()), bd.clave());
        ClienteAuth auth(&http, std::make_unique<SesionEnMemoria>());
        // The spy has to exist before the sign-in, because the first signal comes from there and
        // the counts below include it.
        QSignalSpy tokens(&auth, &ClienteAuth::tokenCambiado);
        const SesionAuth primera = esperar(auth.conContrasena(c.correo, c.contrasena));
        QCOMPARE(tokens.count(), 1);
        // The second signal can only come from the timed refresh, as the test sends nothing
        // meanwhile. The long limit covers the 2 s wait plus the pause before the retry.
        QTRY_COMPARE_WITH_TIMEOUT(tokens.count(), 2, 60000);
        // Exactly three requests: the sign-in at index 0, the failed refresh at 1 and the
        // successful one at 2.
        QCOMPARE(proxy.recibidas().size(), 3);
        // Both attempts must carry the token from the sign-in, since the 503 came from the proxy
        // and the service never saw the first one.
        QCOMPARE(refresco(1), primera.refreshToken);
        QCOMPARE(refresco(2), primera.refreshToken);
        QVERIFY(auth.actual());
        QVERIFY(auth.actual()->refreshToken != primera.refreshToken);
        QCOMPARE(tokens.last().first().toString(), auth.actual()->accessToken);
        // Uses the fourth queued answer to show that the gateway accepts the new token, not merely
        // that it differs from the old one.
        QCOMPARE(esperar(auth.usuario()).value("id").toString(), c.id);

        // Refused: the session is over at once, and the bearer is the publishable key again.
        proxy.reenviar();
        proxy.responder(
            400, R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})");
        // Uses the same proxy, so its sign-in is shortened too and its refresh falls due after 2
        // s. The first client is still alive, but its renewed session lasts an hour, so it does
        // not take the answers queued here.
        ClienteAuth otro(&http, std::make_unique<SesionEnMemoria>());
        QSignalSpy tokensOtro(&otro, &ClienteAuth::tokenCambiado);
        esperar(otro.conContrasena(c.correo, c.contrasena));
        // The second signal now announces the end of the session: it carries the key instead of a
        // new access token.
        QTRY_COMPARE_WITH_TIMEOUT(tokensOtro.count(), 2, 60000);
        QCOMPARE(tokensOtro.last().first().toString(), bd.clave());
        QVERIFY(!otro.actual());
    }

    // Ana builds up one of each social row, loads them back and deletes some; Beto, who belongs to
    // none of her projects, checks what stays closed to him.
    void datosSociales() {
        auto ana = bd.cuenta("ana");
        auto beto = bd.cuenta("beto");

        const Proyecto proyecto = proyectoNuevo("Café");
        esperar(ana->guardarProyecto(proyecto));
        Proyecto archivado = proyectoNuevo("Viejo");
        archivado.archivado = true;
        esperar(ana->guardarProyecto(archivado));

        Publicacion p = tarjeta(proyecto.id, "Lanzamiento");
        p.autorID = ana.id;
        esperar(ana->guardar(p));
        // A card in the archived project. The load below is expected to leave that project out and
        // still return this card.
        const Publicacion vieja = tarjeta(archivado.id, "Vieja");
        esperar(ana->guardar(vieja));
        const Comentario com{.id = Identificador::nuevo(),
                             .publicacionID = p.id,
                             .autorID = ana.id,
                             .texto = "Ojo",
                             .tipo = Comentario::Tipo::cambio};
        esperar(ana->comentar(com));
        esperar(ana->resolverComentario(com.id, true));
        // The same comment sent again (its first answer lost) is no failure and changes nothing stored.
        esperar(ana->comentar(com));
        // The comment object was never marked resolved, so writing it over the row would give
        // "1false", and storing it twice would not give a count of 1. The cast to text spells the
        // boolean out as "true".
        QCOMPARE(bd.sql(QStringLiteral("select count(*)::text || resuelto::text from publicacion_comentarios "
                                       "where id = '%1' group by resuelto")
                            .arg(com.id)),
                 QStringLiteral("1true"));
        // An address without an account stays invited (an existing person becomes a member at once).
        const QString invitado = BackendDePrueba::correoNuevo("Invitado");
        esperar(ana->invitar(invitado, proyecto.id, false));
        esperar(ana->ponerNombre("Ana María", ana.id));

        // The review the model wrote stays through a save, and so does the author of a save without one.
        bd.sql(QStringLiteral(
                   "update publicaciones set revision_claude = '{\"veredicto\":\"lista\",\"resumen\":\"r\","
                   "\"aciertos\":[],\"ajustes\":[],\"propuesta\":{\"titulo\":\"t\",\"formato\":\"reel\","
                   "\"pilar\":\"\",\"pedido\":\"\",\"primeras_lineas\":[],\"laminas\":[],\"texto\":\"\"}}' "
                   "where id = '%1'")
                   .arg(p.id));
        // Two fields are cleared with opposite results: an empty author leaves the stored one in
        // place, while an empty date really removes the date. The checks on the loaded card hold
        // both.
        Publicacion sinAutor = p;
        sinAutor.autorID.reset();
        sinAutor.fechaSalida.reset();
        esperar(ana->guardar(sinAutor));

        const DatosSocial d = esperar(ana->cargarSocial());
        QVERIFY(buscar(d.proyectos, [&](const Proyecto& x) { return x.id == proyecto.id; }));
        QVERIFY(!buscar(d.proyectos, [&](const Proyecto& x) { return x.id == archivado.id; }));
        QVERIFY(buscar(d.publicaciones, [&](const Publicacion& x) { return x.id == vieja.id; }));
        const Publicacion* leida =
            buscar(d.publicaciones, [&](const Publicacion& x) { return x.id == p.id; });
        QVERIFY(leida);
        QCOMPARE(leida->estado, EstadoPub::revision);
        QCOMPARE(leida->redes, p.redes);
        QCOMPARE(leida->fechaSalida, std::nullopt);
        QCOMPARE(leida->autorID, std::optional<QString>(ana.id));
        QVERIFY(leida->revisionClaude.has_value());
        QCOMPARE(leida->laminas.size(), 2);
        QCOMPARE(leida->pendientes.at(0).texto, QStringLiteral("grabar"));
        const Comentario* c = buscar(d.comentarios, [&](const Comentario& x) { return x.id == com.id; });
        // The pointer is tested first, so a missing row fails the check instead of crashing the
        // test.
        QVERIFY(c && c->resuelto && c->tipo == Comentario::Tipo::cambio);
        const MiembroProyecto* m =
            buscar(d.miembros, [&](const MiembroProyecto& x) { return x.proyectoID == proyecto.id; });
        // No step adds Ana as a member: creating the project makes her its administrator.
        QVERIFY(m && m->perfilID == ana.id && m->esAdmin);
        const Gente* g = buscar(d.gente, [&](const Gente& x) { return x.id == ana.id; });
        QVERIFY(g && g->nombre == QStringLiteral("Ana María") && g->correo == ana.correo);
        const Invitacion* inv =
            buscar(d.invitaciones, [&](const Invitacion& x) { return x.correo == invitado; });
        QVERIFY(inv && !inv->esAdmin && inv->proyectoID == proyecto.id);

        // Row-level security: Beto sees nothing of Ana's project and may not write to it.
        const DatosSocial deBeto = esperar(beto->cargarSocial());
        QVERIFY(!buscar(deBeto.proyectos, [&](const Proyecto& x) { return x.id == proyecto.id; }));
        QVERIFY(!buscar(deBeto.publicaciones, [&](const Publicacion& x) { return x.id == p.id; }));
        // The same kind of refusal appears in two forms: inviting gives a sentence fit for the
        // person, while saving a card gives the HTTP error with the server's own text.
        QCOMPARE(fallo<ErrorSocial>(beto->invitar("x@ejemplo.org", proyecto.id, true)).mensaje(),
                 QStringLiteral("No tienes permiso para hacer este cambio."));
        const ErrorServidor rechazo = fallo<ErrorServidor>(beto->guardar(tarjeta(proyecto.id, "Intrusa")));
        QCOMPARE(rechazo.tipo(), ErrorServidor::Tipo::Http);
        QVERIFY2(rechazo.mensajeServidor().contains("row-level security"), rechazo.what());

        // Deletions.
        esperar(ana->cancelarInvitacion(inv->id));
        esperar(ana->borrarComentario(com.id));
        esperar(ana->borrarPublicacion(vieja.id));
        const DatosSocial despues = esperar(ana->cargarSocial());
        QVERIFY(despues.invitaciones.isEmpty());
        QVERIFY(!buscar(despues.comentarios, [&](const Comentario& x) { return x.id == com.id; }));
        QVERIFY(!buscar(despues.publicaciones, [&](const Publicacion& x) { return x.id == vieja.id; }));
    }

    // A table of many pieces of rows, which the socket hands over in many reads: every row arrives once, in
    // order, texts with commas, brackets and quotes intact, and its time as the instant stored.
    void muchosComentariosEnOrden() {
        auto ana = bd.cuenta("olga");
        const Proyecto proyecto = proyectoNuevo("Hilo largo");
        esperar(ana->guardarProyecto(proyecto));
        const Publicacion p = tarjeta(proyecto.id, "Con muchos comentarios");
        esperar(ana->guardar(p));
        constexpr int cuantos = 3000;
        // One statement makes the rows on the server, avoiding thousands of calls. The creation
        // times lie one second apart, which gives the rows a definite order. The two ids fill the
        // first placeholders together and the count fills the third.
        bd.sql(QStringLiteral("insert into publicacion_comentarios (publicacion_id, autor_id, texto, creado) "
                              "select '%1', '%2', 'c' || i || repeat(', [x] {\"y\\\"}', 30), "
                              "timestamptz '2030-01-01 00:00:00+00' + i * interval '1 second' "
                              "from generate_series(1, %3) i")
                   .arg(p.id, ana.id)
                   .arg(cuantos));
        const DatosSocial d = esperar(ana->cargarSocial());
        QList<Comentario> suyos;
        // Keeps the order of the load while filtering; sorting here would hide the very fault the
        // test looks for.
        for (const Comentario& c : d.comentarios)
            if (c.publicacionID == p.id)
                suyos.append(c);
        QCOMPARE(suyos.size(), cuantos);
        // Must match the SQL literal character for character, including the backslash before the
        // second quote, which JSON has to escape along with the quote itself.
        const QString cola = QStringLiteral(", [x] {\"y\\\"}").repeated(30);
        const QDateTime inicio(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < cuantos; ++i) {
            // The series starts at 1 and the list at 0: index 0 holds "c1" at 00:00:01, and index
            // 2999 holds "c3000" at 00:50:00.
            QCOMPARE(suyos.at(i).texto, QStringLiteral("c%1").arg(i + 1) + cola);
            QCOMPARE(suyos.at(i).creado, inicio.addSecs(i + 1));
        }
    }

    void miembroQuitadoSoloDeUnProyecto() {
        auto ana = bd.cuenta("ines");
        auto beto = bd.cuenta("juan");
        const Proyecto a = proyectoNuevo("A"), b = proyectoNuevo("B");
        esperar(ana->guardarProyecto(a));
        esperar(ana->guardarProyecto(b));
        // Makes Beto an editor of both projects directly in the database, so the removal has a
        // second membership it could wrongly take along.
        for (const Proyecto& p : {a, b})
            bd.sql(
                QStringLiteral(
                    "insert into proyecto_miembros (proyecto_id, perfil_id, rol) values ('%1','%2','editor')")
                    .arg(p.id, beto.id));
        esperar(ana->quitarMiembro(beto.id, a.id));
        // Loads as Beto, because what matters is what he can still see, not what Ana's list says.
        const DatosSocial d = esperar(beto->cargarSocial());
        QVERIFY(!buscar(d.proyectos, [&](const Proyecto& x) { return x.id == a.id; }));
        QVERIFY(buscar(d.proyectos, [&](const Proyecto& x) { return x.id == b.id; }));
    }

    void guia() {
        auto ana = bd.cuenta("luz");
        const Proyecto proyecto = proyectoNuevo("Guía");
        esperar(ana->guardarProyecto(proyecto));
        const SeccionGuia s{.id = Identificador::nuevo(),
                            .proyectoID = proyecto.id,
                            .titulo = "Tono",
                            .contenido = "# Hola",
                            .orden = 2};
        esperar(ana->guardarSeccion(s));
        Auditoria a{.id = Identificador::nuevo(),
                    .proyectoID = proyecto.id,
                    .titulo = "Marzo",
                    .datos = "vistas: 10"};
        // Noon in local time, while the check after loading compares only the day.
        a.desde = QDateTime(QDate(2024, 3, 1), QTime(12, 0));
        esperar(ana->guardarAuditoria(a));
        const ResultadoAuditoria r{.resumen = "Bien", .funciono = {"reels"}};
        // Stores a result without touching the state, which is still borrador after the load. The
        // second save sends an object that has no result, and that must not erase the stored one.
        esperar(ana->guardarResultado(a.id, r));
        // Saving the audit again keeps its result and state.
        esperar(ana->guardarAuditoria(a));

        // More idea messages than a load keeps: the newest ones stay, oldest first.
        bd.sql(QStringLiteral(
                   "insert into ideas_mensajes (proyecto_id, texto, creado) select '%1', 'm' || i, "
                   "timestamptz '2030-01-01' + i * interval '1 minute' from generate_series(1, 2005) i")
                   .arg(proyecto.id));

        const DatosGuia d = esperar(ana->cargarGuia());
        const SeccionGuia* ls = buscar(d.secciones, [&](const SeccionGuia& x) { return x.id == s.id; });
        // The section was sent without an editor, yet comes back with Ana as the one who edited
        // it.
        QVERIFY(ls && ls->contenido == s.contenido && ls->editadaPor == std::optional<QString>(ana.id));
        const Auditoria* la = buscar(d.auditorias, [&](const Auditoria& x) { return x.id == a.id; });
        QVERIFY(la);
        QCOMPARE(la->estado, Auditoria::Estado::borrador);
        QCOMPARE(la->resultado->resumen, QStringLiteral("Bien"));
        QCOMPARE(la->desde->date(), QDate(2024, 3, 1));
        QCOMPARE(la->hasta, std::nullopt);
        // Of the 2005 messages inserted, the oldest five drop out, so the list runs from m6 to
        // m2005.
        QCOMPARE(d.mensajes.size(), 2000);
        QCOMPARE(d.mensajes.first().texto, QStringLiteral("m6"));
        QCOMPARE(d.mensajes.last().texto, QStringLiteral("m2005"));

        esperar(ana->borrarConversacionIdeas(proyecto.id));
        esperar(ana->borrarSeccion(s.id));
        esperar(ana->borrarAuditoria(a.id));
        const DatosGuia vacia = esperar(ana->cargarGuia());
        QVERIFY(vacia.mensajes.isEmpty() && vacia.secciones.isEmpty() && vacia.auditorias.isEmpty());
    }

    void cuenta() {
        auto ana = bd.cuenta("eva");
        // An account that has chosen nothing gets an empty set, which is different from the
        // nullopt returned for someone else's profile below.
        QCOMPARE(esperar(ana->avisos(ana.id)), std::optional<Servidor::Avisos>(Servidor::Avisos{}));
        const Servidor::Avisos elegidos{{"comentarios_push", true}, {"revision_correo", false}};
        esperar(ana->guardarAvisos(elegidos, ana.id));
        QCOMPARE(esperar(ana->avisos(ana.id)), std::optional<Servidor::Avisos>(elegidos));
        // Saving an empty set replaces the earlier choices instead of merging with them, and is
        // stored as an empty object, not as null.
        esperar(ana->guardarAvisos({}, ana.id));
        QCOMPARE(bd.sql(QStringLiteral("select avisos::text from perfiles where id = '%1'").arg(ana.id)),
                 QStringLiteral("{}"));
        // Another person's preferences cannot be read.
        auto otro = bd.cuenta("fede");
        QCOMPARE(esperar(otro->avisos(ana.id)), std::nullopt);

        const QString url = esperar(ana->subirFoto("\xff\xd8\xff\xe0 jpeg", ana.id));
        QCOMPARE(bd.sql(QStringLiteral("select foto from perfiles where id = '%1'").arg(ana.id)), url);
        // A bare network manager without key or session fetches the photo, so the returned URL has
        // to be publicly readable. The reply is declared after the manager and so is destroyed
        // before it.
        QNetworkAccessManager red;
        std::unique_ptr<QNetworkReply> r(red.get(QNetworkRequest(QUrl(url))));
        QTRY_VERIFY(r->isFinished());
        QCOMPARE(r->readAll(), QByteArray("\xff\xd8\xff\xe0 jpeg"));
        esperar(ana->quitarFoto(ana.id));
        QCOMPARE(bd.sql(QStringLiteral("select foto is null from perfiles where id = '%1'").arg(ana.id)),
                 QStringLiteral("t"));

        esperar(ana->registrarDispositivo("abcdef01", "macos", "production"));
        // Counts by token across all accounts, so the fixed token must not be left over from
        // elsewhere. The removal below brings the count back to zero for the next run.
        QCOMPARE(bd.sql(QStringLiteral("select count(*) from privado.dispositivos where token = 'abcdef01'")),
                 QStringLiteral("1"));
        esperar(ana->quitarDispositivo("abcdef01"));
        QCOMPARE(bd.sql(QStringLiteral("select count(*) from privado.dispositivos where token = 'abcdef01'")),
                 QStringLiteral("0"));

        const Proyecto p = proyectoNuevo("Sin clave");
        esperar(ana->guardarProyecto(p));
        const auto estado = esperar(ana->estadoClaude(p.id));
        // Both forms of "no key" are accepted: no state at all, or a state that is not active.
        QVERIFY(!estado || !estado->activo);
        // Only has to finish without an exception; the answer is not examined.
        esperar(ana->proveedores());
    }

    // The model function through the fixture's gateway, whose model is the loopback fake.
    void funcionDelModelo() {
        QVERIFY2(!bd.claveModelo().isEmpty(), "the fixture names no model key");
        auto ana = bd.cuenta("olga");
        const Proyecto proyecto = proyectoNuevo("Con Claude");
        esperar(ana->guardarProyecto(proyecto));

        // Without a key the function refuses, with a Spanish sentence of its own.
        QVERIFY(fallo<ErrorSocial>(ana->pedirIdeas(proyecto.id, "Ideas", Identificador::nuevo()))
                    .mensaje()
                    .contains("clave de Claude"));

        // Has to come after the refusal above, which depends on the project having no key yet.
        const Servidor::EstadoClaude estado =
            esperar(ana->configurarClaude(proyecto.id, bd.claveModelo(), false, std::nullopt));
        // The state exposes only the last four characters of the key, enough to recognise it
        // without giving it back.
        QCOMPARE(estado, (Servidor::EstadoClaude{true, bd.claveModelo().right(4)}));
        QCOMPARE(esperar(ana->estadoClaude(proyecto.id)), std::optional<Servidor::EstadoClaude>(estado));

        // The caller picks the id of the question, so the stored message can be found again by it.
        const QString pregunta = Identificador::nuevo();
        const MensajeIdea ideas = esperar(ana->pedirIdeas(proyecto.id, "Ideas para reels", pregunta));
        QCOMPARE(ideas.proyectoID, proyecto.id);
        // An answer from the model has no author; that is what tells it apart from the person's
        // message in the stored conversation.
        QCOMPARE(ideas.autorID, std::nullopt);
        QCOMPARE(ideas.texto, QStringLiteral("Aquí van dos ideas."));
        QCOMPARE(ideas.ideas.size(), 2);
        QCOMPARE(ideas.ideas[1].titulo, QStringLiteral("Idea 2"));
        QCOMPARE(ideas.ideas[1].formato, QStringLiteral("reel"));
        // The person's message, under the id it was sent with, and the model's answer are both kept.
        const QList<MensajeIdea> mensajes = esperar(ana->cargarGuia()).mensajes;
        // Exactly two also means that the request refused for lack of a key left no message
        // behind.
        QCOMPARE(mensajes.size(), 2);
        QVERIFY(buscar(mensajes, [&](const MensajeIdea& m) { return m.id == pregunta && m.autorID; }));

        const Publicacion p = tarjeta(proyecto.id, "Para revisar");
        esperar(ana->guardar(p));
        const RevisionClaude revision = esperar(ana->revisarConClaude(p.id));
        QCOMPARE(revision.veredicto, QStringLiteral("ajustar"));
        QCOMPARE(revision.aciertos, QStringList{"El gancho"});
        QCOMPARE(revision.propuesta.laminas, (QStringList{"Uno", "Dos"}));
        // Loads again to show that the function stored the review on the card, besides returning
        // it.
        const DatosSocial social = esperar(ana->cargarSocial());
        const Publicacion* revisada =
            buscar(social.publicaciones, [&](const Publicacion& x) { return x.id == p.id; });
        QVERIFY(revisada && revisada->revisionClaude);
        QCOMPARE(revisada->revisionClaude->resumen, revision.resumen);

        Auditoria a{
            .id = Identificador::nuevo(), .proyectoID = proyecto.id, .titulo = "Abril", .datos = "vistas: 5"};
        esperar(ana->guardarAuditoria(a));
        // The outcome is read through the next load: unlike guardarResultado, this call also moves
        // the audit to lista.
        esperar(ana->auditarConClaude(a.id));
        const DatosGuia guia = esperar(ana->cargarGuia());
        const Auditoria* analizada =
            buscar(guia.auditorias, [&](const Auditoria& x) { return x.id == a.id; });
        QVERIFY(analizada && analizada->resultado);
        QCOMPARE(analizada->estado, Auditoria::Estado::lista);
        QCOMPARE(analizada->resultado->resumen, QStringLiteral("Buen mes."));

        // A model that fails reaches the person as the function's own sentence.
        QCOMPARE(fallo<ErrorSocial>(ana->pedirIdeas(proyecto.id, "#error", Identificador::nuevo())).mensaje(),
                 QStringLiteral("Claude no respondió. Intenta de nuevo."));
    }

    void tiempoReal() {
        auto ana = bd.cuenta("olga");
        auto beto = bd.cuenta("pepe");
        const Proyecto proyecto = proyectoNuevo("En vivo");
        esperar(ana->guardarProyecto(proyecto));
        bd.sql(QStringLiteral(
                   "insert into proyecto_miembros (proyecto_id, perfil_id, rol) values ('%1','%2','editor')")
                   .arg(proyecto.id, beto.id));

        // The callbacks capture these counters by reference, so they must outlive both listeners;
        // declaring them first ensures that.
        int social = 0, guia = 0;
        auto escuchaSocial = esperar(ana->escucharSocial([&](const CambioFila&) { ++social; }));
        auto escuchaGuia = esperar(ana->escucharGuia([&](const CambioFila&) { ++guia; }));
        // The subscription may still be on its way; a write that nobody hears proves nothing, so retry once.
        const Publicacion p = tarjeta(proyecto.id, "Desde Beto");
        esperar(beto->guardar(p));
        // One save may be announced more than once, so this only asks for at least one event; the
        // count reached is then the base for the exact check.
        QTRY_VERIFY_WITH_TIMEOUT(social >= 1, 30000);
        const int antes = social;
        // A change of name must not reach the social listener. If it did, the total would pass the
        // single step expected for the comment that follows.
        esperar(beto->ponerNombre("Pepe", beto.id));
        esperar(
            beto->comentar(Comentario{.id = Identificador::nuevo(), .publicacionID = p.id, .texto = "x"}));
        QTRY_COMPARE_WITH_TIMEOUT(social, antes + 1, 30000);
        QCOMPARE(guia, 0);

        escuchaSocial->detener();
        esperar(beto->borrarPublicacion(p.id));
        // Silence cannot be waited for as a condition, so the test lets events run for half a
        // second and then checks that the deletion was not counted.
        QTest::qWait(500);
        QCOMPARE(social, antes + 1);
        escuchaGuia->detener();
    }
};

// Runs the slots under a QCoreApplication, which provides the event loop for network and timers
// without needing a display. The moc include below is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(PruebaServidor)
#include "PruebaServidor.moc"
