/*
 * Sends queued mails from a background thread. bucle wakes about once a second, claims up to 20
 * unsent rows inside a transaction, passes each to enviar and records the outcome in that same
 * transaction. enviar builds the text with mensaje and lets libcurl pull it through leer, or
 * prints the mail when no SMTP URL is set. The constructor starts the thread; the destructor sets
 * parar_ under cerrojo_ and joins it.
 */
#include "EntregaCorreos.h"

#include "nucleo/Bitacora.h"
#include "nucleo/ConexionBd.h"

#include <cstdio>
#include <ctime>
#include <curl/curl.h>
#include <memory>

namespace gateway::auth {

namespace {

// A read position over a message that is borrowed, not copied, so the string must outlive the
// transfer.
struct Lectura {
    const std::string& datos;
    std::size_t posicion = 0;
};

// libcurl calls this repeatedly until it returns 0, which marks the end of the mail. posicion
// never passes the size of datos, so the subtraction cannot wrap.
std::size_t leer(char* destino, std::size_t tam, std::size_t n, void* origen) {
    auto* l = static_cast<Lectura*>(origen);
    std::size_t cuanto = std::min(tam * n, l->datos.size() - l->posicion);
    l->datos.copy(destino, cuanto, l->posicion);
    l->posicion += cuanto;
    return cuanto;
}

// A header value as an RFC 2047 encoded word when it is not plain ASCII.
std::string cabecera(const std::string& valor) {
    // Control characters and DEL count as not plain too, so a tab is enough to have the value
    // encoded.
    bool ascii = true;
    for (unsigned char c : valor)
        ascii = ascii && c >= 0x20 && c < 0x7f;
    if (ascii)
        return valor;
    static constexpr char tabla[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    // Base64, three bytes to four characters, with '=' where the last group falls short. The two
    // bytes C3 A9 of "é" give n = 0xC3A900, the indexes 48, 58 and 36, and so "w6k=".
    for (std::size_t i = 0; i < valor.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(valor[i]) << 16;
        if (i + 1 < valor.size())
            n |= static_cast<unsigned char>(valor[i + 1]) << 8;
        if (i + 2 < valor.size())
            n |= static_cast<unsigned char>(valor[i + 2]);
        b64 += tabla[(n >> 18) & 63];
        b64 += tabla[(n >> 12) & 63];
        b64 += i + 1 < valor.size() ? tabla[(n >> 6) & 63] : '=';
        b64 += i + 2 < valor.size() ? tabla[n & 63] : '=';
    }
    return "=?UTF-8?B?" + b64 + "?=";
}

// Header fields never carry a line break from the data.
std::string enUnaLinea(std::string valor) {
    for (auto& c : valor)
        if (c == '\r' || c == '\n')
            c = ' ';
    return valor;
}

} // namespace

// hilo_ is declared last in the class, so the settings, the mutex, the condition variable and
// parar_ are ready before bucle starts to use them. That member order must be kept.
EntregaCorreos::EntregaCorreos(Config config) : config_(std::move(config)), hilo_([this] { bucle(); }) {}

EntregaCorreos::~EntregaCorreos() {
    {
        // Changing the flag under the lock keeps the notification from falling between the check
        // of parar_ and the start of the wait. The loop looks at the flag only between batches, so
        // the join may last until the current batch is done.
        std::lock_guard bloqueo(cerrojo_);
        parar_ = true;
    }
    aviso_.notify_all();
    hilo_.join();
}

// A line break inside a header value would start a new header, hence enUnaLinea on all three
// values. For the subject it runs before cabecera, so a break becomes a space and does not force
// the encoding by itself.
std::string EntregaCorreos::mensaje(const std::string& remitente, const std::string& para,
                                    const std::string& asunto, const std::string& cuerpo) {
    char fecha[64];
    std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::strftime(fecha, sizeof fecha, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    std::string m = "Date: " + std::string(fecha) + "\r\nFrom: " + enUnaLinea(remitente) +
                    "\r\nTo: " + enUnaLinea(para) + "\r\nSubject: " + cabecera(enUnaLinea(asunto)) +
                    "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                    "Content-Transfer-Encoding: 8bit\r\n\r\n";
    for (std::size_t i = 0; i < cuerpo.size(); ++i) {
        // Bare line feeds become CRLF; libcurl itself doubles a leading dot on the wire.
        if (cuerpo[i] == '\n' && (i == 0 || cuerpo[i - 1] != '\r'))
            m += '\r';
        m += cuerpo[i];
    }
    return m + "\r\n";
}

std::optional<std::string> EntregaCorreos::enviar(const Config& config, const std::string& para,
                                                  const std::string& asunto, const std::string& cuerpo) {
    if (!config.smtp) {
        // Development only: without SMTP the mail, sign-up codes included, goes to the console.
        std::printf("---- correo para %s ----\nAsunto: %s\n%s\n---- fin del correo ----\n", para.c_str(),
                    asunto.c_str(), cuerpo.c_str());
        std::fflush(stdout);
        return std::nullopt;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return "curl_easy_init failed";
    std::string datos = mensaje(config.remitente, para, asunto, cuerpo);
    Lectura lectura{datos};
    std::string desde = config.remitente;
    // The envelope sender is the bare address, without the display name. With '<' at index 4 and
    // '>' at index 8, substr(5, 3) takes the three characters between them; without brackets the
    // whole text is used.
    if (auto a = desde.find('<'), b = desde.find('>'); a != std::string::npos && b > a)
        desde = desde.substr(a + 1, b - a - 1);
    // libcurl does not copy this list, so it has to stay alive until the transfer is over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> destinatarios(
        curl_slist_append(nullptr, para.c_str()), &curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_URL, config.smtp->c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl.get(), CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, desde.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, destinatarios.get());
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, &leer);
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &lectura);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    CURLcode codigo = curl_easy_perform(curl.get());
    if (codigo != CURLE_OK)
        return std::string(curl_easy_strerror(codigo));
    return std::nullopt;
}

void EntregaCorreos::bucle() {
    std::unique_ptr<ConexionBd> bd;
    const ContextoBd contexto{"auth_gateway", "{}", "", ""};
    const bool porSmtp = config_.smtp.has_value();
    for (;;) {
        {
            // This wait is also the pause between polls: true means that parar_ was set, false
            // that a second went by. The lock is released before any database or mail work.
            std::unique_lock bloqueo(cerrojo_);
            if (aviso_.wait_for(bloqueo, std::chrono::seconds(1), [this] { return parar_; }))
                return;
        }
        try {
            // Connecting inside the try means that a database that is down is logged and tried
            // again in the next round, and the thread lives on.
            if (!bd)
                bd = std::make_unique<ConexionBd>(config_.bd);
            // The row locks last until the transaction ends, so they cover the sending too, and
            // other gateways skip these rows meanwhile.
            bd->transaccion(contexto, [&](ConexionBd& c) {
                auto pendientes = c.consulta("select id::text, para, asunto, cuerpo from privado.correos"
                                             " where enviado is null and intentos < 5 order by id limit 20"
                                             " for update skip locked");
                for (const auto& fila : pendientes.filas) {
                    // A mail that fails does not stop the batch: the reason is logged and
                    // recorded, and the loop goes on. The three text columns are dereferenced
                    // without a test, so they must not be null.
                    auto fallo = enviar(config_, *fila[1], *fila[2], *fila[3]);
                    if (fallo)
                        Bitacora::error("mail " + *fila[0] + " not delivered: " + *fallo);
                    // The boolean says whether SMTP is configured, not whether the mail went out;
                    // that is told by the last argument, which is empty on success.
                    c.consulta("select privado.correo_entregado($1::bigint, $2::boolean, $3)",
                               {fila[0], std::string(porSmtp ? "true" : "false"), fallo});
                }
            });
        } catch (const std::exception& e) {
            Bitacora::error(std::string("mail delivery: ") + e.what());
            // Drops the connection after any failure, so the next round starts with a new one.
            bd.reset();
        }
    }
}

} // namespace gateway::auth
