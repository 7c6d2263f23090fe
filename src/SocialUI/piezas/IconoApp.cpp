#include "IconoApp.h"

#include "CelularConRayo.h"
#include "EsquinasContinuas.h"

#include <QCache>
#include <QDir>
#include <QGraphicsEffect>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QtMath>
#include <vector>

namespace {

constexpr qreal opacidadSombra = 0.18;
constexpr int tamanosDeTema[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// One box-blur pass along rows (or columns) of an 8-bit coverage buffer, with a running sum.
void caja(std::vector<quint8>& datos, int ancho, int alto, int radio, bool filas) {
    if (radio < 1)
        return;
    const int n = filas ? ancho : alto;
    const int lineas = filas ? alto : ancho;
    const int paso = filas ? 1 : ancho;
    std::vector<quint8> linea(n);
    const int ventana = 2 * radio + 1;
    for (int l = 0; l < lineas; ++l) {
        quint8* base = datos.data() + (filas ? l * ancho : l);
        for (int i = 0; i < n; ++i)
            linea[i] = base[i * paso];
        int suma = 0;
        for (int i = -radio; i <= radio; ++i)
            suma += (i >= 0 && i < n) ? linea[i] : 0;
        for (int i = 0; i < n; ++i) {
            base[i * paso] = quint8((suma + ventana / 2) / ventana);
            const int sale = i - radio;
            const int entra = i + radio + 1;
            suma += (entra < n ? linea[entra] : 0) - (sale >= 0 ? linea[sale] : 0);
        }
    }
}

// A soft shadow of what `capa` covers: a Gaussian-like blur of its coverage (three box passes per direction
// with σ = radio / 2), in black at the shadow's opacity.
QImage sombra(const QImage& capa, qreal radioPx) {
    const int ancho = capa.width(), alto = capa.height();
    std::vector<quint8> alfa(size_t(ancho) * size_t(alto));
    for (int y = 0; y < alto; ++y) {
        const auto* fila = reinterpret_cast<const QRgb*>(capa.constScanLine(y));
        for (int x = 0; x < ancho; ++x)
            alfa[size_t(y) * size_t(ancho) + size_t(x)] = quint8(qAlpha(fila[x]));
    }
    // Three boxes whose variances add up to σ²: the narrower odd width for the first passes, the next one up
    // for the rest.
    const qreal sigma = radioPx / 2;
    const qreal var = 12 * sigma * sigma;
    int menor = int(qFloor(qSqrt(var / 3 + 1)));
    if (menor % 2 == 0)
        --menor;
    const int conMenor = qRound((var - 3.0 * menor * menor - 12.0 * menor - 9) / (-4.0 * menor - 4));
    for (int pasada = 0; pasada < 3; ++pasada) {
        const int radioCaja = ((pasada < conMenor ? menor : menor + 2) - 1) / 2;
        caja(alfa, ancho, alto, radioCaja, true);
        caja(alfa, ancho, alto, radioCaja, false);
    }
    QImage s(ancho, alto, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alto; ++y) {
        auto* fila = reinterpret_cast<QRgb*>(s.scanLine(y));
        for (int x = 0; x < ancho; ++x)
            fila[x] = qRgba(0, 0, 0, qRound(alfa[size_t(y) * size_t(ancho) + size_t(x)] * opacidadSombra));
    }
    return s;
}

QImage lienzo(int lado) {
    QImage i(lado, lado, QImage::Format_ARGB32_Premultiplied);
    i.fill(Qt::transparent);
    return i;
}

QImage dibujar(qreal t, qreal escala) {
    const qreal m = IconoApp::margen(t);
    const int lado = qCeil((t + 2 * m) * escala);
    const QPointF centro(m + t / 2, m + t / 2);
    const CelularConRayo celular(t);

    // The phone alone, for its own shadow.
    QImage telefono = lienzo(lado);
    {
        QPainter p(&telefono);
        p.scale(escala, escala);
        celular.pintar(p, centro);
    }
    // Tile, the phone's shadow, the phone.
    QImage icono = lienzo(lado);
    {
        QPainter p(&icono);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(escala, escala);
        const QRectF baldosa(m, m, t, t);
        QLinearGradient degradado(baldosa.topLeft(), baldosa.bottomLeft());
        degradado.setColorAt(0, QColor::fromRgbF(1.00f, 0.62f, 0.25f));
        degradado.setColorAt(1, QColor::fromRgbF(0.93f, 0.36f, 0.10f));
        p.setPen(Qt::NoPen);
        p.setBrush(degradado);
        p.drawPath(esquinasContinuas(baldosa, 0.225 * t));
        p.resetTransform();
        p.drawImage(QPointF(0, 0.008 * t * escala), sombra(telefono, 0.02 * t * escala));
        p.drawImage(0, 0, telefono);
    }
    // The whole icon's shadow beneath it.
    QImage final = lienzo(lado);
    {
        QPainter p(&final);
        p.drawImage(QPointF(0, 0.04 * t * escala), sombra(icono, 0.08 * t * escala));
        p.drawImage(0, 0, icono);
    }
    final.setDevicePixelRatio(escala);
    return final;
}

} // namespace

// Paints the cached drawing in place of the widget, past its rectangle: an effect may draw outside the
// widget it belongs to, a widget's own paint event may not.
class IconoApp::Pintor : public QGraphicsEffect {
public:
    Pintor(qreal tamano, QObject* parent) : QGraphicsEffect(parent), tamano_(tamano) {}

    QRectF boundingRectFor(const QRectF& rect) const override {
        const qreal m = IconoApp::margen(tamano_);
        return rect.adjusted(-m, -m, m, m);
    }

protected:
    void draw(QPainter* p) override {
        const qreal escala = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        const qreal m = IconoApp::margen(tamano_);
        p->drawImage(QPointF(-m, -m), IconoApp::dibujo(tamano_, escala));
    }

private:
    qreal tamano_;
};

IconoApp::IconoApp(qreal tamano, QWidget* parent) : QWidget(parent), tamano_(tamano) {
    setObjectName(QStringLiteral("iconoApp"));
    setFixedSize(qCeil(tamano), qCeil(tamano));
    setGraphicsEffect(new Pintor(tamano, this));
}

QSize IconoApp::sizeHint() const {
    return QSize(qCeil(tamano_), qCeil(tamano_));
}

qreal IconoApp::margen(qreal tamano) {
    // Three σ of the wider blur past its 0.04 drop.
    return 0.16 * tamano;
}

QImage IconoApp::dibujo(qreal tamano, qreal escala) {
    static QCache<QPair<qreal, qreal>, QImage> cache(64 * 1024 * 1024);
    const QPair<qreal, qreal> clave(tamano, escala);
    if (QImage* hecha = cache.object(clave))
        return *hecha;
    QImage i = dibujar(tamano, escala);
    cache.insert(clave, new QImage(i), int(qMin<qsizetype>(i.sizeInBytes(), INT_MAX)));
    return i;
}

QImage IconoApp::imagen(int lado) {
    // The tile's side such that tile and shadows fill the square.
    const qreal t = lado / (1 + 2 * margen(1));
    QImage i = dibujar(t, 1);
    if (i.width() != lado)
        i = i.copy(0, 0, lado, lado);
    i.setDevicePixelRatio(1);
    return i;
}

QIcon IconoApp::icono() {
    QIcon icono;
    for (int lado : tamanosDeTema)
        icono.addPixmap(QPixmap::fromImage(imagen(lado)));
    return icono;
}

bool IconoApp::instalarEnTema(const QString& temas, const QString& nombre) {
    bool bien = true;
    for (int lado : tamanosDeTema) {
        const QString carpeta = QStringLiteral("%1/hicolor/%2x%2/apps").arg(temas).arg(lado);
        QSaveFile archivo(QStringLiteral("%1/%2.png").arg(carpeta, nombre));
        bien = QDir().mkpath(carpeta) && archivo.open(QIODevice::WriteOnly) &&
               imagen(lado).save(&archivo, "PNG") && archivo.commit() && bien;
    }
    return bien;
}
