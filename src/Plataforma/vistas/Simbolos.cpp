#include "Simbolos.h"

#include "Apariencia.h"

#include <QHash>
#include <QPainter>

namespace {

// Candidates in order of preference; the first one present in the installed theme wins.
const QHash<QString, QStringList>& tabla() {
    static const QHash<QString, QStringList> t = {
        {"lightbulb", {"help-hint", "games-hint"}},
        {"camera", {"camera-photo"}},
        {"wand.and.stars", {"tools-wizard"}},
        {"eye", {"view-visible"}},
        {"checkmark.seal", {"checkmark", "dialog-ok"}},
        {"clock", {"clock", "chronometer"}},
        {"paperplane", {"mail-send", "document-send"}},
        {"square.stack", {"view-list-icons", "object-group"}},
        {"play.rectangle", {"media-playback-start"}},
        {"photo", {"photo", "image-x-generic"}},
        {"circle.dashed", {"draw-circle"}},
        {"film", {"videoclip-amarok", "video-x-generic"}},
        {"calendar", {"view-calendar", "view-calendar-day"}},
        {"rectangle.split.3x1", {"view-file-columns", "object-columns"}},
        {"sparkles", {"draw-star", "kstars_stars"}},
        {"book.closed", {"documentation", "bookmarks"}},
        {"chart.bar.doc.horizontal", {"office-chart-bar", "view-statistics"}},
        {"plus", {"list-add"}},
        {"minus.circle", {"list-remove", "remove"}},
        {"sidebar.left", {"sidebar-expand-left", "view-left-new"}},
        {"chevron.left", {"go-previous", "arrow-left"}},
        {"chevron.right", {"go-next", "arrow-right"}},
        {"exclamationmark.bubble", {"dialog-warning", "data-warning"}},
        {"bubble.left", {"edit-comment", "dialog-messages"}},
        {"checklist", {"view-task", "checkbox"}},
        {"paperclip", {"mail-attachment"}},
        {"link", {"link", "edit-link"}},
        {"trash", {"edit-delete", "delete"}},
        {"person", {"user", "im-user"}},
        {"person.2", {"system-users", "user-others"}},
        {"folder", {"folder"}},
        {"star", {"draw-star", "favorite"}},
        {"heart", {"emblem-favorite", "favorite"}},
        {"flag", {"flag"}},
        {"tag", {"tag"}},
        {"megaphone", {"mail-send", "document-send"}},
        {"bolt", {"run-build", "system-run"}},
        {"leaf", {"games-hint", "help-hint"}},
        {"gift", {"package", "package-x-generic"}},
        {"arrow.clockwise", {"view-refresh"}},
        {"gearshape", {"configure", "settings-configure"}},
        {"ellipsis.circle", {"application-menu", "open-menu-symbolic"}},
    };
    return t;
}

const QString kRespaldo = QStringLiteral("unknown");

// Theme lookups touch the disk; tiles ask for the same few symbols on every paint.
QHash<QString, QIcon>& cache() {
    static QHash<QString, QIcon> c;
    return c;
}

} // namespace

void Simbolos::instalarTema() {
    QStringList rutas = QIcon::themeSearchPaths();
    for (const QString& r : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
        if (!rutas.contains(r))
            rutas << r;
    QIcon::setThemeSearchPaths(rutas);
    QIcon::setThemeName(Apariencia::oscuro() ? QStringLiteral("breeze-dark") : QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    cache().clear();
}

QString Simbolos::nombreEnTema(const QString& nombre) {
    const auto it = tabla().constFind(nombre);
    if (it == tabla().constEnd())
        return {};
    for (const QString& candidato : *it)
        if (QIcon::hasThemeIcon(candidato))
            return candidato;
    return {};
}

QIcon Simbolos::icono(const QString& nombre) {
    auto it = cache().constFind(nombre);
    if (it != cache().constEnd())
        return *it;
    const QIcon i = buscar(nombre);
    cache().insert(nombre, i);
    return i;
}

QPixmap Simbolos::tenido(const QString& nombre, int lado, const QColor& color, qreal escala) {
    QPixmap px = icono(nombre).pixmap(QSize(lado, lado), escala);
    QPainter p(&px);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(), px.deviceIndependentSize().toSize()), color);
    return px;
}

QIcon Simbolos::buscar(const QString& nombre) {
    const QString enTema = nombreEnTema(nombre);
    if (!enTema.isEmpty())
        return QIcon::fromTheme(enTema);
    // A symbol we do not know (a project's own) still shows something recognisable.
    QIcon respaldo = QIcon::fromTheme(QStringLiteral("folder"));
    return respaldo.isNull() ? QIcon::fromTheme(kRespaldo) : respaldo;
}

QStringList Simbolos::conocidos() {
    QStringList nombres = tabla().keys();
    nombres.sort();
    return nombres;
}
