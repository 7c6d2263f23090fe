/*
 * Draws one proposed guide change as a rounded card with a title row, the reason and, until it is
 * applied, a foldable preview with its buttons. The constructor decides once, from estaAplicado()
 * and store.aplicando(), which widgets exist, so a different state shows only in a newly built
 * card. Toggling the preview flips ver_, reports it through alVer_ and lets mostrar() bring the
 * button and the frame into line. Applying is left to the store, which gets the change's index and
 * the audit's id.
 */
#include "CambioPropuesto.h"

#include "Etiquetas.h"
#include "Markdown.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

CambioPropuesto::CambioPropuesto(Store& store, const CambioGuia& c, int n, const QString& auditoria, bool ver,
                                 std::function<void(bool)> alVer, QWidget* parent)
    : QWidget(parent), store_(store), c_(c), n_(n), auditoria_(auditoria), ver_(ver),
      alVer_(std::move(alVer)) {
    setObjectName(QStringLiteral("cambio%1").arg(n));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(12, 12, 12, 12);
    capa->setSpacing(8);
    auto* fila = new QHBoxLayout;
    auto* t = etiqueta(titulo(c), Apariencia::Texto::cuerpo, QFont::DemiBold);
    t->setObjectName(QStringLiteral("tituloCambio"));
    t->setWordWrap(true);
    fila->addWidget(t, 1);
    if (c.estaAplicado()) {
        fila->addWidget(simbolo(QStringLiteral("checkmark"), 12, Apariencia::Color::verde));
        auto* hecho = etiqueta(QStringLiteral("Aplicado"), Apariencia::Texto::callout, QFont::Normal,
                               Apariencia::Color::verde);
        hecho->setObjectName(QStringLiteral("aplicado"));
        fila->addWidget(hecho);
    } else {
        verBoton_ = new QPushButton;
        verBoton_->setObjectName(QStringLiteral("verCambio"));
        darRol(verBoton_, RolBoton::sinBorde);
        connect(verBoton_, &QPushButton::clicked, this, [this] {
            ver_ = !ver_;
            // An empty std::function throws when called, so a card built without a listener still
            // toggles its own preview.
            if (alVer_)
                alVer_(ver_);
            mostrar();
        });
        fila->addWidget(verBoton_);
        // While the section and the result are being written the change cannot be applied again.
        const bool enCurso = store.aplicando(auditoria, n);
        // Read once, while building. DetalleAuditoria puts the same flag in its block key, so a
        // new card is built when the flag flips.
        if (enCurso)
            fila->addWidget(progreso());
        aplicar_ = new QPushButton(QStringLiteral("Aplicar a la guía"));
        aplicar_->setObjectName(QStringLiteral("aplicarCambio"));
        aplicar_->setEnabled(!enCurso);
        connect(aplicar_, &QPushButton::clicked, this, [this] { store_.aplicar(n_, auditoria_); });
        fila->addWidget(aplicar_);
    }
    capa->addLayout(fila);
    auto* motivo =
        etiqueta(c.motivo, Apariencia::Texto::callout, QFont::Normal, Apariencia::Color::secundario);
    motivo->setObjectName(QStringLiteral("motivoCambio"));
    motivo->setWordWrap(true);
    capa->addWidget(motivo);
    if (!c.estaAplicado()) {
        previaMarco_ = new QWidget;
        previaMarco_->setObjectName(QStringLiteral("marcoPrevia"));
        previaMarco_->setAttribute(Qt::WA_StyledBackground);
        // The colour ends up as fixed text in the style sheet, so each run of the lambda computes
        // it again. HexArgb keeps the alpha; the default name() would drop it and give an opaque
        // block.
        Apariencia::seguirPaleta(previaMarco_, QStringLiteral("hoja"), [m = previaMarco_] {
            m->setStyleSheet(
                QStringLiteral("#marcoPrevia { background: %1; border-radius: 8px; }")
                    .arg(Apariencia::color(Apariencia::Color::primario, 0.04).name(QColor::HexArgb)));
        });
        auto* capaPrevia = new QVBoxLayout(previaMarco_);
        capaPrevia->setContentsMargins(10, 10, 10, 10);
        previa_ = new Markdown(c.contenido);
        capaPrevia->addWidget(previa_);
        capa->addWidget(previaMarco_);
    }
    // Last, because it needs both the button and the frame, and it sets the first visibility from
    // the `ver` passed in.
    mostrar();
}

// The presence of seccion_id alone picks the wording: with an id, a title "Tono" gives "Actualizar
// «Tono»"; without one, "Nueva sección: Tono".
QString CambioPropuesto::titulo(const CambioGuia& c) {
    return c.seccion_id ? QStringLiteral("Actualizar «") + c.titulo + QStringLiteral("»")
                        : QStringLiteral("Nueva sección: ") + c.titulo;
}

void CambioPropuesto::mostrar() {
    // An applied change has neither the button nor the frame, so this one test also guards
    // previaMarco_ below.
    if (!verBoton_)
        return;
    verBoton_->setText(ver_ ? QStringLiteral("Ocultar") : QStringLiteral("Ver cambio"));
    previaMarco_->setVisible(ver_);
}

void CambioPropuesto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole stroke inside.
    // On a card 100 wide the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(QPen(Apariencia::color(Apariencia::Color::primario, 0.12), 1));
    p.drawPath(forma);
}
