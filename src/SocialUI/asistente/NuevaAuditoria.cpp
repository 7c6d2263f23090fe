/*
 * Lets the user complete a draft audit in a dialog and hands the result to the store. The fields
 * start from the draft and are read back only by `borrador`, which lays them over the stored copy.
 * Both save buttons take one such snapshot, store it, report its id and close the dialog; one of
 * them also asks the store to analyse it. Cancelling just rejects the dialog, so nothing reaches
 * the store.
 */
#include "NuevaAuditoria.h"

#include "Etiquetas.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "SocialUI/piezas/CampoFecha.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A date field cannot be blank, so a missing date shows as today. What is displayed therefore does
// not tell whether the draft had a date; the caller has to keep track of that.
QDateEdit* selector(const std::optional<QDateTime>& fecha, const QDate& hoy, const QString& nombre) {
    auto* d = new CampoFecha<QDateEdit>;
    d->setObjectName(nombre);
    d->setCalendarPopup(true);
    d->setLocale(FechasLegibles::locale());
    d->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    d->setDate(fecha ? fecha->toLocalTime().date() : hoy);
    return d;
}
} // namespace

NuevaAuditoria::NuevaAuditoria(Store& store, const Auditoria& borrador, std::function<void(QString)> creada,
                               QWidget* parent)
    : QDialog(parent), store_(store), borrador_(borrador), creada_(std::move(creada)) {
    setObjectName(QStringLiteral("nuevaAuditoria"));
    setWindowTitle(QStringLiteral("Nueva auditoría"));
    setFixedWidth(560);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 20, 20, 20);
    capa->setSpacing(12);
    capa->addWidget(etiqueta(QStringLiteral("Nueva auditoría"), Apariencia::Texto::titulo3, QFont::Bold));
    titulo_ = new QLineEdit(borrador.titulo);
    titulo_->setObjectName(QStringLiteral("tituloAuditoria"));
    titulo_->setPlaceholderText(QStringLiteral("Título"));
    capa->addWidget(titulo_);

    const QDate hoy = store.reloj().ahora().toLocalTime().date();
    auto* fechas = new QHBoxLayout;
    desde_ = selector(borrador.desde, hoy, QStringLiteral("desde"));
    hasta_ = selector(borrador.hasta, hoy, QStringLiteral("hasta"));
    // Connected after `selector` has filled in the dates, so the initial value does not count as
    // the user's choice.
    connect(desde_, &QDateEdit::dateChanged, this, [this] { desdeElegida_ = true; });
    connect(hasta_, &QDateEdit::dateChanged, this, [this] { hastaElegida_ = true; });
    fechas->addWidget(etiqueta(QStringLiteral("Del")));
    fechas->addWidget(desde_);
    fechas->addWidget(etiqueta(QStringLiteral("al")));
    fechas->addWidget(hasta_);
    fechas->addStretch(1);
    capa->addLayout(fechas);

    capa->addWidget(etiqueta(QStringLiteral("Métricas y notas del periodo"), Apariencia::Texto::caption,
                             QFont::Normal, Apariencia::Color::secundario));
    datos_ = new QPlainTextEdit(borrador.datos);
    datos_->setObjectName(QStringLiteral("datosAuditoria"));
    datos_->setFixedHeight(200);
    datos_->setFont(Apariencia::fuente(Apariencia::Texto::callout));
    datos_->setFrameShape(QFrame::NoFrame);
    // The colour is written into the style text as a fixed value, so the lambda looks it up afresh
    // each time it runs.
    Apariencia::seguirPaleta(datos_, QStringLiteral("hoja"), [d = datos_] {
        d->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; border-radius: 8px; padding: 6px; }")
                .arg(Apariencia::color(Apariencia::Color::primario, 0.05).name(QColor::HexArgb)));
    });
    capa->addWidget(datos_);
    auto* ayuda = etiqueta(
        QStringLiteral(
            "Pega lo que tengan de Instagram (seguidores, alcance, las publicaciones con más guardadas o "
            "comentarios) y lo que notaron. Claude también ve las publicaciones del tablero con fecha en "
            "este periodo."),
        Apariencia::Texto::caption, QFont::Normal, Apariencia::Color::secundario);
    ayuda->setWordWrap(true);
    capa->addWidget(ayuda);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // A dialog makes a focused auto-default button its default. With that off here and on the save
    // button, Enter in the title keeps meaning "Guardar y analizar".
    cancelar->setAutoDefault(false);
    auto* guardarBoton = new QPushButton(QStringLiteral("Guardar"));
    guardarBoton->setObjectName(QStringLiteral("guardar"));
    guardarBoton->setAutoDefault(false);
    auto* analizar = new QPushButton(QStringLiteral("Guardar y analizar"));
    analizar->setObjectName(QStringLiteral("guardarYAnalizar"));
    analizar->setDefault(true);
    darRol(analizar, RolBoton::prominente);
    botones->addWidget(cancelar);
    botones->addWidget(guardarBoton);
    botones->addWidget(analizar);
    capa->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(guardarBoton, &QPushButton::clicked, this, &NuevaAuditoria::guardar);
    connect(analizar, &QPushButton::clicked, this, &NuevaAuditoria::guardarYAnalizar);
}

// Starts from the original draft, so its id and whatever the form does not show are kept. Dates
// are taken as local midnight of the day displayed: a draft starting at 14:30 on the 5th comes
// back as 00:00 on the 5th.
Auditoria NuevaAuditoria::borrador() const {
    Auditoria a = borrador_;
    a.titulo = titulo_->text();
    a.datos = datos_->toPlainText();
    // An empty date stays empty unless one was chosen.
    if (a.desde || desdeElegida_)
        a.desde = QDateTime(desde_->date(), QTime(0, 0));
    if (a.hasta || hastaElegida_)
        a.hasta = QDateTime(hasta_->date(), QTime(0, 0));
    return a;
}

void NuevaAuditoria::guardar() {
    // One snapshot serves both calls, so the id reported is the id saved.
    const Auditoria a = borrador();
    store_.guardarAuditoria(a);
    // The callback may be empty. It runs after the audit is stored and before the dialog closes.
    if (creada_)
        creada_(a.id);
    accept();
}

void NuevaAuditoria::guardarYAnalizar() {
    const Auditoria a = borrador();
    // Stored first, then analysed, with the same snapshot in both calls so that the two cannot
    // differ.
    store_.guardarAuditoria(a);
    store_.auditar(a);
    if (creada_)
        creada_(a.id);
    accept();
}
