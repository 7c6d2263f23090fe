/*
 * Makes the small pieces the assistant screens share: plain-text labels, tinted symbols and a busy
 * bar. The two label makers differ only in the class they create and share vestir() for the rest,
 * which sets the text through the same ponerTexto() that later updates use.
 */
#include "Etiquetas.h"

#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/Partir.h"

#include <QPainter>
#include <QProgressBar>

namespace {
QLabel* vestir(QLabel* l, const QString& texto, Apariencia::Texto estilo, QFont::Weight peso,
               std::optional<Apariencia::Color> color) {
    // The format comes before the text, so the label does not get to guess whether the text is
    // markup.
    l->setTextFormat(Qt::PlainText);
    ponerTexto(l, texto);
    l->setFont(Apariencia::fuente(estilo, peso));
    if (color)
        Apariencia::colorearTexto(l, *color);
    return l;
}
} // namespace

QLabel* etiqueta(const QString& texto, Apariencia::Texto estilo, QFont::Weight peso,
                 std::optional<Apariencia::Color> color) {
    return vestir(new QLabel, texto, estilo, peso, color);
}

QLabel* lineaRecortada(const QString& texto, Apariencia::Texto estilo, QFont::Weight peso,
                       std::optional<Apariencia::Color> color) {
    return vestir(new LineaRecortada, texto, estilo, peso, color);
}

QPixmap simboloTenido(const QString& nombre, int lado, const QColor& color, qreal escala) {
    QPixmap p = Simbolos::icono(nombre).pixmap(QSize(lado, lado), escala);
    QPainter pintor(&p);
    // SourceIn keeps the icon's alpha and replaces its colour, so the fill tints the drawing and
    // leaves its transparent parts clear.
    pintor.setCompositionMode(QPainter::CompositionMode_SourceIn);
    pintor.fillRect(p.rect(), color);
    return p;
}

QLabel* simbolo(const QString& nombre, int lado, std::optional<Apariencia::Color> color) {
    auto* l = new QLabel;
    l->setObjectName(QStringLiteral("simbolo_") + nombre);
    l->setPixmap(color ? simboloTenido(nombre, lado, Apariencia::color(*color), l->devicePixelRatioF())
                       : Simbolos::icono(nombre).pixmap(QSize(lado, lado), l->devicePixelRatioF()));
    l->setFixedSize(lado, lado);
    l->setProperty("simbolo", nombre);
    return l;
}

void ponerTexto(QLabel* l, const QString& texto) {
    if (auto* r = qobject_cast<LineaRecortada*>(l))
        r->fijar(texto);
    else if (const QString partible = Partir::partible(texto); l->text() != partible)
        l->setText(partible);
}

QWidget* progreso() {
    auto* p = new QProgressBar;
    p->setObjectName(QStringLiteral("progreso"));
    // An equal minimum and maximum of 0 makes QProgressBar show a busy animation instead of a
    // percentage.
    p->setRange(0, 0);
    p->setTextVisible(false);
    p->setFixedSize(36, 8);
    return p;
}
