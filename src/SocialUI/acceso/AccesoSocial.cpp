#include "AccesoSocial.h"

#include "LogoG.h"
#include "Plataforma/sistema/AppleNativo.h"
#include "Plataforma/sistema/RetornoWeb.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialData/Cancelado.h"
#include "SocialData/Configuracion.h"
#include "SocialData/ServidorHttp.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

constexpr int ancho = 320;
constexpr int alto = 40;

QFrame* linea() {
    auto* l = new QFrame;
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Plain);
    l->setObjectName(QStringLiteral("lineaO"));
    l->setFixedHeight(1);
    return l;
}

QPixmap logoG(qreal escala) {
    QPixmap pm(QSize(15, 15) * escala);
    pm.setDevicePixelRatio(escala);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    LogoG::pintar(p, QRectF(0, 0, 15, 15));
    return pm;
}

} // namespace

// A provider's capsule: its mark, then its text, the pair centred with the provider's own gap between them.
// The style draws only the capsule; the label is drawn here, so the gap is exact whatever the style's own.
class AccesoSocial::BotonProveedor : public QPushButton {
public:
    BotonProveedor(const QString& nombreObjeto, const QString& texto, int separacion)
        : QPushButton(texto), separacion_(separacion) {
        setObjectName(nombreObjeto);
        setFixedSize(ancho, alto);
        setCursor(Qt::PointingHandCursor);
        setFont(Apariencia::fuentePx(15, QFont::Medium));
    }

    // The mark's own empty sides are cut away: the gap is measured from what is drawn.
    void fijarMarca(const QPixmap& marca) {
        const QImage i = marca.toImage();
        int x0 = i.width(), x1 = -1;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                if (qAlpha(i.pixel(x, y)) > 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                }
        marca_ = x1 < x0 ? marca : marca.copy(x0, 0, x1 - x0 + 1, i.height());
        marca_.setDevicePixelRatio(marca.devicePixelRatio());
        update();
    }
    void fijarColores(const QColor& texto, const QColor& apagado) {
        texto_ = texto;
        apagado_ = apagado;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton o;
        initStyleOption(&o);
        o.text.clear();
        o.icon = QIcon();
        p.drawControl(QStyle::CE_PushButtonBevel, o);
        const QSizeF lado = marca_.isNull() ? QSizeF() : marca_.deviceIndependentSize();
        const QFontMetricsF fm(font());
        const qreal anchoTexto = fm.horizontalAdvance(text());
        const qreal hueco = marca_.isNull() ? 0 : separacion_;
        qreal x = qRound((width() - (lado.width() + hueco + anchoTexto)) / 2);
        if (!marca_.isNull()) {
            p.setOpacity(isEnabled() ? 1 : 0.5);
            p.drawPixmap(QPointF(x, qRound((height() - lado.height()) / 2)), marca_);
            p.setOpacity(1);
            x += lado.width() + hueco;
        }
        p.setFont(font());
        p.setPen(isEnabled() ? texto_ : apagado_);
        p.drawText(QPointF(x, qRound((height() + fm.ascent() - fm.descent()) / 2)), text());
    }

private:
    int separacion_;
    QPixmap marca_;
    QColor texto_ = Qt::black, apagado_ = Qt::gray;
};

namespace {} // namespace

AccesoSocial::AccesoSocial(Store& store, std::function<void(std::optional<QString>)> ponerError,
                           QWidget* parent)
    : QWidget(parent), store_(store), ponerError_(std::move(ponerError)) {
    setObjectName(QStringLiteral("accesoSocial"));
    construir();
    hastaElFin(pedirProveedores(QPointer<AccesoSocial>(this), store_.servidor()));
}

void AccesoSocial::construir() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(10);

    division_ = new QWidget;
    division_->setObjectName(QStringLiteral("divisionO"));
    division_->setFixedWidth(ancho);
    auto* fila = new QHBoxLayout(division_);
    fila->setContentsMargins(0, 0, 0, 0);
    auto* o = new QLabel(QStringLiteral("o"));
    o->setObjectName(QStringLiteral("o"));
    o->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    fila->addWidget(linea(), 1);
    fila->addWidget(o);
    fila->addWidget(linea(), 1);
    capa->addWidget(division_, 0, Qt::AlignHCenter);

    // No native Apple sheet here (appleDisponible() is false): Apple goes through the backend's web flow, on
    // a plain capsule with the Apple mark 6 points before its text.
    apple_ = new BotonProveedor(QStringLiteral("continuarApple"), QStringLiteral("Continuar con Apple"), 6);
    connect(apple_, &QPushButton::clicked, this,
            [this] { trabajar([](Servidor& s) { return s.iniciarConAppleWeb(); }, true); });
    capa->addWidget(apple_, 0, Qt::AlignHCenter);

    google_ =
        new BotonProveedor(QStringLiteral("continuarGoogle"), QStringLiteral("Continuar con Google"), 7);
    google_->fijarMarca(logoG(devicePixelRatioF()));
    connect(google_, &QPushButton::clicked, this,
            [this] { trabajar([](Servidor& s) { return s.iniciarConGoogle(); }, true); });
    capa->addWidget(google_, 0, Qt::AlignHCenter);

    // The browser's page cannot be closed from here: while it waits, the person can give up.
    cancelar_ = new QPushButton(QStringLiteral("Cancelar"));
    cancelar_->setObjectName(QStringLiteral("cancelarWeb"));
    darRol(cancelar_, RolBoton::enlace);
    connect(cancelar_, &QPushButton::clicked, this, [] { RetornoWeb::cancelar(); });
    capa->addWidget(cancelar_, 0, Qt::AlignHCenter);

    aplicarAspecto();
    setTrabajando(false, false);
}

void AccesoSocial::aplicarAspecto() {
    const bool oscuro = Apariencia::oscuro();
    Apariencia::colorearTexto(division_->findChild<QLabel*>(QStringLiteral("o")),
                              Apariencia::Color::secundario);
    for (QFrame* l : division_->findChildren<QFrame*>(QStringLiteral("lineaO")))
        l->setStyleSheet(QStringLiteral("color: %1;")
                             .arg(Apariencia::color(Apariencia::Color::terciario).name(QColor::HexArgb)));
    // Apple: black on white in the dark appearance, white on black in the light one.
    apple_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; } "
                                         "QPushButton:disabled { background: %3; }")
                              .arg(oscuro ? "white" : "black")
                              .arg(alto / 2)
                              .arg(oscuro ? "rgba(255,255,255,0.5)" : "rgba(0,0,0,0.5)"));
    const QColor textoApple = oscuro ? Qt::black : Qt::white;
    apple_->fijarColores(textoApple, textoApple);
    // The mark as tall as the text's capitals, in the text's colour.
    const int ladoApple = QFontMetrics(apple_->font()).ascent();
    apple_->fijarMarca(
        Simbolos::tenido(QStringLiteral("apple.logo"), ladoApple, textoApple, devicePixelRatioF()));
    google_->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid "
                                          "rgba(0,0,0,0.18); border-radius: %1px; }")
                               .arg(alto / 2));
    google_->fijarColores(oscuro ? QColor(Qt::black) : Apariencia::color(Apariencia::Color::primario, false),
                          QColor(0, 0, 0, 102));
}

void AccesoSocial::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) && apple_)
        aplicarAspecto();
}

void AccesoSocial::setTrabajando(bool trabajando, bool web) {
    const bool cambio = trabajando != trabajando_;
    trabajando_ = trabajando;
    web_ = trabajando && web;
    const bool apple = proveedores_.contains(QStringLiteral("apple"));
    const bool google = proveedores_.contains(QStringLiteral("google"));
    division_->setVisible(apple || google);
    apple_->setVisible(apple);
    google_->setVisible(google);
    apple_->setEnabled(!trabajando_);
    google_->setEnabled(!trabajando_);
    cancelar_->setVisible(web_);
    // Without a provider the block is not there at all (its place in the column takes no spacing either).
    setVisible(apple || google);
    if (cambio)
        emit trabajandoCambiado();
}

QCoro::Task<> AccesoSocial::pedirProveedores(QPointer<AccesoSocial> yo, Servidor* servidor) {
    // The list needs no signed-in facade: without one (the demo) the built-in backend is asked.
    QSet<QString> p;
    try {
        if (servidor)
            p = co_await tras(yo.data(), servidor->proveedores());
        else
            p = co_await tras(
                yo.data(), ServidorHttp::proveedoresDe(Configuracion::url(), Configuracion::clavePublica()));
    } catch (const std::exception&) {
        // Never expected (the list fails as empty); nothing to offer then.
    }
    yo->proveedores_ = p;
    yo->setTrabajando(yo->trabajando_, yo->web_);
    emit yo->proveedoresCambiados();
}

void AccesoSocial::trabajar(Operacion operacion, bool web) {
    Servidor* servidor = store_.servidor();
    if (!servidor)
        return;
    setTrabajando(true, web);
    ponerError_(std::nullopt);
    correr(QPointer<AccesoSocial>(this), &store_, servidor, std::move(operacion));
}

// vida a mano: the sign-in goes on into the store when the screen gave way; only the screen's own lines
// are skipped then (docs/corrutinas.md).
QCoro::Task<> AccesoSocial::correr(QPointer<AccesoSocial> yo, Store* store, Servidor* servidor,
                                   Operacion operacion) {
    std::optional<QString> mensaje;
    try {
        const QString perfil = co_await operacion(*servidor);
        // The screen may give way while the store loads: only a block still shown is touched afterwards.
        if (yo)
            yo->setTrabajando(true, false);
        co_await store->entrar(perfil);
    } catch (const Cancelado&) {
    } catch (const std::exception& e) {
        mensaje = QString::fromUtf8(e.what());
    }
    if (!yo)
        co_return;
    if (mensaje)
        yo->ponerError_(mensaje);
    yo->setTrabajando(false, false);
}

AccesoSocial::PeticionApple AccesoSocial::prepararApple() {
    nonce_ = nonceAleatorio();
    return {{QStringLiteral("fullName"), QStringLiteral("email")}, sha256(nonce_)};
}

void AccesoSocial::terminarApple(const std::variant<AutorizacionApple, ErrorApple>& resultado) {
    if (const auto* error = std::get_if<ErrorApple>(&resultado)) {
        if (error->codigo != 1001)
            ponerError_(error->descripcion);
        return;
    }
    const auto& autorizacion = std::get<AutorizacionApple>(resultado);
    std::optional<QString> token;
    if (autorizacion.identityToken) {
        // Only bytes that are valid UTF-8 make a token.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString texto = utf8.decode(*autorizacion.identityToken);
        if (!utf8.hasError())
            token = texto;
    }
    if (!token) {
        ponerError_(QStringLiteral("Apple no devolvió la identificación. Intenta de nuevo."));
        return;
    }
    std::optional<QString> nombre;
    if (autorizacion.nombreCompleto)
        nombre = formatear(*autorizacion.nombreCompleto);
    trabajar([t = *token, n = nonce_, nombre](Servidor& s) { return s.iniciarConApple(t, n, nombre); });
}

QString AccesoSocial::formatear(const NombreApple& nombre) {
    QStringList partes;
    for (const QString& p : {nombre.nombre, nombre.segundo, nombre.apellido})
        if (!p.isEmpty())
            partes << p;
    return partes.join(u' ');
}

QString AccesoSocial::nonceAleatorio() {
    static const QByteArray alfabeto = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
    static_assert(sizeof("0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._") == 65);
    QString nonce;
    nonce.reserve(32);
    // 64 symbols: six random bits choose one uniformly.
    for (int i = 0; i < 32; ++i)
        nonce += QLatin1Char(alfabeto.at(int(QRandomGenerator::system()->generate() & 63u)));
    return nonce;
}

QString AccesoSocial::sha256(const QString& texto) {
    return QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool AccesoSocial::appleDisponible() {
    static const bool disponible = AppleNativo::disponible();
    return disponible;
}
