/*
 * Unpacks a gzip-compressed tar into a folder, judging each entry before anything of it is
 * written. For each header, desempacar asks motivoRechazo for a reason to refuse; an empty answer
 * lets the entry through to the disk writer, which then receives its data blocks. The first
 * refusal or failure ends the run with a message in error, and entries written before it stay on
 * disk. The process's working directory is changed to the target folder and remains there after
 * the return.
 */
#include "Desempacar.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Desempacar {
namespace {

// Empty segments are kept: "a//b/" gives "a", "", "b" and "", and an empty string gives one empty
// segment. Callers have to skip them.
std::vector<std::string> partes(const std::string& ruta) {
    std::vector<std::string> r;
    std::string actual;
    for (const char c : ruta) {
        if (c == '/') {
            r.push_back(actual);
            actual.clear();
        } else {
            actual += c;
        }
    }
    r.push_back(actual);
    return r;
}

// The path's segments without empty and "." ones; none when a ".." leaves the root.
bool normalizar(const std::vector<std::string>& entrada, std::vector<std::string>& salida) {
    for (const auto& p : entrada) {
        if (p.empty() || p == ".")
            continue;
        if (p == "..") {
            // A ".." cancels the segment before it, so "a/../b" becomes "b", while "../b" has
            // nothing to cancel and fails.
            if (salida.empty())
                return false;
            salida.pop_back();
            continue;
        }
        salida.push_back(p);
    }
    return true;
}

// The free functions also close the archive, so each early return in desempacar releases the
// reader and the writer.
struct CerrarLectura {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct CerrarEscritura {
    void operator()(archive* a) const { archive_write_free(a); }
};

} // namespace

// Returns the first reason that applies, or an empty string when the entry is accepted. The type
// is compared with the S_IF constants, and the mode carries the permission bits.
std::string motivoRechazo(const std::string& ruta, unsigned tipo, unsigned modo, bool enlaceDuro,
                          const std::string& destino) {
    if (ruta.empty() || ruta.front() == '/')
        return "ruta absoluta o vacía";
    const auto segmentos = partes(ruta);
    // Refuses ".." anywhere in the entry's own path, even where it would cancel out, as in
    // "a/../b".
    for (const auto& s : segmentos)
        if (s == "..")
            return "ruta con ..";
    std::vector<std::string> normal;
    // The result can be ignored: only a ".." makes it false, and the loop above has already
    // returned for those.
    normalizar(segmentos, normal);
    if (normal.empty() || normal.front() != paquete)
        return "fuera del paquete";
    // Tested before the type, so a hard link gets this reason whatever type its entry reports.
    if (enlaceDuro)
        return "enlace duro";
    if (tipo != S_IFREG && tipo != S_IFDIR && tipo != S_IFLNK)
        return "tipo de archivo no permitido";
    // Mode 04755 is refused here, while 0755 passes.
    if (modo & (S_ISUID | S_ISGID | S_ISVTX))
        return "bits setuid, setgid o sticky";
    if (tipo == S_IFLNK) {
        if (destino.empty() || destino.front() == '/')
            return "enlace absoluto o vacío";
        // The target is read from the link's own folder and must stay inside the bundle.
        std::vector<std::string> base(normal.begin(), normal.end() - 1);
        // For a link "a/b/l", with "a" as the bundle, the walk starts at a/b. The target "../c"
        // ends at a/c and passes; "../../c" is refused at its second "..", when only "a" is left.
        for (const auto& s : partes(destino)) {
            if (s.empty() || s == ".")
                continue;
            if (s == "..") {
                if (base.size() <= 1)
                    return "enlace que sale del paquete";
                base.pop_back();
            } else {
                base.push_back(s);
            }
        }
    }
    return {};
}

Resultado desempacar(const std::string& archivo, const std::string& carpeta, std::string& error) {
    // An existing folder is accepted. If the path exists but is not a directory, the chdir below
    // reports it.
    if (::mkdir(carpeta.c_str(), 0700) != 0 && errno != EEXIST) {
        error = carpeta + ": " + std::strerror(errno);
        return falloEscritura;
    }
    // Entries are written relative to the folder, so the secure flags can refuse every absolute path.
    char* absoluto = ::realpath(archivo.c_str(), nullptr);
    // The archive's path has to be resolved before chdir, because a relative one would afterwards
    // be looked up inside the target folder.
    if (!absoluto) {
        error = archivo + ": " + std::strerror(errno);
        return falloLectura;
    }
    const std::string origen(absoluto);
    // The buffer from realpath is allocated with malloc and belongs to the caller, so it is freed
    // once copied.
    std::free(absoluto);
    if (::chdir(carpeta.c_str()) != 0) {
        error = carpeta + ": " + std::strerror(errno);
        return falloEscritura;
    }
    std::unique_ptr<archive, CerrarLectura> lector(archive_read_new());
    archive_read_support_format_tar(lector.get());
    archive_read_support_filter_gzip(lector.get());
    if (archive_read_open_filename(lector.get(), origen.c_str(), 1 << 16) != ARCHIVE_OK) {
        // libarchive may have no message to give, and a std::string cannot be assigned from null,
        // hence the fixed text.
        error = archive_error_string(lector.get()) ? archive_error_string(lector.get()) : "no se pudo abrir";
        return falloLectura;
    }
    std::unique_ptr<archive, CerrarEscritura> escritor(archive_write_disk_new());
    // No owner, ACL, extended attribute or file flag is restored; the secure flags refuse "..", absolute
    // paths and writing through a link, on top of the checks above (which also cover a link's own target).
    archive_write_disk_set_options(
        escritor.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                            ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_entry* entrada = nullptr;
    for (;;) {
        const int r = archive_read_next_header(lector.get(), &entrada);
        if (r == ARCHIVE_EOF)
            break;
        // Anything but ARCHIVE_OK stops the run, so a mere ARCHIVE_WARN counts as a damaged
        // archive too.
        if (r != ARCHIVE_OK) {
            error =
                archive_error_string(lector.get()) ? archive_error_string(lector.get()) : "archivo dañado";
            return falloLectura;
        }
        const char* ruta = archive_entry_pathname(entrada);
        const char* destino = archive_entry_symlink(entrada);
        // Null strings become empty ones, so an entry without a path is refused as "ruta absoluta
        // o vacía".
        const std::string motivo =
            motivoRechazo(ruta ? ruta : "", archive_entry_filetype(entrada), archive_entry_perm(entrada),
                          archive_entry_hardlink(entrada) != nullptr, destino ? destino : "");
        if (!motivo.empty()) {
            error = std::string(ruta ? ruta : "") + ": " + motivo;
            return entradaRechazada;
        }
        // Creates the entry on disk, so it must come after the check above.
        if (archive_write_header(escritor.get(), entrada) != ARCHIVE_OK) {
            error = archive_error_string(escritor.get()) ? archive_error_string(escritor.get())
                                                         : "no se pudo escribir";
            return falloEscritura;
        }
        const void* bloque = nullptr;
        size_t tamano = 0;
        la_int64_t desplazamiento = 0;
        for (;;) {
            const int d = archive_read_data_block(lector.get(), &bloque, &tamano, &desplazamiento);
            if (d == ARCHIVE_EOF)
                break;
            if (d != ARCHIVE_OK) {
                error = archive_error_string(lector.get()) ? archive_error_string(lector.get())
                                                           : "archivo dañado";
                return falloLectura;
            }
            // Each block is written at its own offset, which keeps the gaps of a sparse file in
            // place.
            if (archive_write_data_block(escritor.get(), bloque, tamano, desplazamiento) != ARCHIVE_OK) {
                error = archive_error_string(escritor.get()) ? archive_error_string(escritor.get())
                                                             : "no se pudo escribir";
                return falloEscritura;
            }
        }
        if (archive_write_finish_entry(escritor.get()) != ARCHIVE_OK) {
            error = archive_error_string(escritor.get()) ? archive_error_string(escritor.get())
                                                         : "no se pudo escribir";
            return falloEscritura;
        }
    }
    // Closing explicitly makes late errors visible. libarchive puts off some directory permissions
    // and times until this point, and the deleter would discard a failure.
    if (archive_write_close(escritor.get()) != ARCHIVE_OK) {
        error = archive_error_string(escritor.get()) ? archive_error_string(escritor.get())
                                                     : "no se pudo escribir";
        return falloEscritura;
    }
    return hecho;
}

} // namespace Desempacar
