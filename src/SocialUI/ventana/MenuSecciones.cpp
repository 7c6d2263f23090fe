/*
 * Shows the store's screen and view as one row of buttons with a sliding pill. A click goes
 * through ir to the store's setters, and the store's signals come back to seguirStore, which lays
 * the buttons out again in colocar and moves the pill. A click therefore does not change the
 * highlight directly; it follows the store. mostrado_ holds the place the layout is made for, and
 * pastilla_ the rectangle paintEvent draws, which lags behind during a slide.
 */
#include "MenuSecciones.h"

#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/store/Store.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

namespace {
// valor is the stable text used in object names and by lugarDesdeTexto, titulo is what the user
// reads, and simbolo is the icon's name.
struct Fila {
    MenuSecciones::Lugar lugar;
    const char* valor;
    const char* titulo;
    const char* simbolo;
};
// The rows must stand in the order of the Lugar enum, because fila uses the enum value as an
// index: Lugar::ideas is 2 and reads the third row. A new place needs its enumerator and its row
// at the same position.
const std::array<Fila, 5> kLugares{{
    {MenuSecciones::Lugar::calendario, "calendario", "Calendario", "calendar"},
    {MenuSecciones::Lugar::tablero, "tablero", "Tablero", "rectangle.split.3x1"},
    {MenuSecciones::Lugar::ideas, "ideas", "Ideas", "sparkles"},
    {MenuSecciones::Lugar::guia, "guia", "Guía", "book.closed"},
    {MenuSecciones::Lugar::auditorias, "auditorias", "Auditorías", "chart.bar.doc.horizontal"},
}};
const Fila& fila(MenuSecciones::Lugar l) {
    return kLugares[std::size_t(l)];
}

// The margins and the button height add up to the widget's fixed height: 3 + 28 + 3 = 34, which is
// kAlto.
constexpr int kMargen = 3;
constexpr int kSeparacion = 2;
constexpr int kAltoBoton = 28;
constexpr int kSimbolo = 18;
// The style draws the icon 2 px into its box and the text right after the box: 15 px before the box leave
// about as much space before the glyph as after the text in the selected button's width.
constexpr int kPaddingSeleccion = 15;
} // namespace

QList<MenuSecciones::Lugar> MenuSecciones::lugares() {
    QList<Lugar> r;
    for (const Fila& f : kLugares)
        r << f.lugar;
    return r;
}
QString MenuSecciones::valor(Lugar l) {
    return QString::fromUtf8(fila(l).valor);
}
// The titles contain accented letters, so they are decoded as UTF-8 and not as Latin-1.
QString MenuSecciones::titulo(Lugar l) {
    return QString::fromUtf8(fila(l).titulo);
}
QString MenuSecciones::simbolo(Lugar l) {
    return QString::fromUtf8(fila(l).simbolo);
}

// The match is exact and case-sensitive: "ideas" is found, while "Ideas" and an empty text give no
// place.
std::optional<MenuSecciones::Lugar> MenuSecciones::lugarDesdeTexto(const QString& texto) {
    for (const Fila& f : kLugares)
        if (texto == QLatin1String(f.valor))
            return f.lugar;
    return std::nullopt;
}

// The view matters only on the posts screen. With the ideas screen and the board view the result
// is ideas.
MenuSecciones::Lugar MenuSecciones::actual(Pantalla pantalla, VistaProyecto vista) {
    switch (pantalla) {
    case Pantalla::ideas:
        return Lugar::ideas;
    case Pantalla::guia:
        return Lugar::guia;
    case Pantalla::auditorias:
        return Lugar::auditorias;
    case Pantalla::publicaciones:
        break;
    }
    return vista == VistaProyecto::tablero ? Lugar::tablero : Lugar::calendario;
}

MenuSecciones::MenuSecciones(Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("menuSecciones"));
    setFixedSize(kAncho, kAlto);
    // The buttons are created in table order, so a place's enum value is also its index in
    // botones_, which boton relies on.
    for (Lugar l : lugares()) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("lugar_") + valor(l));
        b->setAutoRaise(true);
        // Buttons other than the current one show only a symbol, so the title is also given as
        // tooltip and accessible name.
        b->setToolTip(titulo(l));
        b->setAccessibleName(titulo(l));
        b->setIcon(Simbolos::icono(simbolo(l)));
        b->setIconSize(QSize(14, 14));
        b->setFont(Apariencia::fuente(Apariencia::Texto::callout, QFont::DemiBold));
        b->setFixedHeight(kAltoBoton);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, [this, l] { ir(l); });
        botones_ << b;
    }
    animacion_ = new QVariantAnimation(this);
    // A critically damped spring settles in about its response time; this curve has no overshoot either.
    animacion_->setDuration(300);
    animacion_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animacion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pastilla_ = v.toRectF();
        update();
    });
    // Going from ideas to the board can change both screen and view, and so call seguirStore
    // twice. The second call starts its slide from where the pill is drawn at that moment, so it
    // does not jump.
    connect(&store_, &Store::pantallaCambiada, this, [this] { seguirStore(true); });
    connect(&store_, &Store::vistaCambiada, this, [this] { seguirStore(true); });
    // The first placement sets the pill directly, without a slide. It needs the buttons and
    // animacion_ to exist already.
    seguirStore(false);
    // The buttons' sheets carry the named colours of the palette they were made in.
    Apariencia::seguirPaleta(this, QStringLiteral("colores"), [this] { colocar(); });
}

MenuSecciones::Lugar MenuSecciones::actual() const {
    return actual(store_.pantalla(), store_.vista());
}

// The calendar and the board share one screen, so they set the screen and the view. The other
// places leave the view as it was.
void MenuSecciones::ir(Lugar lugar) {
    // The store's setters ignore a value that does not change, so the current place writes nothing.
    switch (lugar) {
    case Lugar::calendario:
        store_.setPantalla(Pantalla::publicaciones);
        store_.setVista(VistaProyecto::calendario);
        break;
    case Lugar::tablero:
        store_.setPantalla(Pantalla::publicaciones);
        store_.setVista(VistaProyecto::tablero);
        break;
    case Lugar::ideas:
        store_.setPantalla(Pantalla::ideas);
        break;
    case Lugar::guia:
        store_.setPantalla(Pantalla::guia);
        break;
    case Lugar::auditorias:
        store_.setPantalla(Pantalla::auditorias);
        break;
    }
}

// Gives null for an index without a button, since QList::value returns a default value when out of
// range.
QToolButton* MenuSecciones::boton(Lugar lugar) const {
    return botones_.value(int(lugar));
}

// Works in two passes: the first sets each button's look and adds up the widths, the second places
// them, because centring the row needs the total.
void MenuSecciones::colocar() {
    const Lugar sel = mostrado_;
    QList<int> anchos;
    int total = 0;
    for (Lugar l : lugares()) {
        QToolButton* b = boton(l);
        const bool es = l == sel;
        b->setToolButtonStyle(es ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        b->setText(es ? titulo(l) : QString());
        // The style lays an icon and its text out from the left edge: the padding centres them in the pill.
        // The colour goes in the same sheet, since a sheet set later replaces the button's own palette.
        const QColor tinta =
            Apariencia::color(es ? Apariencia::Color::acento : Apariencia::Color::secundario);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; "
                                        "padding-left: %2px; }")
                             .arg(tinta.name(QColor::HexArgb))
                             .arg(es ? kPaddingSeleccion : 0));
        // A title 70 px wide gives 12 + 18 + 6 + 70 + 12 = 118, and the other four buttons take 36
        // each. With four gaps of 2 the row is 270 px wide and starts at (302 - 270) / 2 = 16.
        const int ancho = es ? 12 + kSimbolo + 6 + QFontMetrics(b->font()).horizontalAdvance(titulo(l)) + 12
                             : 9 + kSimbolo + 9;
        anchos << ancho;
        total += ancho;
    }
    total += kSeparacion * (int(anchos.size()) - 1);
    // A row too wide to centre starts at the margin: a total of 300 would give 1, and 3 is used.
    int x = qMax(kMargen, (kAncho - total) / 2);
    for (int i = 0; i < botones_.size(); ++i) {
        botones_[i]->setGeometry(x, kMargen, anchos[i], kAltoBoton);
        x += anchos[i] + kSeparacion;
    }
}

void MenuSecciones::seguirStore(bool animar) {
    const QRectF antes = pastilla_;
    mostrado_ = actual();
    // The current button is wider than the others, so the layout must be redone before its
    // geometry can serve as the pill's target.
    colocar();
    const QRectF destino = QRectF(boton(mostrado_)->geometry());
    // A slide still running would go on writing its own values into pastilla_, so it ends before
    // the new target is applied.
    animacion_->stop();
    if (animar && !antes.isNull() && antes != destino) {
        animacion_->setStartValue(antes);
        animacion_->setEndValue(destino);
        animacion_->start();
    } else {
        pastilla_ = destino;
        update();
    }
}

void MenuSecciones::changeEvent(QEvent* e) {
    // paintEvent draws the pill at half strength while the widget is disabled, so a change of that
    // state needs a repaint.
    if (e->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(e);
}

void MenuSecciones::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath fondo;
    // A radius of half the height gives fully round ends. The buttons are children with a
    // transparent background, so they appear over the capsule and the pill.
    fondo.addRoundedRect(QRectF(rect()), kAlto / 2.0, kAlto / 2.0);
    p.fillPath(fondo, Apariencia::color(Apariencia::Color::primario, 0.05));
    QPainterPath pill;
    pill.addRoundedRect(pastilla_, kAltoBoton / 2.0, kAltoBoton / 2.0);
    p.fillPath(pill, Apariencia::color(Apariencia::Color::acento, isEnabled() ? 0.14 : 0.07));
}
