#include "AvisoActualizacion.h"

#include "Actualizaciones.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int margen = 10;
constexpr int radio = 12;

QLabel* texto(const QString& t, Apariencia::Texto estilo, QFont::Weight peso = QFont::Normal) {
    auto* l = new QLabel(t);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Apariencia::fuente(estilo, peso));
    return l;
}

// A busy indicator that needs no animation clock: an indeterminate bar of the platform's style.
QProgressBar* girando() {
    auto* b = new QProgressBar;
    b->setRange(0, 0);
    b->setTextVisible(false);
    b->setFixedSize(16, 6);
    return b;
}

// The text in at most two lines of `ancho` pixels, the second cut with an ellipsis.
QString dosLineas(QString t, const QFont& f, int ancho) {
    t.replace(u'\n', QChar::LineSeparator);
    QTextLayout capa(t, f);
    capa.beginLayout();
    QTextLine primera = capa.createLine();
    if (!primera.isValid()) {
        capa.endLayout();
        return t;
    }
    primera.setLineWidth(ancho);
    const int fin = primera.textStart() + primera.textLength();
    capa.endLayout();
    QString resto = t.mid(fin);
    resto.replace(QChar::LineSeparator, u' ');
    const QString arriba = t.left(fin).remove(QChar::LineSeparator);
    if (resto.trimmed().isEmpty())
        return arriba;
    return arriba + u'\n' + QFontMetrics(f).elidedText(resto.trimmed(), Qt::ElideRight, ancho);
}

constexpr int anchoTexto = 180;

} // namespace

AvisoActualizacion::AvisoActualizacion(QWidget* parent)
    : AvisoActualizacion(Actualizaciones::compartidas(), parent) {}

AvisoActualizacion::AvisoActualizacion(Actualizaciones& act, QWidget* parent)
    : QWidget(parent), act_(act), capa_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("avisoActualizacion"));
    capa_->setContentsMargins(margen, margen, margen, margen);
    connect(&act_, &Actualizaciones::estadoCambiado, this, &AvisoActualizacion::actualizar);
    connect(&act_, &Actualizaciones::avanceCambiado, this, &AvisoActualizacion::actualizar);
    actualizar();
}

QString AvisoActualizacion::porcentaje(double avance) {
    return QString::number(std::lround(avance * 100)) + QStringLiteral(" %");
}

void AvisoActualizacion::paintEvent(QPaintEvent*) {
    if (!contenido_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), radio, radio);
    p.fillPath(forma, Apariencia::color(Apariencia::Color::primario, 0.06));
}

QWidget* AvisoActualizacion::fila(const QString& t) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("filaActualizacion"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(girando());
    auto* l = texto(t, Apariencia::Texto::caption);
    l->setObjectName(QStringLiteral("textoActualizacion"));
    l->setWordWrap(true);
    h->addWidget(l, 1);
    return w;
}

QWidget* AvisoActualizacion::cabecera(const QString& simbolo, const QString& titulo, QLabel* segunda) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icono = new QLabel;
    icono->setPixmap(
        Simbolos::tenido(simbolo, 18, Apariencia::color(Apariencia::Color::acento), devicePixelRatioF()));
    h->addWidget(icono, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(1);
    auto* t = texto(titulo, Apariencia::Texto::caption, QFont::DemiBold);
    t->setObjectName(QStringLiteral("tituloActualizacion"));
    v->addWidget(t);
    segunda->setFont(Apariencia::fuente(Apariencia::Texto::caption2));
    Apariencia::colorearTexto(segunda, Apariencia::Color::secundario);
    v->addWidget(segunda);
    h->addLayout(v, 1);
    return w;
}

QWidget* AvisoActualizacion::tarjeta(const QString& t, QPushButton* boton) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("tarjetaActualizacion"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto* segunda = new QLabel;
    segunda->setTextFormat(Qt::PlainText);
    segunda->setObjectName(QStringLiteral("textoActualizacion"));
    segunda->setText(dosLineas(t, Apariencia::fuente(Apariencia::Texto::caption2), anchoTexto));
    segunda->setWordWrap(false);
    v->addWidget(cabecera(QStringLiteral("arrow.down.circle.fill"),
                          QStringLiteral("Pelmaro Social ") + act_.estado().version->version, segunda));
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    boton->setDefault(true);
    h->addWidget(boton);
    v->addLayout(h);
    return w;
}

void AvisoActualizacion::actualizar() {
    using C = Actualizaciones::Caso;
    const auto& estado = act_.estado();
    // The download card is updated in place as the progress moves.
    if (estado.caso == C::descargando && contenido_ &&
        contenido_->objectName() == QLatin1String("descargaActualizacion")) {
        const auto a = act_.avance();
        avance_->setText(a ? porcentaje(*a) : QStringLiteral("Preparando…"));
        barra_->setRange(0, a ? 1000 : 0);
        if (a)
            barra_->setValue(int(std::lround(*a * 1000)));
        return;
    }
    if (contenido_) {
        contenido_->hide();
        contenido_->deleteLater();
        contenido_ = nullptr;
        avance_ = nullptr;
        barra_ = nullptr;
    }
    switch (estado.caso) {
    case C::nada:
        hide();
        return;
    case C::buscando:
        contenido_ = fila(QStringLiteral("Buscando actualizaciones…"));
        break;
    case C::instalando:
        contenido_ = fila(QStringLiteral("Instalando… Pelmaro Social se volverá a abrir."));
        break;
    case C::descargando: {
        contenido_ = new QWidget;
        contenido_->setObjectName(QStringLiteral("descargaActualizacion"));
        auto* v = new QVBoxLayout(contenido_);
        v->setContentsMargins(0, 0, 0, 0);
        avance_ = new QLabel;
        avance_->setObjectName(QStringLiteral("avanceActualizacion"));
        v->addWidget(cabecera(QStringLiteral("arrow.down.circle"),
                              QStringLiteral("Descargando Pelmaro Social ") + estado.version->version +
                                  QStringLiteral("…"),
                              avance_));
        barra_ = new QProgressBar;
        barra_->setObjectName(QStringLiteral("barraActualizacion"));
        barra_->setTextVisible(false);
        barra_->setFixedHeight(6);
        v->addWidget(barra_);
        capa_->addWidget(contenido_);
        show();
        actualizar();
        update();
        return;
    }
    case C::lista: {
        auto* b = new QPushButton(QStringLiteral("Reiniciar ahora"));
        b->setObjectName(QStringLiteral("reiniciarAhora"));
        connect(b, &QPushButton::clicked, &act_, &Actualizaciones::reiniciar);
        contenido_ =
            tarjeta(QStringLiteral("Lista para instalar. Se instalará al cerrar Pelmaro Social."), b);
        break;
    }
    case C::manual: {
        auto* b = new QPushButton(QStringLiteral("Descargar"));
        b->setObjectName(QStringLiteral("descargarActualizacion"));
        connect(b, &QPushButton::clicked, &act_, &Actualizaciones::descargarManual);
        contenido_ = tarjeta(estado.version->notas, b);
        break;
    }
    }
    capa_->addWidget(contenido_);
    show();
    update();
}
