#include "SocialUI/piezas/IconoApp.h"

#include <QDir>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

namespace {

// How white a pixel is over the orange tile, from its blue channel (the tile's blue stays below 65).
bool blanco(QRgb c) {
    return qBlue(c) > 160 && qAlpha(c) > 200;
}

// The box, in image pixels, of the white pixels whose centres lie inside `zona`: a pixel counts when the
// white covers more than half of it, so each edge is found within half a pixel.
QRectF cajaBlanca(const QImage& i, const QRectF& zona) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            if (zona.contains(x + 0.5, y + 0.5) && blanco(i.pixel(x, y))) {
                x0 = qMin(x0, x);
                y0 = qMin(y0, y);
                x1 = qMax(x1, x);
                y1 = qMax(y1, y);
            }
    if (x1 < 0)
        return {};
    return QRectF(QPointF(x0, y0), QPointF(x1 + 1, y1 + 1));
}

struct Medidas {
    QRectF cuerpo, auricular, rayo;
};

// The phone's outline box, the earpiece and the bolt, relative to the tile's centre.
Medidas medir(qreal t) {
    const QImage i = IconoApp::dibujo(t, 1).convertToFormat(QImage::Format_ARGB32);
    const qreal c = IconoApp::margen(t) + t / 2;
    const auto zona = [&](qreal x0, qreal y0, qreal x1, qreal y1) {
        return QRectF(QPointF(c + x0 * t, c + y0 * t), QPointF(c + x1 * t, c + y1 * t));
    };
    Medidas m{cajaBlanca(i, zona(-0.5, -0.5, 0.5, 0.5)), cajaBlanca(i, zona(-0.12, -0.271, 0.12, -0.2)),
              cajaBlanca(i, zona(-0.15, -0.2, 0.15, 0.26))};
    m.cuerpo.translate(-c, -c);
    m.auricular.translate(-c, -c);
    m.rayo.translate(-c, -c);
    return m;
}

bool cerca(QPointF a, QPointF b, qreal tolerancia = 1) {
    return qAbs(a.x() - b.x()) <= tolerancia && qAbs(a.y() - b.y()) <= tolerancia;
}

bool cerca(const QRectF& a, const QRectF& b, qreal tolerancia = 1) {
    return cerca(a.topLeft(), b.topLeft(), tolerancia) && cerca(a.bottomRight(), b.bottomRight(), tolerancia);
}

QString texto(const QRectF& r) {
    return QStringLiteral("(%1, %2) – (%3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

} // namespace

class PruebaIcono : public QObject {
    Q_OBJECT

private slots:
    void medidas_data() {
        QTest::addColumn<qreal>("t");
        QTest::newRow("72") << 72.0;
        QTest::newRow("84") << 84.0;
        QTest::newRow("168") << 168.0;
    }
    void medidas() {
        QFETCH(qreal, t);
        const Medidas m = medir(t);
        // The outline lies inside its 0.40 × 0.64 box and reaches its edges.
        const QRectF cuerpo(-0.20 * t, -0.32 * t, 0.40 * t, 0.64 * t);
        QVERIFY2(cerca(m.cuerpo, cuerpo), qPrintable(texto(m.cuerpo)));
        QVERIFY2(cerca(m.auricular.center(), QPointF(0, -0.25 * t)), qPrintable(texto(m.auricular)));
        QVERIFY2(qAbs(m.auricular.width() - 0.10 * t) <= 1, qPrintable(texto(m.auricular)));
        QVERIFY2(cerca(m.rayo.center(), QPointF(0, 0.015 * t)), qPrintable(texto(m.rayo)));
    }

    void dobleTamanoDobleMedida() {
        const Medidas a = medir(84), b = medir(168);
        const auto doble = [](const QRectF& r) { return QRectF(r.topLeft() * 2, r.size() * 2); };
        QVERIFY2(cerca(doble(a.cuerpo), b.cuerpo, 1.5), qPrintable(texto(b.cuerpo)));
        QVERIFY2(cerca(doble(a.auricular), b.auricular, 1.5), qPrintable(texto(b.auricular)));
        QVERIFY2(cerca(doble(a.rayo), b.rayo, 1.5), qPrintable(texto(b.rayo)));
        // The shadow below the tile, at the same fraction of the side, is as dark at both sizes.
        const auto sombraBajo = [](qreal t) {
            const QImage i = IconoApp::dibujo(t, 1);
            const qreal c = IconoApp::margen(t) + t / 2;
            return qAlpha(i.pixel(qFloor(c), qFloor(c + 0.55 * t)));
        };
        QVERIFY(sombraBajo(84) > 0);
        QVERIFY2(qAbs(sombraBajo(84) - sombraBajo(168)) <= 4,
                 qPrintable(QStringLiteral("%1 %2").arg(sombraBajo(84)).arg(sombraBajo(168))));
    }

    void baldosaYSombras() {
        const qreal t = 84;
        const QImage i = IconoApp::dibujo(t, 1).convertToFormat(QImage::Format_ARGB32);
        const qreal m = IconoApp::margen(t);
        const int c = qRound(m + t / 2);
        // The gradient runs from light orange at the top edge to deep orange at the bottom.
        const QColor arriba = i.pixelColor(c, qRound(m + 1)), abajo = i.pixelColor(c, qRound(m + t - 2));
        QVERIFY2(arriba.red() >= 250 && qAbs(arriba.green() - 158) <= 5 && qAbs(arriba.blue() - 64) <= 5,
                 qPrintable(arriba.name()));
        QVERIFY2(qAbs(abajo.red() - 237) <= 5 && qAbs(abajo.green() - 92) <= 6 &&
                     qAbs(abajo.blue() - 26) <= 5,
                 qPrintable(abajo.name()));
        // Rounded corners: the tile's own corner pixel is not painted by the tile (only by the shadow).
        QVERIFY(qAlpha(i.pixel(qRound(m), qRound(m))) < 80);
        // The shadow falls below more than above.
        QVERIFY(qAlpha(i.pixel(c, qRound(m + t + 0.05 * t))) > qAlpha(i.pixel(c, qRound(m - 0.05 * t))));
        // The phone's own shadow darkens the tile just under the phone's bottom edge.
        const QColor bajoTelefono = i.pixelColor(c, qRound(m + t / 2 + 0.32 * t + 1));
        const QColor lejos = i.pixelColor(c, qRound(m + t / 2 + 0.42 * t));
        QVERIFY2(bajoTelefono.lightness() < lejos.lightness() + 12, qPrintable(bajoTelefono.name()));
    }

    void ocupaSuLadoYPintaFuera() {
        QWidget fondo;
        fondo.setAutoFillBackground(true);
        QPalette p = fondo.palette();
        p.setColor(QPalette::Window, Qt::white);
        fondo.setPalette(p);
        auto* capa = new QHBoxLayout(&fondo);
        capa->setContentsMargins(40, 40, 40, 40);
        auto* icono = new IconoApp(84);
        capa->addWidget(icono);
        fondo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fondo));
        QCOMPARE(icono->size(), QSize(84, 84));
        QCOMPARE(fondo.sizeHint(), QSize(164, 164));
        const QImage captura = fondo.grab().toImage();
        const QPoint centro = icono->geometry().center();
        // The tile inside, the shadow beside it on the white background below the widget's own rectangle.
        QVERIFY(captura.pixelColor(centro.x(), icono->geometry().top() + 2).red() > 240);
        QVERIFY(captura.pixelColor(centro.x(), icono->geometry().top() + 2).blue() < 100);
        const QColor debajo = captura.pixelColor(centro.x(), icono->geometry().bottom() + 4);
        QVERIFY2(debajo.lightness() < 250, qPrintable(debajo.name()));
        const QString dir = qEnvironmentVariable("PELMARO_CAPTURAS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            captura.save(dir + QStringLiteral("/icono-84-en-ventana.png"));
            IconoApp::dibujo(84, 1).save(dir + QStringLiteral("/icono-84.png"));
            IconoApp::imagen(512).save(dir + QStringLiteral("/icono-512.png"));
        }
    }

    void archivosDelTema() {
        QTemporaryDir temas;
        QVERIFY(IconoApp::instalarEnTema(temas.path(), QStringLiteral("pelmaro-social")));
        for (int lado : {16, 48, 512}) {
            const QImage i(temas.filePath(QStringLiteral("hicolor/%1x%1/apps/pelmaro-social.png").arg(lado)));
            QCOMPARE(i.size(), QSize(lado, lado));
            // The tile fills the middle; the corners stay clear for the shadows.
            QVERIFY(qAlpha(i.pixel(lado / 2, lado / 2)) == 255);
            QVERIFY(qAlpha(i.pixel(0, 0)) == 0);
        }
        QVERIFY(!IconoApp::icono().availableSizes().isEmpty());
        // A folder that cannot be made is reported.
        QVERIFY(!IconoApp::instalarEnTema(QStringLiteral("/proc/no-existe"), QStringLiteral("x")));
    }
};

QTEST_MAIN(PruebaIcono)
#include "PruebaIcono.moc"
