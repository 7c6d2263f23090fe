/*
 * Paints a round badge with a person's initials and, once downloaded, their photo over them.
 * setGente is the entry point: it stores the person, and starts a new download through cargarFoto
 * when the photo's address changes or no photo is held. carga_ points to the download in progress,
 * at most one per badge, and its finished handler fills foto_ and asks for a repaint.
 */
#include "Avatar.h"

#include "Plataforma/vistas/Apariencia.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

namespace {
QNetworkAccessManager& red() {
    // One manager serves all badges; it is created on first use and never deleted.
    static auto* nam = new QNetworkAccessManager();
    return *nam;
}
} // namespace

Avatar::Avatar(std::optional<Gente> gente, qreal tamano, QWidget* parent) : QWidget(parent), tamano_(tamano) {
    setObjectName(QStringLiteral("avatar"));
    const int lado = qCeil(tamano);
    setFixedSize(lado, lado);
    setGente(std::move(gente));
}

Avatar::~Avatar() {
    // The reply was created by the shared manager, not by this widget, so it would otherwise go on
    // loading after the badge is gone.
    if (carga_)
        carga_->abort();
}

void Avatar::setGente(std::optional<Gente> gente) {
    // On the constructor's call with no person, old and new are both empty; the tooltip test lets
    // that first call through so the tooltip gets set.
    if (gente == gente_ && (gente_ || toolTip() == QLatin1String("Sin responsable")))
        return;
    const QUrl antes = urlFoto(gente_);
    gente_ = std::move(gente);
    setToolTip(gente_ ? gente_->nombre : QStringLiteral("Sin responsable"));
    // With the address unchanged but no photo held, this tries the download again, so a failed
    // load gets another chance on the next change of person data.
    if (urlFoto(gente_) != antes || foto_.isNull()) {
        foto_ = QPixmap();
        cargarFoto();
    }
    update();
}

QUrl Avatar::urlFoto(const std::optional<Gente>& gente) {
    if (!gente || !gente->foto || gente->foto->isEmpty())
        return {};
    const QUrl url(*gente->foto, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    // Only absolute http or https addresses with a host pass; anything else gives an empty URL,
    // which cargarFoto takes as nothing to load.
    return url.isValid() && web && !url.host().isEmpty() ? url : QUrl();
}

void Avatar::cargarFoto() {
    if (carga_) {
        carga_->abort();
        carga_ = nullptr;
    }
    const QUrl url = urlFoto(gente_);
    if (url.isEmpty())
        return;
    QNetworkReply* r = red().get(QNetworkRequest(url));
    carga_ = r;
    connect(r, &QNetworkReply::finished, this, [this, r] {
        r->deleteLater();
        // A reply that has been replaced by a newer one must not set the photo or clear carga_.
        if (r != carga_)
            return;
        carga_ = nullptr;
        QPixmap px;
        // A failed load leaves the initials showing.
        if (r->error() == QNetworkReply::NoError && px.loadFromData(r->readAll())) {
            foto_ = px;
            update();
        }
    });
}

QString Avatar::iniciales() const {
    return gente_ ? gente_->iniciales() : QStringLiteral("?");
}

QColor Avatar::colorFondo() const {
    return gente_ ? Apariencia::color(Apariencia::Color::acento, 0.85)
                  : Apariencia::color(Apariencia::Color::gris, 0.5);
}

QFont Avatar::fuenteIniciales() const {
    // Fractional sizes (7.56 px for an 18 px badge) only exist as point sizes.
    QFont f = Apariencia::fuentePx(tamano_, QFont::DemiBold);
    // The letters are 0.42 of the badge's size, turned from pixels into points: for 18 at 96 dpi,
    // 7.56 * 72 / 96 = 5.67 points. qMax avoids dividing by zero.
    f.setPointSizeF(0.42 * tamano_ * 72.0 / qMax(1, logicalDpiY()));
    return f;
}

QSize Avatar::sizeHint() const {
    return {qCeil(tamano_), qCeil(tamano_)};
}

void Avatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, tamano_, tamano_);
    p.setPen(Qt::NoPen);
    p.setBrush(colorFondo());
    p.drawEllipse(r);
    p.setPen(Qt::white);
    p.setFont(fuenteIniciales());
    p.drawText(r, Qt::AlignCenter, iniciales());
    if (!foto_.isNull()) {
        QPainterPath circulo;
        circulo.addEllipse(r);
        p.setClipPath(circulo);
        // The photo is scaled to cover the square, then centred with the excess clipped away. At
        // size 40, a 100 by 200 photo becomes 40 by 80 and is drawn from y = -20.
        const QPixmap escalada =
            foto_.scaled(r.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap(QPointF((tamano_ - escalada.width()) / 2.0, (tamano_ - escalada.height()) / 2.0),
                     escalada);
    }
}
