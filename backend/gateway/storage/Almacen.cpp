/*
 * Keeps each object as a plain file under the root, in its bucket's folder. Saving writes the
 * bytes to a temporary file beside the destination and then renames it into place, so opening
 * finds either the former content or the complete new one. A file and a folder wanting the same
 * path raise Choque, while other failures to save raise runtime_error.
 */
#include "storage/Almacen.h"

#include <atomic>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace gateway::storage {

namespace fs = std::filesystem;

Almacen::Almacen(fs::path raiz) : raiz_(std::move(raiz)) {}

fs::path Almacen::archivo(const Ruta& ruta) const {
    return raiz_ / ruta.cubeta / fs::path(ruta.objeto);
}

void Almacen::guardar(const Ruta& ruta, const std::string& datos) const {
    // Shared by every instance in the process; together with the pid it keeps concurrent uploads
    // from picking the same temporary name.
    static std::atomic<unsigned long> contador{0};
    const fs::path destino = archivo(ruta);
    std::error_code ec;
    // Every folder on the way must be a folder, and the object itself no folder.
    for (fs::path paso = destino.parent_path(); paso != raiz_ && paso.has_relative_path();
         paso = paso.parent_path()) {
        // Links are not followed, so a symlink on the way counts as a clash too.
        if (fs::exists(fs::symlink_status(paso, ec)) && !fs::is_directory(fs::symlink_status(paso, ec))) {
            throw Choque();
        }
    }
    if (fs::is_directory(fs::symlink_status(destino, ec))) {
        throw Choque();
    }
    fs::create_directories(destino.parent_path(), ec);
    // Another upload may have put a file on the way since the loop looked.
    if (ec == std::errc::not_a_directory || ec == std::errc::file_exists) {
        throw Choque();
    }
    if (ec) {
        throw std::runtime_error("cannot create the object's folder");
    }
    const fs::path temporal = destino.parent_path() / (".subida-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(contador.fetch_add(1)));
    int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create the object's file");
    }
    std::size_t escrito = 0;
    while (escrito < datos.size()) {
        auto n = ::write(fd, datos.data() + escrito, datos.size() - escrito);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            fs::remove(temporal, ec);
            throw std::runtime_error("cannot write the object's file");
        }
        // A write may take only part: if 4 of 10 bytes go, the next starts at offset 4.
        escrito += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fs::remove(temporal, ec);
        throw std::runtime_error("cannot write the object's file");
    }
    fs::rename(temporal, destino, ec);
    if (ec) {
        // Worked out before the removal, which overwrites `ec`.
        const bool choque = ec == std::errc::is_a_directory || ec == std::errc::directory_not_empty;
        fs::remove(temporal, ec);
        if (choque) {
            throw Choque();
        }
        throw std::runtime_error("cannot put the object's file in place");
    }
}

std::optional<CuerpoArchivo> Almacen::abrir(const Ruta& ruta) const {
    CuerpoArchivo c;
    boost::beast::error_code ec;
    c.archivo.open(archivo(ruta).c_str(), boost::beast::file_mode::scan, ec);
    struct stat datos {};
    // A folder can be opened for reading too, so the type is checked on the open descriptor.
    if (ec || ::fstat(c.archivo.native_handle(), &datos) != 0 || !S_ISREG(datos.st_mode)) {
        return std::nullopt;
    }
    c.tamano = static_cast<std::uint64_t>(datos.st_size);
    return c;
}

} // namespace gateway::storage
