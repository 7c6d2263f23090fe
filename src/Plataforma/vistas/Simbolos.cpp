/*
 * Turns a symbol's name into an icon: tabla() lists the candidates, nombreEnTema() picks the first
 * one present, and buscar() builds either a theme icon or a MotorDibujo over one of the SVG
 * resources. icono() keeps each answer in cache(), and tenido() recolours what icono() gives.
 * instalarTema() sets the search paths and the theme these lookups depend on, so it belongs before
 * them, and it empties the cache to drop answers found under other settings. Later palette changes
 * switch the theme's name, while the drawings choose their ink as they are drawn.
 */
#include "Simbolos.h"

#include "Apariencia.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// This prefix does two jobs: it builds the resource paths in tabla(), and it is how presente() and
// buscar() tell a drawing from a theme icon's name.
const QString kDibujo = QStringLiteral(":/simbolos/");

// Candidates in order of preference; the first one present in the installed theme wins. A candidate in
// kDibujo is one of our own drawings, used where Breeze has no icon that shows the idea.
const QHash<QString, QStringList>& tabla() {
    // Built once, on the first call. Keys must be unique, since a repeated key would replace the
    // earlier row; candidates may repeat, as "megaphone" and "megaphone.fill" share one drawing.
    static const QHash<QString, QStringList> t = {
        // Card states and formats.
        {"lightbulb", {"games-hint", "help-hint"}},
        {"camera", {"camera-photo-symbolic", "camera-photo"}},
        {"wand.and.stars", {"tools-wizard"}},
        {"eye", {"view-visible"}},
        {"checkmark.seal", {kDibujo + "checkmark.seal.svg"}},
        {"checkmark.seal.fill", {kDibujo + "checkmark.seal.fill.svg"}},
        {"clock", {"clock", "chronometer"}},
        {"paperplane", {"document-send", "mail-send"}},
        {"square.stack", {"edit-group", "edit-copy"}},
        {"play.rectangle", {"flash", "video-x-generic"}},
        {"photo", {"emblem-photos-symbolic", "photo", "image-x-generic"}},
        {"circle.dashed", {"tool_elliptical_selection", "draw-ellipse"}},
        {"film", {"emblem-videos-symbolic", "filmgrain", "video-x-generic"}},
        // Places of the workspace.
        {"calendar", {"view-calendar", "view-calendar-day"}},
        {"rectangle.split.3x1", {"view-file-columns", "object-columns"}},
        {"sparkles", {kDibujo + "sparkles.svg"}},
        {"book.closed", {"documentation", "bookmarks"}},
        {"chart.bar.doc.horizontal", {"office-chart-bar", "view-statistics"}},
        {"chart.line.uptrend.xyaxis", {"office-chart-line", "office-chart-line-forecast"}},
        // Controls and labels.
        {"plus", {"list-add"}},
        {"minus.circle", {kDibujo + "minus.circle.svg"}},
        {"sidebar.left", {"sidebar-expand-left", "view-left-new"}},
        {"sidebar.right", {"sidebar-expand-right", "view-right-new"}},
        {"chevron.left", {"go-previous", "arrow-left"}},
        {"chevron.right", {"go-next", "arrow-right"}},
        {"chevron.up.chevron.down", {"handle-sort", "view-sort"}},
        {"exclamationmark.bubble", {"dialog-warning", "data-warning"}},
        {"exclamationmark.triangle", {"emblem-warning", "data-warning"}},
        {"bubble.left", {"comment-symbolic", "edit-comment"}},
        {"checklist", {"view-task", "checkbox"}},
        {"paperclip", {"mail-attachment-symbolic", "mail-attachment"}},
        {"link", {"link", "edit-link"}},
        {"doc", {"text-x-generic-symbolic", "text-x-generic"}},
        {"text.alignleft", {"format-justify-left", "format-justify-left-symbolic"}},
        {"ellipsis.circle", {"view-more-horizontal-symbolic", "application-menu"}},
        {"checkmark", {"emblem-ok-symbolic", "dialog-ok-apply"}},
        {"checkmark.circle.fill", {kDibujo + "checkmark.circle.fill.svg"}},
        {"checkmark.square.fill", {"emblem-checked", "checkmark"}},
        {"square", {kDibujo + "square.svg"}},
        {"xmark.circle", {"dialog-close", "tab-close"}},
        {"xmark.circle.fill", {"window-close", "dialog-close"}},
        {"arrow.turn.down.right", {kDibujo + "arrow.turn.down.right.svg"}},
        {"arrow.up.right.square", {kDibujo + "arrow.up.right.square.svg"}},
        {"arrow.up.circle.fill", {kDibujo + "arrow.up.circle.fill.svg"}},
        {"arrow.right.circle.fill", {kDibujo + "arrow.right.circle.fill.svg"}},
        {"arrow.down.circle", {kDibujo + "arrow.down.circle.svg"}},
        {"arrow.down.circle.fill", {kDibujo + "arrow.down.circle.fill.svg"}},
        {"arrow.clockwise", {"view-refresh"}},
        {"envelope", {"mail-message", "mail-unread"}},
        {"person.crop.circle", {"user-identity", "avatar-default-symbolic"}},
        {"rectangle.portrait.and.arrow.right", {"system-log-out", "application-exit"}},
        {"apple.logo", {kDibujo + "apple.logo.svg"}},
        // Project symbols: each a different shape, so projects tell apart in the sidebar, which draws them as
        // silhouettes in the project's colour; full-colour icons whose outline is a plain disc do not
        // qualify.
        {"megaphone.fill", {kDibujo + "megaphone.fill.svg"}},
        {"heart.fill", {"emblem-favorite-symbolic"}},
        {"book.fill", {"documentation", "bookmarks"}},
        {"music.note", {"emblem-music-symbolic", "music-note-16th"}},
        {"camera.fill", {"camera-photo-symbolic", "camera-photo"}},
        {"star.fill", {"starred-symbolic", "rating"}},
        {"flame.fill", {kDibujo + "flame.fill.svg"}},
        {"leaf.fill", {kDibujo + "leaf.fill.svg"}},
        {"bolt.fill", {kDibujo + "bolt.fill.svg"}},
        {"sun.max.fill", {"brightness-high", "high-brightness"}},
        {"moon.stars.fill", {kDibujo + "moon.stars.fill.svg"}},
        {"cross.fill", {kDibujo + "cross.fill.svg"}},
        {"hands.sparkles.fill", {"hand"}},
        {"person.2.fill", {"group", "user-group-new"}},
        {"house.fill", {"go-home-symbolic", "user-home-symbolic"}},
        {"mic.fill", {"microphone", "audio-input-microphone"}},
        {"video.fill", {"camera-video-symbolic", "camera-video"}},
        {"paintpalette.fill", {kDibujo + "paintpalette.fill.svg"}},
        {"graduationcap.fill", {kDibujo + "graduationcap.fill.svg"}},
        {"cup.and.saucer.fill", {"kteatime"}},
        {"globe.americas.fill", {"globe"}},
        // Names stored by earlier versions and the demo.
        {"person", {"user", "im-user"}},
        {"person.2", {"group", "user-group-new"}},
        {"trash", {"edit-delete", "delete"}},
        {"folder", {"folder"}},
        {"star", {"rating", "draw-star"}},
        {"heart", {"emblem-favorite-symbolic"}},
        {"flag", {"flag"}},
        {"tag", {"tag"}},
        {"megaphone", {kDibujo + "megaphone.fill.svg"}},
        {"bolt", {kDibujo + "bolt.fill.svg"}},
        {"leaf", {kDibujo + "leaf.fill.svg"}},
        {"gift", {"package", "package-x-generic"}},
        {"gearshape", {"configure", "settings-configure"}},
    };
    return t;
}

// Last resort of buscar(), for when the theme has no "folder" icon either.
const QString kRespaldo = QStringLiteral("unknown");

// Theme lookups touch the disk; tiles ask for the same few symbols on every paint.
QHash<QString, QIcon>& cache() {
    // Keyed by the symbol's name, not by the theme icon it resolved to.
    static QHash<QString, QIcon> c;
    return c;
}

// The prefix decides the test: a drawing is looked up among the resources, any other name in the
// icon theme.
bool presente(const QString& candidato) {
    return candidato.startsWith(kDibujo) ? QFile::exists(candidato) : QIcon::hasThemeIcon(candidato);
}

// Our drawings are in the light theme's ink; under a dark palette they take Breeze dark's, like the theme's
// own icons. The ink is chosen when the icon is drawn, so an icon already set on a widget follows a change of
// palette.
class MotorDibujo : public QIconEngine {
public:
    explicit MotorDibujo(QByteArray svg) : svg_(std::move(svg)) {}

    // The device's pixel ratio is passed on so that the drawing is rendered at the device's
    // resolution instead of being stretched from a smaller picture; with no device the ratio is 1.
    void paint(QPainter* p, const QRect& rect, QIcon::Mode modo, QIcon::State estado) override {
        const qreal escala = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        p->drawPixmap(rect, scaledPixmap(rect.size(), modo, estado, escala));
    }
    QPixmap pixmap(const QSize& lado, QIcon::Mode modo, QIcon::State estado) override {
        return scaledPixmap(lado, modo, estado, 1.0);
    }
    QPixmap scaledPixmap(const QSize& lado, QIcon::Mode modo, QIcon::State, qreal escala) override {
        // A side of 16 at a scale of 2 makes a picture of 32 pixels, which the ratio set after
        // drawing makes measure 16 again.
        const QSize pixeles = lado * escala;
        // A width or height of zero gives a null pixmap, on which a painter could not be opened.
        if (pixeles.isEmpty())
            return {};
        const bool oscuro = Apariencia::oscuro();
        // Tiles draw the same few symbols on every paint: each size, ink and mode is drawn once.
        const quint64 clave = (quint64(pixeles.width()) << 32) | (quint64(pixeles.height()) << 8) |
                              (oscuro ? 4u : 0u) | quint64(modo);
        if (const auto it = hechos_.constFind(clave); it != hechos_.constEnd())
            return *it;
        QPixmap px(pixeles);
        // A new pixmap's contents are undefined, so it is cleared before the drawing goes on it.
        px.fill(Qt::transparent);
        // The change of ink is made on a copy, so svg_ keeps the light ink for the next light
        // palette. The match is on the exact text: a drawing must write its ink as #232629, in
        // full, to follow the palette, and other colours stay as they are.
        QByteArray svg = svg_;
        if (oscuro)
            svg.replace("#232629", "#fcfcfc");
        QSvgRenderer r(svg);
        QPainter p(&px);
        p.setRenderHint(QPainter::Antialiasing);
        r.render(&p);
        // The painter must let go of the pixmap before its ratio is changed and before the
        // disabled version replaces it.
        p.end();
        px.setDevicePixelRatio(escala);
        // Only Disabled looks different: the style derives it from the finished picture and the
        // application's palette. Active and Selected come out like Normal. The style belongs to
        // the application, hence the check on qApp.
        if (modo == QIcon::Disabled && qApp) {
            QStyleOption opcion;
            opcion.palette = QApplication::palette();
            px = QApplication::style()->generatedIconPixmap(modo, px, &opcion);
        }
        hechos_.insert(clave, px);
        return px;
    }
    // A vector drawing can be made at any size, so the size asked for is the size given.
    QSize actualSize(const QSize& lado, QIcon::Mode, QIcon::State) override { return lado; }
    // The copy shares the SVG text but starts with no finished pictures and draws its own.
    QIconEngine* clone() const override { return new MotorDibujo(svg_); }
    QString key() const override { return QStringLiteral("pelmaro-dibujo"); }

private:
    QByteArray svg_;
    // Finished pictures by the key built in scaledPixmap(); they live as long as this engine.
    QHash<quint64, QPixmap> hechos_;
};

// The whole file is read into memory, so the engine does not need it again. The QIcon owns the
// engine; a file that cannot be opened gives a null icon.
QIcon dibujo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QIcon(new MotorDibujo(f.readAll()));
}

void aplicarTema() {
    const QString tema = Apariencia::oscuro() ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
    // Runs on palette changes too, so the theme is left alone when light or dark has not changed.
    if (QIcon::themeName() != tema)
        QIcon::setThemeName(tema);
}

} // namespace

void Simbolos::instalarTema() {
    QStringList rutas = QIcon::themeSearchPaths();
    // Appended after the paths Qt already has, which keep their precedence, and skipped when
    // present so that a second call adds no duplicates.
    for (const QString& r : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
        if (!rutas.contains(r))
            rutas << r;
    QIcon::setThemeSearchPaths(rutas);
    aplicarTema();
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    // The system turning dark (or light) while the application runs gives the theme's icons the other ink.
    if (qApp)
        Apariencia::alCambiarPaleta(qApp, QStringLiteral("temaDeIconos"), aplicarTema);
    cache().clear();
}

// The answer depends on what is installed: "lightbulb" gives "games-hint" if the theme has it,
// else "help-hint". A known symbol with none of its candidates present gives empty, just like an
// unknown one.
QString Simbolos::nombreEnTema(const QString& nombre) {
    const auto it = tabla().constFind(nombre);
    if (it == tabla().constEnd())
        return {};
    for (const QString& candidato : *it)
        if (presente(candidato))
            return candidato;
    return {};
}

// Fallback icons are cached as well, so an unknown name is searched for once and not on every
// paint.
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
    // SourceIn keeps the icon's opacity and replaces its colours, so an icon of several colours
    // becomes a flat silhouette. Painting detaches the pixmap, so a picture kept by the engine is
    // not tinted.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical units: 32 pixels at a ratio of 2 are filled as 16 by 16. The
    // size comes from the pixmap because an icon may give a smaller one than was asked for.
    p.fillRect(QRect(QPoint(), px.deviceIndependentSize().toSize()), color);
    return px;
}

// An empty name from nombreEnTema() fails both tests and falls through to the fallback.
QIcon Simbolos::buscar(const QString& nombre) {
    const QString enTema = nombreEnTema(nombre);
    if (enTema.startsWith(kDibujo))
        return dibujo(enTema);
    if (!enTema.isEmpty())
        return QIcon::fromTheme(enTema);
    // A symbol we do not know (a project's own) still shows something recognisable.
    QIcon respaldo = QIcon::fromTheme(QStringLiteral("folder"));
    return respaldo.isNull() ? QIcon::fromTheme(kRespaldo) : respaldo;
}

QStringList Simbolos::conocidos() {
    QStringList nombres = tabla().keys();
    // A QHash has no stable order, so the names are sorted to give the same list every time.
    nombres.sort();
    return nombres;
}

// Each name here needs a row in tabla(); without one the project would show the fallback icon.
const QStringList& Simbolos::deProyecto() {
    static const QStringList s = {
        "megaphone.fill",
        "heart.fill",
        "book.fill",
        "music.note",
        "camera.fill",
        "star.fill",
        "flame.fill",
        "leaf.fill",
        "sparkles",
        "bolt.fill",
        "sun.max.fill",
        "moon.stars.fill",
        "cross.fill",
        "hands.sparkles.fill",
        "person.2.fill",
        "house.fill",
        "mic.fill",
        "video.fill",
        "paintpalette.fill",
        "graduationcap.fill",
        "cup.and.saucer.fill",
        "globe.americas.fill",
    };
    return s;
}
