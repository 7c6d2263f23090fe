// Mail over SMTP to a loopback responder that records the conversation.
#include "auth/EntregaCorreos.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <thread>

using namespace gateway::auth;
namespace asio = boost::asio;

namespace {

// Accepts one SMTP session, answers every command positively (or refuses RCPT when asked) and keeps
// the envelope and the data.
class SmtpFalso {
public:
    // Port 0 lets the system pick a free one, so tests can run side by side; puerto() then reports
    // which it was.
    explicit SmtpFalso(bool rechazarDestinatario = false)
        : aceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), rechazar_(rechazarDestinatario),
          hilo_([this] { atender(); }) {}
    ~SmtpFalso() {
        boost::system::error_code ec;
        aceptor_.close(ec);
        // The thread works on this object's members, so it has to finish before they are
        // destroyed.
        hilo_.join();
    }
    unsigned short puerto() const { return aceptor_.local_endpoint().port(); }

    // Command lines without their CRLF, in the order received. The message text goes to datos
    // instead.
    std::vector<std::string> comandos;
    std::string datos;

private:
    void atender() {
        boost::system::error_code ec;
        asio::ip::tcp::socket s(io_);
        aceptor_.accept(s, ec);
        if (ec)
            return;
        asio::streambuf entrada;
        auto decir = [&](const std::string& linea) { asio::write(s, asio::buffer(linea + "\r\n"), ec); };
        // Reads up to and including fin. read_until may fetch more than that, so only n bytes are
        // consumed and the rest waits in entrada for the next call. On an error n is 0 and the
        // text comes back empty.
        auto leer = [&](const char* fin) {
            auto n = asio::read_until(s, entrada, fin, ec);
            std::string texto(asio::buffers_begin(entrada.data()), asio::buffers_begin(entrada.data()) + n);
            entrada.consume(n);
            return texto;
        };
        decir("220 falso ESMTP");
        while (!ec) {
            auto linea = leer("\r\n");
            // Has to come before the resize: on an empty line, size() - 2 would wrap around to a
            // huge number.
            if (ec)
                break;
            linea.resize(linea.size() - 2);
            comandos.push_back(linea);
            if (linea.starts_with("EHLO"))
                decir("250 falso");
            else if (linea.starts_with("RCPT") && rechazar_)
                decir("550 no such user");
            else if (linea == "DATA") {
                decir("354 go ahead");
                // What is kept is the raw text from the wire, with doubled dots and the closing
                // dot line still in it.
                datos = leer("\r\n.\r\n");
                decir("250 queued");
            } else if (linea == "QUIT") {
                decir("221 bye");
                break;
            } else
                decir("250 ok");
        }
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor aceptor_;
    bool rechazar_;
    // Declared last because members are built in this order: the thread starts at once and uses
    // the acceptor and the flag, which must exist by then.
    std::thread hilo_;
};

TEST(Smtp, DeliversEnvelopeAndDotStuffedBody) {
    SmtpFalso smtp;
    EntregaCorreos::Config config{"", "smtp://127.0.0.1:" + std::to_string(smtp.puerto()),
                                  "Pelmaro Social <no-responder@pelmaro.test>"};
    auto fallo = EntregaCorreos::enviar(config, "ana@ejemplo.mx", "Tu código", "Código 123456\n.\nfin");
    // enviar returns a text only on failure. The message part of the macro is evaluated only when
    // the check fails, so *fallo is never read while empty.
    EXPECT_FALSE(fallo) << *fallo;
    auto tiene = [&](const std::string& c) {
        return std::find(smtp.comandos.begin(), smtp.comandos.end(), c) != smtp.comandos.end();
    };
    // The envelope takes the bare address out of the configured sender, without the display name.
    EXPECT_TRUE(tiene("MAIL FROM:<no-responder@pelmaro.test>"));
    EXPECT_TRUE(tiene("RCPT TO:<ana@ejemplo.mx>"));
    EXPECT_NE(smtp.datos.find("To: ana@ejemplo.mx\r\n"), std::string::npos);
    // A line with a single dot would end the message early, so it must travel as two dots. "fin"
    // after it shows that the rest of the body arrived, and the last dot is the real terminator.
    EXPECT_NE(smtp.datos.find("\r\n\r\nCódigo 123456\r\n..\r\nfin\r\n.\r\n"), std::string::npos)
        << smtp.datos;
}

TEST(Smtp, ARefusedRecipientIsAFailureWithoutTheBody) {
    // The responder answers RCPT with 550, so delivery fails after the connection and the sender
    // were accepted.
    SmtpFalso smtp(true);
    EntregaCorreos::Config config{"", "smtp://127.0.0.1:" + std::to_string(smtp.puerto()), "x@pelmaro.test"};
    auto fallo = EntregaCorreos::enviar(config, "nadie@ejemplo.mx", "Tu código", "Código 654321");
    ASSERT_TRUE(fallo);
    // The body carries a sign-in code, so the failure text must not repeat it wherever that text
    // ends up.
    EXPECT_EQ(fallo->find("654321"), std::string::npos);
}

} // namespace
