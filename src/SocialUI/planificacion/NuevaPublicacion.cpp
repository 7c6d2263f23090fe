/*
 * Lets the user fill in a new card and hands it to the store on saving. Each field writes its
 * value into `borrador_` as it changes, so `guardar` uses the draft and does not read the widgets.
 * The check box decides whether the draft has a date, and the date field writes to it only while
 * the box is checked. The request field's height follows its wrapped text, measured again on each
 * edit and each resize of its viewport.
 */
#include "NuevaPublicacion.h"

#include "CuadriculaMes.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/CampoFecha.h"
#include "SocialUI/piezas/Recorte.h"
#include "SocialUI/store/Store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

NuevaPublicacion::NuevaPublicacion(Store& store, Publicacion borrador, QWidget* parent)
    : QDialog(parent), store_(store), borrador_(std::move(borrador)) {
    setObjectName(QStringLiteral("nuevaPublicacion"));
    setWindowTitle(QStringLiteral("Nueva publicación"));
    setFixedWidth(440);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(20, 20, 20, 20);
    capa->setSpacing(14);

    auto* encabezado = new QLabel(QStringLiteral("Nueva publicación"));
    encabezado->setFont(Apariencia::fuente(Apariencia::Texto::titulo3, QFont::Bold));
    capa->addWidget(encabezado);

    titulo_ = new QLineEdit(borrador_.titulo);
    titulo_->setObjectName(QStringLiteral("titulo"));
    titulo_->setPlaceholderText(QStringLiteral("Título (por ejemplo: «El mejor regalo»)"));
    capa->addWidget(titulo_);

    auto* formulario = new QFormLayout;
    formato_ = new QComboBox;
    formato_->setObjectName(QStringLiteral("formato"));
    for (FormatoPub f : todos<FormatoPub>())
        formato_->addItem(nombre(f));
    formato_->setCurrentIndex(int(borrador_.formato));
    estado_ = new QComboBox;
    estado_->setObjectName(QStringLiteral("estado"));
    for (EstadoPub e : todos<EstadoPub>())
        estado_->addItem(nombre(e));
    estado_->setCurrentIndex(int(borrador_.estado));
    formulario->addRow(QStringLiteral("Formato"), formato_);
    formulario->addRow(QStringLiteral("Estado"), estado_);
    capa->addLayout(formulario);

    auto* filaFecha = new QHBoxLayout;
    conFecha_ = new QCheckBox(QStringLiteral("Con fecha"));
    conFecha_->setObjectName(QStringLiteral("conFecha"));
    conFecha_->setChecked(borrador_.fechaSalida.has_value());
    fecha_ = new CampoFecha<QDateTimeEdit>;
    fecha_->setObjectName(QStringLiteral("fecha"));
    fecha_->setCalendarPopup(true);
    fecha_->setDisplayFormat(QStringLiteral("d MMM yyyy, HH:mm"));
    fecha_->setVisible(borrador_.fechaSalida.has_value());
    if (borrador_.fechaSalida)
        fecha_->setDateTime(borrador_.fechaSalida->toLocalTime());
    filaFecha->addWidget(conFecha_);
    filaFecha->addWidget(fecha_);
    filaFecha->addStretch();
    capa->addLayout(filaFecha);

    auto* etiquetaPedido = new QLabel(QStringLiteral("Pedido"));
    etiquetaPedido->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(etiquetaPedido, Apariencia::Color::secundario);
    capa->addWidget(etiquetaPedido);
    pedido_ = new QPlainTextEdit(borrador_.pedido);
    pedido_->setObjectName(QStringLiteral("pedido"));
    pedido_->setPlaceholderText(QStringLiteral("¿Qué se quiere decir?"));
    pedido_->setTabChangesFocus(true);
    // The viewport's width is what the text wraps to, and it also changes when a scroll bar
    // appears, so the viewport is watched and not the field.
    pedido_->viewport()->installEventFilter(this);
    // A first measure, taken before the layout has given the field its width; the resize that
    // follows corrects it.
    ajustarPedido();
    capa->addWidget(pedido_);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    // An auto-default button takes over Enter while it has the focus; turning that off leaves
    // Enter to "Guardar".
    cancelar->setAutoDefault(false);
    guardar_ = new QPushButton(QStringLiteral("Guardar"));
    guardar_->setObjectName(QStringLiteral("guardar"));
    guardar_->setDefault(true);
    guardar_->setEnabled(puedeGuardar(borrador_.titulo));
    botones->addWidget(cancelar);
    botones->addWidget(guardar_);
    capa->addLayout(botones);

    // Connected after the fields are filled, so the starting values run no handler. Otherwise
    // checking the box above would call `alternarFecha` and replace a prepared date with the
    // proposed one.
    connect(titulo_, &QLineEdit::textChanged, this, [this](const QString& t) {
        borrador_.titulo = t;
        guardar_->setEnabled(puedeGuardar(t));
    });
    // `activated` fires on the user's choice, not when code sets the index.
    connect(formato_, &QComboBox::activated, this,
            [this](int i) { borrador_.formato = todos<FormatoPub>()[std::size_t(i)]; });
    connect(estado_, &QComboBox::activated, this,
            [this](int i) { borrador_.estado = todos<EstadoPub>()[std::size_t(i)]; });
    connect(conFecha_, &QCheckBox::toggled, this, &NuevaPublicacion::alternarFecha);
    connect(fecha_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        // Without this check, a change in the field could give a date to a draft whose box is
        // unchecked.
        if (conFecha_->isChecked())
            borrador_.fechaSalida = d;
    });
    connect(pedido_, &QPlainTextEdit::textChanged, this, [this] {
        borrador_.pedido = pedido_->toPlainText();
        ajustarPedido();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(guardar_, &QPushButton::clicked, this, &NuevaPublicacion::guardar);
}

// Lays out each paragraph in a temporary QTextLayout with the field's font and wrap mode, and
// counts the lines produced.
int NuevaPublicacion::lineasDelPedido() const {
    const QTextDocument* doc = pedido_->document();
    const qreal ancho = pedido_->viewport()->width() - 2 * doc->documentMargin();
    int lineas = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout capa(b.text(), pedido_->font());
        QTextOption opcion = doc->defaultTextOption();
        opcion.setWrapMode(pedido_->wordWrapMode());
        capa.setTextOption(opcion);
        capa.beginLayout();
        // An empty paragraph still yields one line, so blank lines count and an empty text gives
        // 1. Each line needs its width before the next is created, because that decides where the
        // next one starts.
        for (QTextLine l = capa.createLine(); l.isValid(); l = capa.createLine()) {
            l.setLineWidth(ancho);
            ++lineas;
        }
        capa.endLayout();
    }
    return lineas;
}

// The request field is as tall as its text, from three lines up to six; beyond that it scrolls.
void NuevaPublicacion::ajustarPedido() {
    // Two lines of text still get three: with a line spacing of 16, a margin of 4 and a frame of
    // 1, the height is 48 + 8 + 2 = 58.
    const int lineas = std::clamp(lineasDelPedido(), kLineasMin, kLineasMax);
    const int alto = lineas * pedido_->fontMetrics().lineSpacing() +
                     int(2 * pedido_->document()->documentMargin()) + 2 * pedido_->frameWidth();
    // Setting the height can resize the viewport, which calls this method again through the event
    // filter; finding the same height ends that loop. The minimum is compared too, since a height
    // that merely happens to match is not fixed yet.
    if (pedido_->height() == alto && pedido_->minimumHeight() == alto)
        return;
    pedido_->setFixedHeight(alto);
    // Once on screen, the dialog does not shrink by itself when the field does.
    if (isWindow() && isVisible())
        adjustSize();
}

bool NuevaPublicacion::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == pedido_->viewport() && evento->type() == QEvent::Resize)
        ajustarPedido();
    return QDialog::eventFilter(objeto, evento);
}

std::optional<QDateTime> NuevaPublicacion::fechaPropuesta(const QDateTime& ahora) {
    // Adds a day to the local date, not 24 hours to the instant, so a clock change overnight does
    // not shift the 18:00. Asked on 31 March at 23:50, it proposes 1 April at 18:00.
    return CuadriculaMes::aLaHora(ahora.toLocalTime().date().addDays(1), QTime(18, 0));
}

bool NuevaPublicacion::puedeGuardar(const QString& titulo) {
    return Recorte::tieneTexto(titulo);
}

void NuevaPublicacion::alternarFecha(bool con) {
    if (con) {
        borrador_.fechaSalida = fechaPropuesta(store_.reloj().ahora());
        if (!borrador_.fechaSalida) {
            // Blocked because unchecking would otherwise call this method again from within
            // itself.
            const QSignalBlocker b(conFecha_);
            conFecha_->setChecked(false);
        } else {
            // The draft already holds this date, so the field's signal has nothing to write back.
            const QSignalBlocker b(fecha_);
            fecha_->setDateTime(*borrador_.fechaSalida);
        }
    } else {
        borrador_.fechaSalida.reset();
    }
    // Follows the draft and not `con`: the two differ when the box was checked but no date could
    // be proposed.
    fecha_->setVisible(borrador_.fechaSalida.has_value());
}

void NuevaPublicacion::guardar() {
    // Keeps a draft without a usable title from the store, whatever state the button is in.
    if (!puedeGuardar(borrador_.titulo))
        return;
    store_.crear(borrador_);
    accept();
}
