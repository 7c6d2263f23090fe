#include "Apariencia.h"

#include "Contraste.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QWidget>

namespace {

struct Par {
    QColor claro;
    QColor oscuro;
};

Par par(Apariencia::Color c) {
    using C = Apariencia::Color;
    switch (c) {
    case C::rojo:
        return {QColor(255, 59, 48), QColor(255, 69, 58)};
    case C::naranja:
        return {QColor(255, 149, 0), QColor(255, 159, 10)};
    case C::amarillo:
        return {QColor(230, 180, 0), QColor(255, 214, 10)};
    case C::verde:
        return {QColor(52, 199, 89), QColor(48, 209, 88)};
    case C::menta:
        return {QColor(0, 199, 190), QColor(99, 230, 226)};
    case C::cian:
        return {QColor(50, 173, 230), QColor(100, 210, 255)};
    case C::azul:
        return {QColor(0, 122, 255), QColor(10, 132, 255)};
    case C::indigo:
        return {QColor(88, 86, 214), QColor(94, 92, 230)};
    case C::morado:
        return {QColor(175, 82, 222), QColor(191, 90, 242)};
    case C::rosa:
        return {QColor(255, 45, 85), QColor(255, 55, 95)};
    case C::marron:
        return {QColor(162, 132, 94), QColor(172, 142, 104)};
    case C::gris:
        return {QColor(142, 142, 147), QColor(152, 152, 157)};
    case C::teal:
        return {QColor(48, 176, 199), QColor(64, 200, 224)};
    case C::acento:
        return {QColor(0, 122, 255), QColor(10, 132, 255)};
    case C::primario:
        return {QColor(0, 0, 0), QColor(255, 255, 255)};
    case C::secundario:
        return {QColor(60, 60, 67, 153), QColor(235, 235, 245, 153)};
    case C::terciario:
        return {QColor(60, 60, 67, 76), QColor(235, 235, 245, 76)};
    case C::fondoVentana:
        return {QColor(246, 246, 246), QColor(40, 40, 42)};
    }
    return {QColor(Qt::black), QColor(Qt::white)};
}

} // namespace

bool Apariencia::oscuro() {
    if (!qApp)
        return false;
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor Apariencia::color(Color c, bool enOscuro) {
    const Par p = par(c);
    return enOscuro ? p.oscuro : p.claro;
}

namespace {

// What the interface draws text on: the palette's window and base, its own window colour, and over them
// faint tints of the text's colour (cards, fields) and the accent's of a chosen row.
QList<QColor> fondosDeTexto(const QPalette& p, bool enOscuro) {
    QColor tinte = Apariencia::color(Apariencia::Color::primario, enOscuro);
    tinte.setAlphaF(0.06);
    QColor elegida = Apariencia::color(Apariencia::Color::acento, enOscuro);
    elegida.setAlphaF(0.2);
    QList<QColor> fondos = {p.color(QPalette::Window), p.color(QPalette::Base),
                            Apariencia::color(Apariencia::Color::fondoVentana, enOscuro)};
    for (const QColor& f : QList<QColor>(fondos))
        fondos << Contraste::sobre(tinte, f) << Contraste::sobre(elegida, f);
    return fondos;
}

// The secondary text's colour, as translucent as it can be while it still reads on what it is drawn on: the
// table's own where it does (the dark palettes), more opaque where it would fade (the light ones).
QColor secundarioLegible(const QColor& propio, const QPalette& p, bool enOscuro) {
    const QList<QColor> fondos = fondosDeTexto(p, enOscuro);
    const auto lee = [&](const QColor& c) {
        for (const QColor& f : fondos)
            if (Contraste::razon(c, f) < Contraste::kTextoTrazado)
                return false;
        return true;
    };
    if (lee(propio))
        return propio;
    QColor c = propio;
    c.setAlpha(255);
    if (!lee(c))
        return Contraste::legible(c, fondos, Contraste::kTextoTrazado);
    int bajo = propio.alpha();
    int alto = 255;
    while (alto - bajo > 1) {
        const int medio = (bajo + alto) / 2;
        c.setAlpha(medio);
        (lee(c) ? alto : bajo) = medio;
    }
    c.setAlpha(alto);
    return c;
}

} // namespace

QColor Apariencia::color(Color c) {
    const bool enOscuro = oscuro();
    if (c != Color::secundario || !qApp)
        return color(c, enOscuro);
    // Worked out once per palette: views ask for it at every paint.
    static qint64 clave = -1;
    static QColor hecho;
    const QPalette p = QApplication::palette();
    if (p.cacheKey() != clave) {
        hecho = secundarioLegible(color(c, enOscuro), p, enOscuro);
        clave = p.cacheKey();
    }
    return hecho;
}

QColor Apariencia::color(Color c, qreal opacidad) {
    QColor base = color(c);
    base.setAlphaF(base.alphaF() * opacidad);
    return base;
}

QColor Apariencia::legible(const QColor& c) {
    if (!qApp)
        return c;
    return Contraste::legible(c, fondosDeTexto(QApplication::palette(), oscuro()), Contraste::kTextoTrazado);
}

int Apariencia::tamano(Texto t) {
    switch (t) {
    case Texto::titulo:
        return 22;
    case Texto::titulo2:
        return 17;
    case Texto::titulo3:
        return 15;
    case Texto::encabezado:
        return 13;
    case Texto::cuerpo:
        return 13;
    case Texto::callout:
        return 12;
    case Texto::caption:
        return 11;
    case Texto::caption2:
        return 10;
    }
    return 13;
}

QFont Apariencia::fuentePx(qreal tamano, QFont::Weight peso) {
    QFont f = qApp ? QApplication::font() : QFont();
    f.setPixelSize(qMax(1, qRound(tamano)));
    f.setWeight(peso);
    return f;
}

QFont Apariencia::fuente(Texto t, QFont::Weight peso) {
    // The headline style is the body size at a heavier weight.
    if (t == Texto::encabezado && peso == QFont::Normal)
        peso = QFont::DemiBold;
    return fuentePx(tamano(t), peso);
}

QFont Apariencia::cifrasIguales(const QFont& f) {
    const QFontMetricsF fm(f);
    const qreal cero = fm.horizontalAdvance(QLatin1Char('0'));
    bool iguales = true;
    for (char c = '1'; c <= '9' && iguales; ++c)
        iguales = qFuzzyCompare(fm.horizontalAdvance(QLatin1Char(c)), cero);
    if (iguales)
        return f;
    QFont fija = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (f.pixelSize() > 0)
        fija.setPixelSize(f.pixelSize());
    else
        fija.setPointSizeF(f.pointSizeF());
    fija.setWeight(f.weight());
    return fija;
}

void Apariencia::colorearTexto(QWidget* w, Color c) {
    seguirPaleta(w, QStringLiteral("colorearTexto"), [w, c] {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, color(c));
        pal.setColor(QPalette::Text, color(c));
        w->setPalette(pal);
    });
}

namespace {

class FiltroPaleta;

// The one listener on the application (a filter there sees every event of every object, so there is only
// one): tells each follower when the palette changes.
class Vigia : public QObject {
public:
    QSet<FiltroPaleta*> seguidores;
    // Whether the application's palette is made to read before anyone hears of it (seguirSistema).
    bool legible = false;

    // Sets the palette's mended form when it needs one; true when it did (the change that brings is the
    // one the followers hear of).
    bool hacerLegible() {
        const QPalette actual = QApplication::palette();
        // The application's own fields are filled with its window colour or a faint tint too.
        const QPalette arreglada = Contraste::legible(actual, fondosDeTexto(actual, Apariencia::oscuro()));
        if (arreglada == actual)
            return false;
        QApplication::setPalette(arreglada);
        return true;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

Vigia* vigia() {
    static QPointer<Vigia> v;
    if (!v && qApp) {
        v = new Vigia;
        v->setParent(qApp);
        qApp->installEventFilter(v);
    }
    return v;
}

// Lives as its owner's child, so that it goes with it.
class FiltroPaleta : public QObject {
public:
    FiltroPaleta(QObject* dueno, const QString& clave, bool despues)
        : QObject(dueno), despues_(despues), vigia_(vigia()) {
        setObjectName(clave);
        if (vigia_)
            vigia_->seguidores.insert(this);
    }
    ~FiltroPaleta() override {
        if (vigia_)
            vigia_->seguidores.remove(this);
    }
    std::function<void()> hacer;

    void avisar() {
        if (!hacer)
            return;
        if (despues_)
            QMetaObject::invokeMethod(
                this, [this] { hacer(); }, Qt::QueuedConnection);
        else
            hacer();
    }

private:
    const bool despues_;
    const QPointer<Vigia> vigia_;
};

bool Vigia::eventFilter(QObject* o, QEvent* e) {
    if (o == qApp && e->type() == QEvent::ApplicationPaletteChange) {
        if (legible && hacerLegible())
            return false;
        // Those following now, each once, whatever their work makes or ends.
        QList<QPointer<FiltroPaleta>> ahora;
        for (FiltroPaleta* f : std::as_const(seguidores))
            ahora << f;
        for (const auto& f : ahora)
            if (f)
                f->avisar();
    }
    return false;
}

FiltroPaleta* filtroDe(QObject* dueno, const QString& clave, bool despues) {
    for (QObject* hijo : dueno->findChildren<QObject*>(clave, Qt::FindDirectChildrenOnly))
        if (auto* f = dynamic_cast<FiltroPaleta*>(hijo))
            return f;
    return vigia() ? new FiltroPaleta(dueno, clave, despues) : nullptr;
}

} // namespace

void Apariencia::alCambiarPaleta(QObject* dueno, const QString& clave, std::function<void()> hacer) {
    if (FiltroPaleta* f = filtroDe(dueno, clave, false))
        f->hacer = std::move(hacer);
}

void Apariencia::seguirSistema() {
    if (!qApp || !vigia())
        return;
    // Whatever palette the system hands over (a desktop's colour scheme may leave roles at the light
    // defaults), texts read on it.
    vigia()->legible = true;
    vigia()->hacerLegible();
    // Once every widget has the new palette, each sheet is applied again on top of it: setting a sheet
    // polishes the widget and what it holds anew.
    filtroDe(qApp, QStringLiteral("hojasDePaleta"), true)->hacer = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (!w->styleSheet().isEmpty())
                w->setStyleSheet(w->styleSheet());
    };
}

void Apariencia::seguirPaleta(QWidget* w, const QString& clave, std::function<void()> aplicar) {
    aplicar();
    // Once the change is through: the widget's palette and the icon theme are the new ones by then.
    if (FiltroPaleta* f = filtroDe(w, clave, true))
        f->hacer = std::move(aplicar);
}
