// Pure rules of the backend access: the Spanish translation, the requests each operation builds, the
// settings.
#include "Plataforma/sistema/RetornoWeb.h"
#include "SocialData/ClienteAuth.h"
#include "SocialData/ClienteRealtime.h"
#include "SocialData/ClienteRest.h"
#include "SocialData/Configuracion.h"
#include "SocialData/ErrorServidor.h"
#include "SocialData/ServidorHttp.h"
#include "SocialData/Traducir.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray cuerpoError(const QString& clave, const QString& mensaje) {
    return QJsonDocument(QJsonObject{{clave, mensaje}, {QStringLiteral("code"), QStringLiteral("400")}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject cuerpoDe(const Peticion& p) {
    return QJsonDocument::fromJson(p.cuerpo).object();
}

QByteArray cabecera(const Peticion& p, const QByteArray& nombre) {
    for (const auto& [n, v] : p.cabeceras)
        if (n == nombre)
            return v;
    return {};
}

} // namespace

class PruebaReglas : public QObject {
    Q_OBJECT

private slots:
    // The sign-in and table services' own texts, as the backend sends them.
    void traduccion_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        const QString permiso = QStringLiteral("No tienes permiso para hacer este cambio.");
        const QString correo = QStringLiteral("Escribe un correo válido.");
        const QString espera = QStringLiteral("Espera un minuto antes de intentarlo otra vez.");
        QTest::newRow("rls") << "new row violates row-level security policy for table \"invitaciones\""
                             << permiso;
        QTest::newRow("permiso") << "permission denied for table perfiles" << permiso;
        QTest::newRow("fk") << "insert or update on table \"x\" violates foreign key constraint \"y\""
                            << "Algo de lo que elegiste ya no existe. Vuelve a cargar e inténtalo otra vez.";
        QTest::newRow("duplicado") << "duplicate key value violates unique constraint"
                                   << "Eso ya existe.";
        QTest::newRow("mayúsculas") << "INVALID LOGIN CREDENTIALS"
                                    << "Correo o contraseña incorrectos.";
        QTest::newRow("registrado") << "User already registered"
                                    << "Ya existe una cuenta con ese correo. Inicia sesión.";
        QTest::newRow("distinta antes que corta") << "New password should be different from the old "
                                                     "password. Password should be at least 6 characters."
                                                  << "La contraseña nueva debe ser distinta a la actual.";
        QTest::newRow("corta") << "Password should be at least 6 characters."
                               << "La contraseña debe tener al menos 6 caracteres.";
        QTest::newRow("nulo") << "Password cannot contain a NUL character"
                              << "La contraseña no puede contener el carácter NUL.";
        QTest::newRow("larga") << "Password cannot be longer than 72 bytes"
                               << "La contraseña no puede tener más de 72 bytes.";
        QTest::newRow("invalid email") << "Invalid email" << correo;
        QTest::newRow("formato") << "Unable to validate email address: invalid format" << correo;
        QTest::newRow("cuota") << "Email rate limit exceeded" << espera;
        QTest::newRow("seguridad") << "For security purposes, you can only request this after 42 seconds."
                                   << espera;
        QTest::newRow("intentos") << "Request rate limit reached" << espera;
        QTest::newRow("sin regla") << "Algo Raro"
                                   << "";
        // Every other text of the sign-in service: none has a rule, so the screens show it as it came (a
        // confirmation, a code and an existing address are told apart before, by kind).
        for (const char* sinRegla :
             {"Email not confirmed", "A user with this email address has already been registered",
              "Token has expired or is invalid", "Invalid Refresh Token: Refresh Token Not Found",
              "Invalid Refresh Token: Already Used", "Session from session_id claim in JWT does not exist",
              "invalid JWT: unable to parse or verify signature",
              "This endpoint requires a valid Bearer token", "invalid flow state, no valid flow state found",
              "code challenge does not match previously saved code verifier",
              "Unsupported provider: provider is not enabled", "unsupported_grant_type",
              "Changing the email address is not supported",
              "Processing this request timed out, please retry after a moment.",
              "Unexpected failure, please check server logs"})
            QTest::newRow(sinRegla) << sinRegla << "";
    }
    void traduccion() {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(traducirTexto(texto), esperado);
        // Through an error reply of either service, the server's own message decides.
        for (const char* clave : {"message", "msg", "error_description"}) {
            const ErrorServidor e = ErrorServidor::http(400, cuerpoError(QLatin1String(clave), texto));
            QCOMPARE(traducir(e), esperado.isEmpty() ? texto : esperado);
        }
    }

    // An error reply is read by its code first, whatever its text says; the text decides only when the code
    // is missing or unknown.
    void traduccionPorCodigo_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("esperado");
        const QString permiso = QStringLiteral("No tienes permiso para hacer este cambio.");
        const QString cuenta = QStringLiteral("Ya existe una cuenta con ese correo. Inicia sesión.");
        const QString espera = QStringLiteral("Espera un minuto antes de intentarlo otra vez.");
        // Tables: the SQLSTATE, with the server's messages in another language.
        QTest::newRow("rls") << QByteArray(R"({"code":"42501","message":"la nueva fila viola la política"})")
                             << "42501" << permiso;
        QTest::newRow("fk") << QByteArray(R"({"code":"23503","message":"clave foránea"})") << "23503"
                            << "Algo de lo que elegiste ya no existe. Vuelve a cargar e inténtalo otra vez.";
        QTest::newRow("único") << QByteArray(R"({"code":"23505","message":"llave duplicada"})") << "23505"
                               << "Eso ya existe.";
        QTest::newRow("estado sin regla, texto con regla")
            << QByteArray(R"({"code":"P0001","message":"permission denied for project x"})") << "P0001"
            << permiso;
        QTest::newRow("estado y texto sin regla")
            << QByteArray(R"({"code":"XX000","message":"Algo Raro"})") << "XX000"
            << "Algo Raro";
        // Sign-in: `error_code`, while `code` is the HTTP status as a number.
        QTest::newRow("credenciales")
            << QByteArray(R"({"code":400,"error_code":"invalid_credentials","msg":"x"})")
            << "invalid_credentials"
            << "Correo o contraseña incorrectos.";
        QTest::newRow("usuario existe")
            << QByteArray(R"({"code":422,"error_code":"user_already_exists","msg":"x"})")
            << "user_already_exists" << cuenta;
        QTest::newRow("correo existe")
            << QByteArray(
                   R"({"code":422,"error_code":"email_exists","msg":"A user with this email address has already been registered"})")
            << "email_exists" << cuenta;
        QTest::newRow("misma") << QByteArray(R"({"code":422,"error_code":"same_password","msg":"x"})")
                               << "same_password"
                               << "La contraseña nueva debe ser distinta a la actual.";
        QTest::newRow("débil") << QByteArray(
                                      R"({"code":422,"error_code":"weak_password","msg":"Known to be weak"})")
                               << "weak_password"
                               << "La contraseña debe tener al menos 6 caracteres.";
        QTest::newRow("correo") << QByteArray(
                                       R"({"code":400,"error_code":"email_address_invalid","msg":"x"})")
                                << "email_address_invalid"
                                << "Escribe un correo válido.";
        QTest::newRow("cuota de correos")
            << QByteArray(R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"x"})")
            << "over_email_send_rate_limit" << espera;
        QTest::newRow("cuota de peticiones")
            << QByteArray(R"({"code":429,"error_code":"over_request_rate_limit","msg":"x"})")
            << "over_request_rate_limit" << espera;
        QTest::newRow("código desconocido, texto con regla")
            << QByteArray(R"({"code":400,"error_code":"nuevo_codigo","msg":"Invalid login credentials"})")
            << "nuevo_codigo"
            << "Correo o contraseña incorrectos.";
        QTest::newRow("sin código") << QByteArray(R"({"code":400,"msg":"User already registered"})") << ""
                                    << cuenta;
        QTest::newRow("código desconocido, sin regla")
            << QByteArray(R"({"code":400,"error_code":"validation_failed","msg":"Malformed Query"})")
            << "validation_failed"
            << "Malformed Query";
    }
    void traduccionPorCodigo() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, codigo);
        QFETCH(QString, esperado);
        const ErrorServidor e = ErrorServidor::http(400, cuerpo);
        QCOMPARE(e.codigo(), codigo);
        QCOMPARE(codigoDe(e), codigo);
        QCOMPARE(traducir(e), esperado);
    }

    // What the store shows of a failure never carries the backend's English: a reply that no rule knows is
    // told by its kind and status.
    void descripcionParaLaPersona_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("refusal with a rule")
            << 403 << QByteArray(R"({"code":"42501","message":"new row violates row-level security policy"})")
            << "No tienes permiso para hacer este cambio.";
        QTest::newRow("database away behind the gateway")
            << 503 << QByteArray(R"({"message":"Could not connect to the database"})")
            << "No se pudo conectar con el servidor.";
        QTest::newRow("unknown refusal") << 409 << QByteArray(R"({"message":"conflicting key value"})")
                                         << "El servidor respondió con el error 409.";
        QTest::newRow("no body") << 500 << QByteArray() << "El servidor respondió con el error 500.";
    }
    void descripcionParaLaPersona() {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, esperado);
        QCOMPARE(describir(ErrorServidor::http(estado, cuerpo)), esperado);
    }

    // A throttled request is told with the wait the backend gave in Retry-After: the one-minute sentence
    // while that is true, the real wait otherwise.
    void esperaDeUnaNegativa_data() {
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QString>("esperado");
        const QByteArray bloqueo = R"({"code":429,"error_code":"over_request_rate_limit","msg":"x"})";
        const QByteArray correos = R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"x"})";
        const QByteArray sinCodigo =
            R"({"code":429,"msg":"For security purposes, you can only request this after 40 seconds."})";
        const QString minuto = QStringLiteral("Espera un minuto antes de intentarlo otra vez.");
        QTest::newRow("sin cabecera") << bloqueo << QByteArray() << minuto;
        QTest::newRow("cabecera ilegible")
            << bloqueo << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << minuto;
        QTest::newRow("pocos segundos") << sinCodigo << QByteArray("40") << minuto;
        QTest::newRow("el primer bloqueo") << bloqueo << QByteArray("60") << minuto;
        QTest::newRow("minuto y medio") << bloqueo << QByteArray("90") << minuto;
        QTest::newRow("apenas más") << bloqueo << QByteArray("91")
                                    << "Espera 2 minutos antes de intentarlo otra vez.";
        QTest::newRow("el segundo bloqueo")
            << bloqueo << QByteArray(" 120 ") << "Espera 2 minutos antes de intentarlo otra vez.";
        QTest::newRow("el tope") << bloqueo << QByteArray("900")
                                 << "Espera 15 minutos antes de intentarlo otra vez.";
        QTest::newRow("cuota de correos por hora")
            << correos << QByteArray("3541") << "Espera 60 minutos antes de intentarlo otra vez.";
        QTest::newRow("horas") << correos << QByteArray("7201")
                               << "Espera 3 horas antes de intentarlo otra vez.";
        QTest::newRow("otra negativa no cambia")
            << QByteArray(R"({"code":400,"error_code":"invalid_credentials","msg":"x"})") << QByteArray("900")
            << "Correo o contraseña incorrectos.";
    }
    void esperaDeUnaNegativa() {
        QFETCH(QByteArray, cuerpo);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QString, esperado);
        QCOMPARE(traducir(ErrorServidor::http(429, cuerpo, ClienteHttp::segundosDeEspera(retryAfter))),
                 esperado);
    }

    void traduccionDeLaRed_data() {
        QTest::addColumn<ErrorServidor::Tipo>("tipo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("sin conexión") << ErrorServidor::Tipo::SinConexion << "Sin conexión a internet.";
        QTest::newRow("no conecta") << ErrorServidor::Tipo::NoConecta << "Sin conexión a internet.";
        QTest::newRow("tiempo") << ErrorServidor::Tipo::TiempoAgotado
                                << "El servidor tardó demasiado en responder.";
    }
    void traduccionDeLaRed() {
        QFETCH(ErrorServidor::Tipo, tipo);
        QFETCH(QString, esperado);
        QCOMPARE(traducir(ErrorServidor::red(tipo)), esperado);
    }

    void erroresDeLaRedSeClasifican_data() {
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<ErrorServidor::Tipo>("tipo");
        QTest::newRow("rechazo") << QNetworkReply::ConnectionRefusedError << ErrorServidor::Tipo::NoConecta;
        QTest::newRow("host") << QNetworkReply::HostNotFoundError << ErrorServidor::Tipo::SinConexion;
        QTest::newRow("tiempo") << QNetworkReply::TimeoutError << ErrorServidor::Tipo::TiempoAgotado;
        QTest::newRow("tls") << QNetworkReply::SslHandshakeFailedError << ErrorServidor::Tipo::Red;
    }
    void erroresDeLaRedSeClasifican() {
        QFETCH(QNetworkReply::NetworkError, error);
        QTEST(ClienteHttp::tipoDeError(error), "tipo");
    }

    void errorSinReglaConservaSuTexto() {
        const ErrorServidor e = ErrorServidor::http(400, cuerpoError("message", "Column Xyz Does Not Exist"));
        QCOMPARE(traducir(e), QStringLiteral("Column Xyz Does Not Exist"));
        QCOMPARE(traducir(std::runtime_error("Otro Fallo")), QStringLiteral("Otro Fallo"));
    }

    void lecturas() {
        PeticionesRest::Lectura l;
        l.tabla = "ideas_mensajes";
        l.orden = "creado.desc";
        l.limite = 2000;
        l.donde("archivado", "eq.false");
        const Peticion p = PeticionesRest::leer(l);
        QCOMPARE(p.metodo, QByteArray("GET"));
        QCOMPARE(p.ruta, QStringLiteral("/rest/v1/ideas_mensajes"));
        QCOMPARE(p.consulta.toString(QUrl::FullyEncoded),
                 QStringLiteral("select=*&archivado=eq.false&order=creado.desc&limit=2000"));
        QCOMPARE(cabecera(p, "Accept"), QByteArray("application/json"));
        l.unica = true;
        QCOMPARE(cabecera(PeticionesRest::leer(l), "Accept"),
                 QByteArray("application/vnd.pgrst.object+json"));
    }

    void escrituras() {
        const QJsonObject fila{{"id", "a"}};
        const Peticion upsert = PeticionesRest::combinar("publicaciones", fila);
        QCOMPARE(upsert.metodo, QByteArray("POST"));
        QCOMPARE(cabecera(upsert, "Prefer"), QByteArray("resolution=merge-duplicates,return=minimal"));
        QVERIFY(upsert.consulta.isEmpty());
        QCOMPARE(cuerpoDe(upsert), fila);

        const Peticion alta = PeticionesRest::insertar("invitaciones", fila);
        QCOMPARE(cabecera(alta, "Prefer"), QByteArray("return=minimal"));

        const Peticion baja =
            PeticionesRest::borrar("proyecto_miembros", {{"proyecto_id", "p"}, {"perfil_id", "u"}});
        QCOMPARE(baja.metodo, QByteArray("DELETE"));
        QCOMPARE(baja.consulta.toString(), QStringLiteral("proyecto_id=eq.p&perfil_id=eq.u"));

        const Peticion cambio =
            PeticionesRest::actualizar("perfiles", {{"id", "u"}}, {{"nombre", "Ana"}}, true);
        QCOMPARE(cambio.metodo, QByteArray("PATCH"));
        QCOMPARE(cabecera(cambio, "Prefer"), QByteArray("return=representation"));

        const Peticion rpc = PeticionesRest::rpc("estado_claude", {{"p", "x"}});
        QCOMPARE(rpc.ruta, QStringLiteral("/rest/v1/rpc/estado_claude"));
    }

    // Only a refused refresh token ends the session; every other failure of a timed refresh is tried again,
    // waiting twice as long each time up to five minutes.
    void refrescoFallido_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("rechazo");
        const int http = int(ErrorServidor::Tipo::Http);
        QTest::newRow("token desconocido") << 400 << http << true;
        QTest::newRow("sin autorización") << 401 << http << true;
        QTest::newRow("sesión cerrada") << 403 << http << true;
        QTest::newRow("tiempo agotado en el servidor") << 408 << http << false;
        QTest::newRow("demasiadas peticiones") << 429 << http << false;
        QTest::newRow("error interno") << 500 << http << false;
        QTest::newRow("proxy sin backend") << 502 << http << false;
        QTest::newRow("no disponible") << 503 << http << false;
        QTest::newRow("sin red") << 0 << int(ErrorServidor::Tipo::SinConexion) << false;
        QTest::newRow("respuesta ilegible") << 0 << int(ErrorServidor::Tipo::Decodificacion) << false;
    }
    void refrescoFallido() {
        QFETCH(int, status);
        QFETCH(int, tipo);
        const ErrorServidor e(ErrorServidor::Tipo(tipo), QStringLiteral("x"), status);
        QTEST(ClienteAuth::esRechazoDelToken(e), "rechazo");
    }

    void esperasDelReintento() {
        using namespace std::chrono_literals;
        const QList<std::chrono::milliseconds> esperadas{2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s, 300s, 300s};
        for (int i = 0; i < esperadas.size(); ++i)
            QCOMPARE(ClienteAuth::esperaReintento(i).count(), esperadas[i].count());
        QCOMPARE(ClienteAuth::esperaReintento(1000).count(), std::chrono::milliseconds(300s).count());
    }

    void peticionesDeAcceso() {
        const Peticion p = PeticionesAuth::contrasena("a@b.c", "secreto");
        QCOMPARE(p.ruta, QStringLiteral("/auth/v1/token"));
        QCOMPARE(p.consulta.toString(), QStringLiteral("grant_type=password"));
        QCOMPARE(cuerpoDe(p), (QJsonObject{{"email", "a@b.c"}, {"password", "secreto"}}));

        const Peticion r = PeticionesAuth::registro("a@b.c", "x", {{"nombre", "Ana"}});
        QCOMPARE(cuerpoDe(r).value("data").toObject(), (QJsonObject{{"nombre", "Ana"}}));

        QCOMPARE(cuerpoDe(PeticionesAuth::verificacion("recovery", "a@b.c", "123456")),
                 (QJsonObject{{"type", "recovery"}, {"email", "a@b.c"}, {"token", "123456"}}));
        QCOMPARE(PeticionesAuth::salida("global").consulta.toString(), QStringLiteral("scope=global"));
        QVERIFY(!cuerpoDe(PeticionesAuth::idToken("apple", "tok", "")).contains("nonce"));
    }

    void direccionDelProveedor() {
        const QUrlQuery q =
            PeticionesAuth::autorizacion("apple", "varoviriraroz://auth?estado=x1", "name email", "DESAFIO",
                                         {{"prompt", "select_account"}});
        const QUrl url = QUrl("http://127.0.0.1:1/auth/v1/authorize?" + q.toString(QUrl::FullyEncoded));
        const QUrlQuery leida(url);
        QCOMPARE(leida.queryItemValue("redirect_to", QUrl::FullyDecoded),
                 QStringLiteral("varoviriraroz://auth?estado=x1"));
        QCOMPARE(leida.queryItemValue("scopes", QUrl::FullyDecoded), QStringLiteral("name email"));
        QCOMPARE(leida.queryItemValue("code_challenge_method"), QStringLiteral("s256"));
        QCOMPARE(leida.queryItemValue("prompt"), QStringLiteral("select_account"));
    }

    void desafioPkce() {
        // S256 computed by an independent implementation.
        QCOMPARE(ClienteAuth::desafio("dBjftJeZ4CVP-mJ92K9qrEQvYaqOSPuMWXmbYs1Uv2s"),
                 QStringLiteral("yxgzCd99FkvK65V5qODm4i4uZMmNxCulpmJbqEEu7zI"));
        const QString v = ClienteAuth::nuevoVerificador();
        QVERIFY(v.size() >= 43 && v.size() <= 128);
        QVERIFY(v != ClienteAuth::nuevoVerificador());
    }

    void cuerpoDeLaClave_data() {
        QTest::addColumn<std::optional<QString>>("clave");
        QTest::addColumn<bool>("quitar");
        QTest::addColumn<std::optional<bool>>("activo");
        QTest::addColumn<QByteArray>("esperado");
        QTest::newRow("poner") << std::optional<QString>("sk-1") << false << std::optional<bool>()
                               << QByteArray(
                                      "{\"accion\":\"configurar\",\"clave\":\"sk-1\",\"proyecto\":\"p\"}");
        QTest::newRow("quitar gana a la clave")
            << std::optional<QString>("sk-1") << true << std::optional<bool>()
            << QByteArray("{\"accion\":\"configurar\",\"clave\":null,\"proyecto\":\"p\"}");
        QTest::newRow("apagar") << std::optional<QString>() << false << std::optional<bool>(false)
                                << QByteArray(
                                       "{\"accion\":\"configurar\",\"activo\":false,\"proyecto\":\"p\"}");
        QTest::newRow("nada") << std::optional<QString>() << false << std::optional<bool>()
                              << QByteArray("{\"accion\":\"configurar\",\"proyecto\":\"p\"}");
    }
    void cuerpoDeLaClave() {
        QFETCH(std::optional<QString>, clave);
        QFETCH(bool, quitar);
        QFETCH(std::optional<bool>, activo);
        QFETCH(QByteArray, esperado);
        QCOMPARE(QJsonDocument(ServidorHttp::cuerpoConfigurar("p", clave, quitar, activo))
                     .toJson(QJsonDocument::Compact),
                 esperado);
    }

    void rutaDeLaFoto() {
        QCOMPARE(ServidorHttp::rutaFoto("u1", 1700000000900), QStringLiteral("u1/foto-1700000000.jpg"));
        QCOMPARE(ServidorHttp::rutaFoto("u1", 1700000001000), QStringLiteral("u1/foto-1700000001.jpg"));
    }

    void proveedores_data() {
        QTest::addColumn<QByteArray>("documento");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("apple")
            << QByteArray("{\"external\":{\"apple\":true,\"google\":false,\"github\":true,\"email\":true}}")
            << QStringList{"apple"};
        QTest::newRow("ambos") << QByteArray("{\"external\":{\"apple\":true,\"google\":true}}")
                               << QStringList{"apple", "google"};
        QTest::newRow("sin external") << QByteArray("{\"disable_signup\":false}") << QStringList{};
        QTest::newRow("no booleano") << QByteArray("{\"external\":{\"apple\":\"yes\"}}") << QStringList{};
        QTest::newRow("html") << QByteArray("<html>502</html>") << QStringList{};
    }
    void proveedores() {
        QFETCH(QByteArray, documento);
        QFETCH(QStringList, esperado);
        QStringList r = ServidorHttp::leerProveedores(documento).values();
        r.sort();
        QCOMPARE(r, esperado);
    }

    void direccionDelServidor_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("local") << "http://127.0.0.1:54321"
                               << "http://127.0.0.1:54321";
        QTest::newRow("localhost") << "http://localhost:8000/"
                                   << "http://localhost:8000";
        QTest::newRow("ipv6") << "http://[::1]:9/"
                              << "http://[::1]:9";
        QTest::newRow("https") << "https://api.ejemplo.org/base/"
                               << "https://api.ejemplo.org/base";
        QTest::newRow("http remoto") << "http://api.ejemplo.org"
                                     << "";
        QTest::newRow("relativa") << "/rest"
                                  << "";
        QTest::newRow("otro esquema") << "ftp://127.0.0.1"
                                      << "";
        QTest::newRow("basura") << "no es una url"
                                << "";
        QTest::newRow("con credenciales") << "https://yo:clave@api.ejemplo.org"
                                          << "";
    }
    void direccionDelServidor() {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(Configuracion::validarUrl(texto).toString(), esperado);
    }

    void configuracionDelEntorno() {
        qputenv("PELMARO_CONFIG_CLIENTE", "/nonexistent/cliente.conf");
        qputenv("PELMARO_URL", "http://remoto.ejemplo.org");
        qputenv("PELMARO_CLAVE_PUBLICA", "sb_publishable_x");
        Configuracion::recargar();
        QVERIFY(!Configuracion::lista()); // a key without a usable address is not a configured backend
        qputenv("PELMARO_URL", "http://127.0.0.1:1");
        Configuracion::recargar();
        QVERIFY(Configuracion::lista());
        qputenv("PELMARO_CLAVE_PUBLICA", "PENDIENTE");
        Configuracion::recargar();
        QVERIFY(!Configuracion::lista());
        qputenv("PELMARO_CLAVE_PUBLICA", "");
        Configuracion::recargar();
        QVERIFY(Configuracion::lista());
    }

    void configuracionDelArchivo() {
        QTemporaryDir dir;
        QFile f(dir.filePath("cliente.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# ajustes\nPELMARO_URL = http://127.0.0.1:4000\nPELMARO_CLAVE_PUBLICA=clave-local\n");
        f.close();
        qunsetenv("PELMARO_URL");
        qunsetenv("PELMARO_CLAVE_PUBLICA");
        qputenv("PELMARO_CONFIG_CLIENTE", f.fileName().toUtf8());
        Configuracion::recargar();
        QCOMPARE(Configuracion::url().toString(), QStringLiteral("http://127.0.0.1:4000"));
        QCOMPARE(Configuracion::clavePublica(), QStringLiteral("clave-local"));
        qunsetenv("PELMARO_CONFIG_CLIENTE");
    }

    // With nothing set, the local backend of the development script, with the key it keeps.
    void configuracionDelBackendLocal() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("pelmaro"));
        QFile f(dir.filePath("pelmaro/secretos"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PELMARO_JWT_SECRETO=no-se-lee\nPELMARO_CLAVE_PUBLICA=clave-del-script\n");
        f.close();
        qunsetenv("PELMARO_URL");
        qunsetenv("PELMARO_CLAVE_PUBLICA");
        qputenv("PELMARO_CONFIG_CLIENTE", dir.filePath("no-existe.conf").toUtf8());
        qputenv("XDG_STATE_HOME", dir.path().toUtf8());
        Configuracion::recargar();
        QCOMPARE(Configuracion::url().toString(), QStringLiteral("http://127.0.0.1:54321"));
        QCOMPARE(Configuracion::clavePublica(), QStringLiteral("clave-del-script"));
        QCOMPARE(Configuracion::servicioLlavero(), QStringLiteral("pelmaro-social"));
        QCOMPARE(Configuracion::carpetaAjustes(), QStringLiteral("Pelmaro"));
        // A second person on this machine: the same backend and key, a session and settings of its own.
        qputenv("PELMARO_PERFIL", "segunda");
        Configuracion::recargar();
        QCOMPARE(Configuracion::clavePublica(), QStringLiteral("clave-del-script"));
        QCOMPARE(Configuracion::servicioLlavero(), QStringLiteral("pelmaro-social-segunda"));
        QCOMPARE(Configuracion::carpetaAjustes(), QStringLiteral("Pelmaro-segunda"));
        // A name that could reach outside its folder is refused, not shortened.
        for (const char* mal :
             {"../otra", "con espacio", "barra/", "muy-largo-de-mas-de-treinta-y-dos-letras"}) {
            qputenv("PELMARO_PERFIL", mal);
            QVERIFY2(!Configuracion::perfil(), mal);
        }
        qunsetenv("PELMARO_PERFIL");
        // Never for another address.
        qputenv("PELMARO_URL", "https://api.ejemplo.org");
        Configuracion::recargar();
        QCOMPARE(Configuracion::clavePublica(), QStringLiteral("PENDIENTE"));
        QVERIFY(!Configuracion::lista());
        qunsetenv("PELMARO_URL");
        qunsetenv("PELMARO_CONFIG_CLIENTE");
        qunsetenv("XDG_STATE_HOME");
        Configuracion::recargar();
    }

    void canalesDeCambios() {
        const QUrl ws = ClienteRealtime::direccion(QUrl("https://api.ejemplo.org"), "k");
        QCOMPARE(ws.toString(),
                 QStringLiteral("wss://api.ejemplo.org/realtime/v1/websocket?apikey=k&vsn=1.0.0"));
        const QJsonObject carga = ClienteRealtime::cargaUnion({"proyectos", "publicaciones"}, "tok");
        QCOMPARE(carga.value("access_token").toString(), QStringLiteral("tok"));
        const QJsonArray cambios = carga.value("config").toObject().value("postgres_changes").toArray();
        QCOMPARE(cambios.size(), 2);
        QCOMPARE(cambios.at(1).toObject(),
                 (QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "publicaciones"}}));
    }

    void retornoDelNavegador_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<bool>("aceptada");
        QTest::newRow("su flujo") << "varoviriraroz://auth?estado=e1&code=abc" << true;
        QTest::newRow("esquema en mayúsculas") << "VaroviriRaroz://auth?estado=e1&code=abc" << true;
        QTest::newRow("otro flujo") << "varoviriraroz://auth?estado=e2&code=abc" << false;
        QTest::newRow("sin estado") << "varoviriraroz://auth?code=abc" << false;
        QTest::newRow("estado repetido") << "varoviriraroz://auth?estado=e1&estado=e2&code=abc" << false;
        QTest::newRow("otro esquema") << "https://auth?estado=e1&code=abc" << false;
        QTest::newRow("otro host") << "varoviriraroz://otro?estado=e1&code=abc" << false;
    }
    void retornoDelNavegador() {
        QFETCH(QString, direccion);
        QTEST(RetornoWeb::corresponde(direccion, "varoviriraroz", "e1"), "aceptada");
    }
};

QTEST_GUILESS_MAIN(PruebaReglas)
#include "PruebaReglas.moc"
