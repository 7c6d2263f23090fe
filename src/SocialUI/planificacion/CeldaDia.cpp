#include "CeldaDia.h"

#include "CuadriculaMes.h"
#include "DestinoTarjetas.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/store/Store.h"
#include "TarjetaPub.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kNumero = 22;
}

CeldaDia::CeldaDia(Store& store, QDate dia, bool delMes, QWidget* parent)
    : QWidget(parent), store_(store), dia_(dia), delMes_(delMes) {
    setObjectName(QStringLiteral("dia_") + dia.toString(Qt::ISODate));
    destino_ = new DestinoTarjetas(this, [this](const QString& id) { store_.programar(id, dia_); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(60, 60);
    capa_ = new QVBoxLayout(this);
    capa_->setContentsMargins(4, 4, 4, 4);
    capa_->setSpacing(3);
    capa_->addSpacing(kNumero);
    mas_ = new QLabel;
    mas_->setObjectName(QStringLiteral("mas"));
    mas_->setFont(Apariencia::fuente(Apariencia::Texto::caption2));
    Apariencia::colorearTexto(mas_, Apariencia::Color::secundario);
    mas_->hide();
    capa_->addWidget(mas_);
    capa_->addStretch();
}

bool CeldaDia::encima() const {
    return destino_->encima();
}

bool CeldaDia::hoy() const {
    return dia_ == store_.reloj().ahora().date();
}

QString CeldaDia::mas(int n) {
    return n > kMaxTarjetas ? QStringLiteral("+%1 más").arg(n - kMaxTarjetas) : QString();
}

QString CeldaDia::textoMas() const {
    return mas_->isVisibleTo(this) ? mas_->text() : QString();
}

QList<TarjetaPub*> CeldaDia::tarjetas() const {
    return tarjetas_;
}

QList<Publicacion> CeldaDia::publicacionesDelDia(const Store& store, const QDate& dia) {
    QList<Publicacion> r;
    for (const Publicacion& p : store.publicacionesDelProyecto())
        if (p.fechaSalida && p.fechaSalida->toLocalTime().date() == dia)
            r << p;
    std::stable_sort(r.begin(), r.end(), [](const Publicacion& a, const Publicacion& b) {
        return *a.fechaSalida < *b.fechaSalida;
    });
    return r;
}

void CeldaDia::mostrar(const QList<Publicacion>& delDia) {
    const int n = int(qMin<qsizetype>(delDia.size(), kMaxTarjetas));
    while (tarjetas_.size() > n) {
        TarjetaPub* t = tarjetas_.takeLast();
        t->hide();
        t->deleteLater();
    }
    for (int i = 0; i < n; ++i) {
        if (i < tarjetas_.size()) {
            tarjetas_[i]->setPub(delDia[i]);
        } else {
            auto* t = new TarjetaPub(store_, delDia[i], true, false, this);
            capa_->insertWidget(1 + i, t);
            t->show();
            tarjetas_ << t;
        }
    }
    const QString m = mas(int(delDia.size()));
    mas_->setText(m);
    mas_->setVisible(!m.isEmpty());
}

void CeldaDia::actualizar(const QHash<QString, const Publicacion*>& porId) {
    for (TarjetaPub* t : std::as_const(tarjetas_))
        if (const Publicacion* p = porId.value(t->pub().id); p && !(*p == t->pub()))
            t->setPub(*p);
}

void CeldaDia::paintEvent(QPaintEvent*) {
    using C = Apariencia::Color;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (destino_->encima())
        p.fillRect(rect(), Apariencia::color(C::acento, 0.12));
    else if (!delMes_)
        p.fillRect(rect(), Apariencia::color(C::primario, 0.025));
    const bool esHoy = hoy();
    const QRect numero(width() - 4 - kNumero, 4, kNumero, kNumero);
    if (esHoy) {
        p.setPen(Qt::NoPen);
        p.setBrush(Apariencia::color(C::rojo));
        p.drawEllipse(numero);
    }
    p.setFont(Apariencia::fuente(Apariencia::Texto::callout, esHoy ? QFont::Bold : QFont::Normal));
    p.setPen(esHoy ? QColor(Qt::white) : Apariencia::color(delMes_ ? C::primario : C::terciario));
    p.drawText(numero, Qt::AlignCenter, QString::number(dia_.day()));
}

void CeldaDia::mouseDoubleClickEvent(QMouseEvent*) {
    store_.nuevaPublicacion(EstadoPub::idea, CuadriculaMes::aLaHora(dia_, QTime(18, 0)));
}
