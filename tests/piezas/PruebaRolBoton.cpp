#include "Capturas.h"
#include "Plataforma/vistas/Contraste.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/RolBoton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool cerca(const QColor& a, const QColor& b, int tolerancia = 3) {
    return qAbs(a.red() - b.red()) <= tolerancia && qAbs(a.green() - b.green()) <= tolerancia &&
           qAbs(a.blue() - b.blue()) <= tolerancia;
}

// How many pixels of `i` are drawn in `color` (anti-aliased edges aside).
int pixelesDe(const QImage& i, const QColor& color) {
    int n = 0;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            n += cerca(i.pixelColor(x, y), color, 12);
    return n;
}

// Whether the button draws an outline or a fill: a line of other colour along most of its top or bottom edge
// (a letter touching the edge of a frameless button covers only a few pixels of it).
bool tieneMarco(const QImage& boton, const QColor& fondo) {
    for (int y : {1, boton.height() - 2}) {
        int distintos = 0;
        for (int x = 0; x < boton.width(); ++x)
            distintos += !cerca(boton.pixelColor(x, y), fondo, 6);
        if (distintos > boton.width() / 2)
            return true;
    }
    return false;
}

double distancia(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The pixel of `i` farthest from `fondo`: where a symbol is drawn strongest.
QColor masLejano(const QImage& i, const QColor& fondo) {
    QColor mejor = fondo;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            if (distancia(i.pixelColor(x, y), fondo) > distancia(mejor, fondo))
                mejor = i.pixelColor(x, y);
    return mejor;
}

// `color` with its alpha laid over `fondo`, as it shows on screen.
QColor sobre(const QColor& color, const QColor& fondo) {
    const qreal a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + fondo.redF() * (1 - a),
                            color.greenF() * a + fondo.greenF() * (1 - a),
                            color.blueF() * a + fondo.blueF() * (1 - a));
}

// The symbols of the icon-only buttons that remove a row, a date, a member or an invitation.
const char* const kSimbolosQuitar[] = {"minus.circle", "xmark.circle", "xmark.circle.fill"};

struct Caso {
    const char* nombre;
    const char* texto;
    RolBoton rol;
    AspectoRol aspecto;
};

const Caso kCasos[] = {
    {"normal", "Volver a revisar", RolBoton::normal, {}},
    {"prominente", "Crear proyecto", RolBoton::prominente, {}},
    {"prominenteVerde",
     "Aprobar",
     RolBoton::prominente,
     {.color = Apariencia::Color::verde, .simbolo = QStringLiteral("checkmark.seal.fill")}},
    {"destructivo", "Quitar", RolBoton::destructivo, {}},
    {"enlace", "Cerrar sesión", RolBoton::enlace, {}},
    {"sinBorde", "Agregar", RolBoton::sinBorde, {.simbolo = QStringLiteral("plus")}},
    {"sinBordeRojo", "Borrar sección", RolBoton::sinBorde, {.color = Apariencia::Color::rojo}},
};

// One button per role on a plain sheet, as the screens put them.
struct Hoja {
    QWidget w;
    Hoja() {
        w.setObjectName(QStringLiteral("hojaRoles"));
        w.setAutoFillBackground(true);
        auto* capa = new QVBoxLayout(&w);
        capa->setSpacing(10);
        for (const Caso& c : kCasos) {
            auto* b = new QPushButton(QString::fromUtf8(c.texto));
            b->setObjectName(QString::fromLatin1(c.nombre));
            darRol(b, c.rol, c.aspecto);
            capa->addWidget(b, 0, Qt::AlignLeft);
        }
        auto* apagado = new QPushButton(QStringLiteral("Guardar"));
        apagado->setObjectName(QStringLiteral("prominenteApagado"));
        darRol(apagado, RolBoton::prominente);
        apagado->setEnabled(false);
        capa->addWidget(apagado, 0, Qt::AlignLeft);
        auto* iconos = new QHBoxLayout;
        for (const char* simbolo : kSimbolosQuitar)
            iconos->addWidget(botonSimbolo(QString::fromLatin1(simbolo), QString::fromLatin1(simbolo)));
        iconos->addStretch();
        capa->addLayout(iconos);
        w.resize(260, 400);
        w.show();
        QCoreApplication::processEvents();
    }
    QPushButton* b(const char* nombre) { return w.findChild<QPushButton*>(QString::fromLatin1(nombre)); }
    // The button as it shows on the sheet, over the sheet's own background.
    QImage foto(const char* nombre) { return w.grab(b(nombre)->geometry()).toImage(); }
    QImage fotoSimbolo(const char* simbolo) {
        return w.grab(w.findChild<QToolButton*>(QString::fromLatin1(simbolo))->geometry()).toImage();
    }
    QColor fondo() { return w.palette().color(QPalette::Window); }
};

} // namespace

// A button's role is drawn: the prominent fill, the red of a destructive action, a link's accent text with
// no frame, and the frameless tools, each in the light and in the dark palette.
class PruebaRolBoton : public QObject {
    Q_OBJECT

    QPalette claro_;

    void comprobar(Hoja& h, bool oscuro) {
        using C = Apariencia::Color;
        const auto color = [oscuro](C c) { return Apariencia::color(c, oscuro); };
        QCOMPARE(Apariencia::oscuro(), oscuro);

        // Prominent: filled in the accent colour (or its tint) with white text, the fill deepened where the
        // white would not read on it.
        for (auto [nombre, relleno] :
             {std::pair{"prominente", C::acento}, std::pair{"prominenteVerde", C::verde}}) {
            const QImage i = h.foto(nombre);
            const QColor lleno = i.pixelColor(6, i.height() / 2);
            QVERIFY2(cerca(lleno,
                           Contraste::legible(color(relleno), {QColor(Qt::white)}, Contraste::kTextoTrazado)),
                     nombre);
            QVERIFY2(Contraste::razon(Qt::white, lleno) >= Contraste::kTexto, nombre);
            QVERIFY2(pixelesDe(i, Qt::white) > 20, nombre);
        }
        // Disabled, it is still the accent, paler.
        const QImage apagado = h.foto("prominenteApagado");
        const QColor fondoApagado = apagado.pixelColor(6, apagado.height() / 2);
        QVERIFY(!cerca(fondoApagado, color(C::acento)));
        QVERIFY(fondoApagado.blue() > fondoApagado.red());

        // Destructive: a framed button whose text is red, of a shade that reads on the sheet.
        const auto texto = [&](C c) { return Apariencia::legible(color(c)); };
        QCOMPARE(h.b("destructivo")->palette().color(QPalette::ButtonText), texto(C::rojo));
        QVERIFY(Contraste::razon(texto(C::rojo), h.fondo()) >= Contraste::kTexto);
        QVERIFY(pixelesDe(h.foto("destructivo"), texto(C::rojo)) > 10);
        QVERIFY(tieneMarco(h.foto("destructivo"), h.fondo()));

        // Link and borderless: their tint's text, nothing around it.
        for (auto [nombre, tinte] : {std::pair{"enlace", C::acento}, std::pair{"sinBorde", C::acento},
                                     std::pair{"sinBordeRojo", C::rojo}}) {
            QCOMPARE(h.b(nombre)->palette().color(QPalette::ButtonText), texto(tinte));
            QVERIFY2(Contraste::razon(texto(tinte), h.fondo()) >= Contraste::kTexto, nombre);
            QVERIFY2(pixelesDe(h.foto(nombre), texto(tinte)) > 10, nombre);
            QVERIFY2(!tieneMarco(h.foto(nombre), h.fondo()), nombre);
        }
        QCOMPARE(rolDe(h.b("enlace")), RolBoton::enlace);
        QVERIFY(h.b("enlace")->isFlat());

        // Icon-only buttons: the symbol alone, drawn in the secondary colour. Their strokes are thin, so the
        // strongest pixel is compared by how far it stands from the sheet: up to the secondary colour as it
        // shows over the sheet, not beyond (the theme's own icons are drawn much darker, or lighter in dark).
        const QColor secundario = sobre(Apariencia::color(C::secundario), h.fondo());
        for (const char* simbolo : kSimbolosQuitar) {
            const QImage i = h.fotoSimbolo(simbolo);
            const double fuerza =
                distancia(masLejano(i, h.fondo()), h.fondo()) / distancia(secundario, h.fondo());
            QVERIFY2(fuerza > 0.5 && fuerza < 1.05,
                     qPrintable(QStringLiteral("%1: %2").arg(simbolo).arg(fuerza)));
            QVERIFY2(!tieneMarco(i, h.fondo()), simbolo);
        }

        // The default button keeps the style's frame and the palette's text.
        QVERIFY(tieneMarco(h.foto("normal"), h.fondo()));
        QCOMPARE(rolDe(h.b("normal")), RolBoton::normal);
        QCOMPARE(h.b("normal")->palette().color(QPalette::ButtonText).lightness() > 128, oscuro);

        Capturas::guardar(h.w, oscuro ? QStringLiteral("roles-oscuro") : QStringLiteral("roles-claro"));
    }

private slots:
    void initTestCase() {
        Simbolos::instalarTema();
        claro_ = QApplication::palette();
    }
    void cleanup() { QApplication::setPalette(claro_); }

    void claroYOscuro() {
        for (bool oscuro : {false, true}) {
            QApplication::setPalette(oscuro ? Capturas::oscura() : claro_);
            Hoja h;
            comprobar(h, oscuro);
        }
    }

    // A sheet already on screen follows the palette when the appearance changes, both ways.
    void sigueElCambioDePaleta() {
        Hoja h;
        comprobar(h, false);
        QApplication::setPalette(Capturas::oscura());
        QCoreApplication::processEvents();
        comprobar(h, true);
        QApplication::setPalette(claro_);
        QCoreApplication::processEvents();
        comprobar(h, false);
    }

    // Giving another role replaces the look of the first.
    void otroRolReemplazaAlPrimero() {
        QPushButton b(QStringLiteral("Guardar"));
        darRol(&b, RolBoton::prominente);
        darRol(&b, RolBoton::destructivo);
        QCOMPARE(rolDe(&b), RolBoton::destructivo);
        QVERIFY(b.styleSheet().isEmpty());
        QVERIFY(!b.isFlat());
        QCOMPARE(b.findChildren<QObject*>(QStringLiteral("vestidoRol")).size(), 1);
    }
};

QTEST_MAIN(PruebaRolBoton)
#include "PruebaRolBoton.moc"
