/*
 * Exercises path parsing, multipart form parsing, the on-disk store and the choice of content
 * types that may be shown inline. The parsing and type checks run down tables of input and
 * expected answer, without touching the disk. The store checks write real files under the system's
 * temporary folder, read them back through contenido, and remove the folder as their last step.
 */
#include "storage/Almacen.h"
#include "storage/Multipart.h"
#include "storage/Ruta.h"
#include "storage/Tipos.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace gateway::storage;

TEST(Ruta, validaAntesDeTocarElDisco) {
    // objeto is what should be left behind the first segment once it is decoded; nullopt marks a
    // text that must be refused.
    struct Caso {
        const char* texto;
        std::optional<std::string> objeto;
    };
    // Percent escapes are judged by what they decode to, so %2E%2E is refused like a plain "..",
    // and %5C like a plain backslash. The first segment is matched with its case, and at least one
    // non-empty segment must follow it.
    const Caso casos[] = {
        {"fotos/ab12/foto-1700000000.jpg", "ab12/foto-1700000000.jpg"},
        {"fotos/a%20b/c.jpg", "a b/c.jpg"},
        {"descargas/version.json", "version.json"},
        {"fotos/a/../b.jpg", std::nullopt},
        {"fotos/a/%2E%2E/b.jpg", std::nullopt},
        {"fotos/./b.jpg", std::nullopt},
        {"fotos/a//b.jpg", std::nullopt},
        {"fotos/a/", std::nullopt},
        {"fotos/", std::nullopt},
        {"fotos/a%5Cb.jpg", std::nullopt},
        {"fotos/a\\b.jpg", std::nullopt},
        {"fotos/a%0Ab.jpg", std::nullopt},
        {"fotos/a%00b.jpg", std::nullopt},
        {"fotos/a%2", std::nullopt},
        {"fotos/a%2Fb/..%2F..%2Fc", std::nullopt},
        {"fotos/a;b.jpg", std::nullopt},
        {"Fotos/a.jpg", std::nullopt},
        {"../a.jpg", std::nullopt},
        {"fotos", std::nullopt},
    };
    for (const auto& c : casos) {
        auto r = leerRuta(c.texto);
        // A refused path becomes nullopt here, so accepted and refused rows share one comparison.
        // The text is printed because the loop gives the rows no names.
        EXPECT_EQ(r ? std::optional(r->objeto) : std::nullopt, c.objeto) << c.texto;
    }
    EXPECT_EQ(leerRuta("fotos/ab12/x.jpg")->carpeta(), "ab12");
    // The characters are harmless and the shape is right, so it is the length alone that gets this
    // one refused.
    EXPECT_FALSE(leerRuta("fotos/" + std::string(300, 'a')));
}

TEST(Multipart, campoYArchivo) {
    // The file part has an empty name and is known by its filename. Its bytes hold a line that
    // starts with two dashes, which must not end the part because "--XyZ" does not follow the line
    // break.
    const std::string cuerpo = "--XyZ\r\n"
                               "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n"
                               "3600\r\n"
                               "--XyZ\r\n"
                               "Content-Disposition: form-data; name=\"\"; filename=\"blob\"\r\n"
                               "Content-Type: image/png\r\n\r\n"
                               "\x89PNG\r\n--not a boundary\r\n"
                               "\r\n--XyZ--\r\n";
    auto frontera = fronteraDe("multipart/form-data; boundary=XyZ");
    // Fatal on purpose: the next step dereferences the boundary.
    ASSERT_EQ(frontera, "XyZ");
    auto f = leerFormulario(cuerpo, *frontera);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->campos.at("cacheControl"), "3600");
    EXPECT_EQ(f->tipoArchivo, "image/png");
    // The payload keeps its own final line break. The second one, right before "--XyZ--", belongs
    // to the delimiter and is dropped.
    EXPECT_EQ(f->archivo, "\x89PNG\r\n--not a boundary\r\n");
}

TEST(Multipart, rechazaLoRoto) {
    EXPECT_FALSE(fronteraDe("image/jpeg"));
    EXPECT_FALSE(fronteraDe("multipart/form-data"));
    // The media type is compared without regard to case, and a quoted boundary loses its quotes
    // but keeps its space.
    EXPECT_EQ(fronteraDe("Multipart/Form-Data; boundary=\"a b\""), "a b");
    const char* casos[] = {
        "",
        "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nsin cierre",
        "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--B--\r\n", // no file part
        "--B\r\nContent-Type: image/png\r\n\r\nx\r\n--B--\r\n",                    // part without a name
        "--B\r\nContent-Disposition: form-data; name=\"a\"; filename=\"1\"\r\n\r\nx\r\n"
        "--B\r\nContent-Disposition: form-data; name=\"b\"; filename=\"2\"\r\n\r\ny\r\n--B--\r\n", // two
                                                                                                   // files
    };
    for (const char* c : casos) {
        EXPECT_FALSE(leerFormulario(c, "B")) << c;
    }
}

// The whole object as the public read sends it, or nothing when it cannot be opened.
std::optional<std::string> contenido(const Almacen& a, const Ruta& r) {
    auto c = a.abrir(r);
    if (!c) {
        return std::nullopt;
    }
    std::string datos(c->tamano, '\0');
    boost::beast::error_code ec;
    // The string is cut to the count of bytes really read, so a short read does not leave zero
    // bytes at the end.
    datos.resize(c->archivo.read(datos.data(), datos.size(), ec));
    return datos;
}

TEST(Almacen, escribeEnteroYReemplaza) {
    // The process id keeps two runs at the same time out of each other's folder.
    auto raiz = std::filesystem::temp_directory_path() / ("almacen-prueba-" + std::to_string(getpid()));
    Almacen a(raiz);
    Ruta r{"fotos", "yo/a.jpg"};
    a.guardar(r, "uno");
    a.guardar(r, "dos");
    EXPECT_EQ(contenido(a, r), "dos");
    EXPECT_FALSE(contenido(a, Ruta{"fotos", "yo/b.jpg"}));
    EXPECT_FALSE(contenido(a, Ruta{"fotos", "yo"})) << "a folder is no object";
    // No temporary file is left beside the object.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(raiz / "fotos" / "yo"), {}), 1);
    std::filesystem::remove_all(raiz);
}

// Objects lie on disk at their own paths, so one name cannot be both a file and the folder of
// other objects. Both orders of writing are tried, and the object that was there first must keep
// its content.
TEST(Almacen, unObjetoYUnaCarpetaDelMismoNombreChocan) {
    auto raiz = std::filesystem::temp_directory_path() / ("almacen-choque-" + std::to_string(getpid()));
    Almacen a(raiz);
    a.guardar(Ruta{"fotos", "yo/a"}, "uno");
    EXPECT_THROW(a.guardar(Ruta{"fotos", "yo/a/b.png"}, "dos"), Almacen::Choque);
    a.guardar(Ruta{"fotos", "yo/c/d.png"}, "tres");
    EXPECT_THROW(a.guardar(Ruta{"fotos", "yo/c"}, "cuatro"), Almacen::Choque);
    EXPECT_EQ(contenido(a, Ruta{"fotos", "yo/a"}), "uno");
    EXPECT_EQ(contenido(a, Ruta{"fotos", "yo/c/d.png"}), "tres");
    std::filesystem::remove_all(raiz);
}

// Case and parameters do not count: "IMAGE/PNG; q=1" is judged as image/png. An image type is not
// enough by itself, since SVG can carry script and is expected to be false.
TEST(Tipos, soloLoQueNoCorreSeMuestraEnLinea) {
    const std::pair<const char*, bool> casos[] = {
        {"image/jpeg", true},       {"IMAGE/PNG; q=1", true},         {"text/plain; charset=utf-8", true},
        {"application/json", true}, {"image/svg+xml", false},         {"text/html", false},
        {"text/javascript", false}, {"application/xhtml+xml", false}, {"application/octet-stream", false},
        {"text/xml", false},        {"application/pdf", false},
    };
    for (const auto& [tipo, enLinea] : casos) {
        EXPECT_EQ(tipoEnLinea(tipo), enLinea) << tipo;
    }
}
