/*
 * Packs a folder tree into a restricted pax tar filtered through gzip, by way of libarchive. One
 * list holds the paths relative to the folder, and a single loop turns each into a header and, for
 * a regular file, its contents in blocks. The first failure ends the work and its text is
 * returned; the deleters then release the archive and the current entry.
 */
#include "Archivar.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct Cerrar {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct LiberarEntrada {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
} // namespace

QString archivar(const QString& paquete, const QString& salida) {
    std::unique_ptr<archive, Cerrar> a(archive_write_new());
    archive_write_set_format_pax_restricted(a.get());
    archive_write_add_filter_gzip(a.get());
    if (archive_write_open_filename(a.get(), QFile::encodeName(salida).constData()) != ARCHIVE_OK)
        return QString::fromUtf8(archive_error_string(a.get()));
    const QDir raiz(QFileInfo(paquete).absoluteFilePath());
    // The empty path stands for the folder itself, which the iterator does not give; it becomes
    // the entry "Pelmaro Social.app".
    QStringList rutas{QString()};
    QDirIterator it(raiz.absolutePath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        rutas << raiz.relativeFilePath(it.next());
    // Sorting puts a folder before what it holds ("a" before "a/b") and makes the order
    // independent of the file system's.
    rutas.sort();
    for (const QString& relativa : rutas) {
        const QString absoluta = relativa.isEmpty() ? raiz.absolutePath() : raiz.absoluteFilePath(relativa);
        const QByteArray nativa = QFile::encodeName(absoluta);
        struct stat st {};
        // lstat describes a link itself, so it is stored as a link and not as its target.
        if (::lstat(nativa.constData(), &st) != 0)
            return absoluta + QStringLiteral(": no se puede leer");
        std::unique_ptr<archive_entry, LiberarEntrada> e(archive_entry_new());
        const QString nombre =
            QStringLiteral("Pelmaro Social.app") + (relativa.isEmpty() ? QString() : u'/' + relativa);
        archive_entry_set_pathname(e.get(), nombre.toUtf8().constData());
        archive_entry_set_mode(e.get(), st.st_mode);
        archive_entry_set_mtime(e.get(), st.st_mtime, 0);
        if (S_ISLNK(st.st_mode)) {
            QByteArray destino(4096, '\0');
            const ssize_t n = ::readlink(nativa.constData(), destino.data(), destino.size());
            archive_entry_set_symlink(e.get(), destino.left(n < 0 ? 0 : n).constData());
        } else if (S_ISREG(st.st_mode)) {
            // A tar header carries the size ahead of the data, so it is set before the header is
            // written.
            archive_entry_set_size(e.get(), st.st_size);
        }
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
            return QString::fromUtf8(archive_error_string(a.get()));
        if (S_ISREG(st.st_mode)) {
            QFile f(absoluta);
            if (!f.open(QIODevice::ReadOnly))
                return absoluta + QStringLiteral(": no se puede leer");
            while (!f.atEnd()) {
                const QByteArray bloque = f.read(1 << 16);
                if (archive_write_data(a.get(), bloque.constData(), size_t(bloque.size())) < 0)
                    return QString::fromUtf8(archive_error_string(a.get()));
            }
        }
    }
    // Closing writes the end of the archive and flushes the compressor, so a full disk may show
    // only here.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return QString::fromUtf8(archive_error_string(a.get()));
    return {};
}
