// Public reads of large objects against the real gateway: whole and intact, and a reader that stops
// reading holds up nobody else.
#include "../EntornoPrueba.h"
#include "../GatewayHijo.h"
#include "nucleo/ConexionBd.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using gateway::ConexionBd;
namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

constexpr std::uint64_t mib = 1024 * 1024;

// Each MiB of a big object starts with its own number; the rest is a hole. The file is sparse, yet a
// piece sent twice, skipped or out of order changes what is read back.
std::uint64_t marca(std::uint64_t n) {
    return 0x5045'4c4d'0000'0000ULL + n;
}

// MiB blocks of a body that differ from what publicarGrande wrote.
std::uint64_t bloquesMalos(std::string_view cuerpo, std::uint64_t mibs) {
    if (cuerpo.size() != mibs * mib) {
        return mibs;
    }
    std::uint64_t malos = 0;
    for (std::uint64_t n = 0; n < mibs; ++n) {
        std::uint64_t m = 0;
        std::memcpy(&m, cuerpo.data() + n * mib, sizeof m);
        const auto resto = cuerpo.substr(n * mib + sizeof m, mib - sizeof m);
        malos += m != marca(n) || resto.find_first_not_of('\0') != std::string_view::npos;
    }
    return malos;
}

// One client connection whose every read must bring something within a deadline, so a gateway that stops
// answering fails the test instead of hanging it.
class Conexion {
public:
    Conexion(const std::string& host, unsigned short puerto, int bufferRecepcion = 0) : socket_(io_) {
        socket_.open(asio::ip::tcp::v4());
        if (bufferRecepcion > 0) {
            socket_.set_option(asio::socket_base::receive_buffer_size(bufferRecepcion));
        }
        socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address(host), puerto));
    }

    // Sends the request and reads only the response's header.
    bool empezar(std::string_view metodo, std::string_view ruta) {
        enviar(metodo, ruta);
        parser_.emplace();
        parser_->body_limit(65 * mib);
        parser_->skip(metodo == "HEAD");
        return esperar([this](auto fin) { http::async_read_header(socket_, buffer_, *parser_, fin); });
    }

    // Reads the rest of the response, a piece at a time, so that only a gateway that goes silent fails it:
    // a slow one (a loaded machine, a sanitized build) still delivers every piece.
    std::optional<http::response<http::string_body>> terminar() {
        while (!parser_->is_done()) {
            if (!esperar([this](auto fin) { http::async_read_some(socket_, buffer_, *parser_, fin); })) {
                return std::nullopt;
            }
        }
        return parser_->release();
    }

    std::optional<http::response<http::string_body>> pedir(std::string_view metodo, std::string_view ruta) {
        if (!empezar(metodo, ruta)) {
            return std::nullopt;
        }
        return terminar();
    }

private:
    void enviar(std::string_view metodo, std::string_view ruta) {
        const std::string p = std::string(metodo) + " /storage/v1/object/public/descargas/" +
                              std::string(ruta) + " HTTP/1.1\r\nHost: x\r\n\r\n";
        asio::write(socket_, asio::buffer(p));
    }

    template <typename Leer> bool esperar(Leer leer) {
        std::optional<boost::system::error_code> fin;
        leer([&fin](boost::system::error_code ec, std::size_t) { fin = ec; });
        io_.restart();
        io_.run_for(std::chrono::seconds(30));
        if (!fin) {
            socket_.cancel();
            io_.restart();
            io_.run();
            return false;
        }
        return !*fin;
    }

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::response_parser<http::string_body>> parser_;
};

// A gateway of its own over the fixture's database, with a storage folder of its own: the big files
// never show up in the folder that other tests watch.
std::unique_ptr<prueba::GatewayHijo> gatewayPropio(const std::string& dirPrueba,
                                                   const std::filesystem::path& almacen) {
    const char* binario = std::getenv("PELMARO_GATEWAY");
    if (!binario) {
        throw std::runtime_error("PELMARO_GATEWAY names no gateway binary");
    }
    return std::make_unique<prueba::GatewayHijo>(
        binario, std::vector<std::string>{"PELMARO_CONFIG=" + dirPrueba + "/gateway.conf",
                                          "PELMARO_ALMACEN=" + almacen.string()});
}

class DescargasHttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        entorno = prueba::entornoPrueba();
        ASSERT_TRUE(entorno.count("PELMARO_PRUEBA_URL")) << "the fixture started no gateway";
        raiz = std::filesystem::path(entorno["PELMARO_PRUEBA_DIR"]) /
               ("almacen-descargas-" + std::to_string(getpid()));
        gateway = gatewayPropio(entorno["PELMARO_PRUEBA_DIR"], raiz);
        puerto = gateway->puerto;
        bd = std::make_unique<ConexionBd>(entorno["PELMARO_PRUEBA_BD"]);
        publicarGrande("prueba-grande.zip", 64);
        publicar("prueba-chico.json", "{\"version\":\"1.0\"}", "application/json", "no-cache");
    }

    static void TearDownTestSuite() {
        bd.reset();
        gateway.reset();
        std::filesystem::remove_all(raiz);
    }

    static std::filesystem::path destino(const std::string& ruta) {
        auto d = raiz / "descargas" / ruta;
        std::filesystem::create_directories(d.parent_path());
        return d;
    }

    static void registrar(const std::string& ruta, const std::string& tipo, const std::string& cache,
                          std::uint64_t tamano) {
        bd->consulta("insert into storage.objetos (cubeta, ruta, tipo, cache, tamano) "
                     "values ('descargas', $1, $2, $3, $4::bigint) on conflict (cubeta, ruta) do update "
                     "set tipo = excluded.tipo, cache = excluded.cache, tamano = excluded.tamano",
                     {ruta, tipo, cache, std::to_string(tamano)});
    }

    static void publicarGrande(const std::string& ruta, std::uint64_t mibs) {
        const int fd = ::open(destino(ruta).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(mibs * mib)), 0);
        for (std::uint64_t n = 0; n < mibs; ++n) {
            const auto m = marca(n);
            ASSERT_EQ(::pwrite(fd, &m, sizeof m, static_cast<off_t>(n * mib)),
                      static_cast<ssize_t>(sizeof m));
        }
        ::close(fd);
        registrar(ruta, "application/zip", "max-age=3600", mibs * mib);
    }

    static void publicar(const std::string& ruta, const std::string& datos, const std::string& tipo,
                         const std::string& cache) {
        std::FILE* f = std::fopen(destino(ruta).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(datos.data(), 1, datos.size(), f);
        std::fclose(f);
        registrar(ruta, tipo, cache, datos.size());
    }

    static inline std::map<std::string, std::string> entorno;
    static inline std::string host = "127.0.0.1";
    static inline unsigned short puerto = 0;
    static inline std::filesystem::path raiz;
    static inline std::unique_ptr<prueba::GatewayHijo> gateway;
    static inline std::unique_ptr<ConexionBd> bd;
};

TEST_F(DescargasHttpTest, unObjetoGrandeLlegaEnteroYLaConexionSigue) {
    Conexion c(host, puerto);

    auto cabeza = c.pedir("HEAD", "prueba-grande.zip");
    ASSERT_TRUE(cabeza);
    EXPECT_EQ(cabeza->result_int(), 200);
    EXPECT_EQ((*cabeza)[http::field::content_length], std::to_string(64 * mib));
    EXPECT_EQ((*cabeza)[http::field::content_type], "application/zip");
    EXPECT_TRUE(cabeza->body().empty());

    auto r = c.pedir("GET", "prueba-grande.zip");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->result_int(), 200);
    EXPECT_EQ((*r)[http::field::content_type], "application/zip");
    EXPECT_EQ((*r)[http::field::cache_control], "max-age=3600");
    EXPECT_EQ((*r)[http::field::content_length], std::to_string(64 * mib));
    EXPECT_EQ(bloquesMalos(r->body(), 64), 0u);

    // The same keep-alive connection answers the next request after a body sent from a file.
    auto chico = c.pedir("GET", "prueba-chico.json");
    ASSERT_TRUE(chico);
    EXPECT_EQ(chico->result_int(), 200);
    EXPECT_EQ(chico->body(), "{\"version\":\"1.0\"}");
    EXPECT_EQ((*chico)[http::field::cache_control], "no-cache");

    // A row without its file, and a file without its row, are both not found.
    registrar("sin-archivo.zip", "application/zip", "max-age=3600", 1);
    std::FILE* f = std::fopen(destino("sin-fila.zip").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
    for (const char* ruta : {"sin-archivo.zip", "sin-fila.zip"}) {
        auto nada = c.pedir("GET", ruta);
        ASSERT_TRUE(nada) << ruta;
        EXPECT_EQ(nada->result_int(), 404) << ruta;
    }
}

TEST_F(DescargasHttpTest, unLectorDetenidoNoFrenaALosDemas) {
    // More stalled downloads than the gateway has database connections (8) or worker threads.
    std::vector<std::unique_ptr<Conexion>> detenidos;
    for (int i = 0; i < 12; ++i) {
        auto& d = detenidos.emplace_back(std::make_unique<Conexion>(host, puerto, 4096));
        ASSERT_TRUE(d->empezar("GET", "prueba-grande.zip")) << "download " << i << " did not start";
    }

    // Each small read is answered while the downloads stay stalled: a gateway that waited for a stalled
    // reader would leave it silent, which fails the read.
    for (int i = 0; i < 20; ++i) {
        Conexion c(host, puerto);
        auto r = c.pedir("GET", "prueba-chico.json");
        ASSERT_TRUE(r) << "a small read got no answer while downloads were stalled";
        EXPECT_EQ(r->body(), "{\"version\":\"1.0\"}");
    }

    // A stalled reader that reads again still gets its whole object.
    auto r = detenidos.front()->terminar();
    ASSERT_TRUE(r);
    EXPECT_EQ(bloquesMalos(r->body(), 64), 0u);
}

} // namespace
