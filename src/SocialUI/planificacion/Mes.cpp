/*
 * Builds the month grid and keeps it in step with the store. `construir` makes the cells when the
 * month differs from the one built, `refrescar` groups the project's cards by day and fills each
 * cell, and `actualizar` regroups just the cards a change names. The arrows and "Hoy" only set the
 * store's month; its signal then asks for the refresh. `celdas_` and `proyecto_` must be current
 * before `dias_` is filled, because its grouping function reads both.
 */
#include "Mes.h"

#include "CeldaDia.h"
#include "CuadriculaMes.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/Refresco.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QFrame* linea(QFrame::Shape forma) {
    auto* l = new QFrame;
    l->setFrameShape(forma);
    l->setFrameShadow(QFrame::Plain);
    // One pixel wide: the grid's seven columns need every pixel of a narrow window.
    if (forma == QFrame::VLine)
        l->setFixedWidth(1);
    else
        l->setFixedHeight(1);
    Apariencia::seguirPaleta(l, QStringLiteral("hoja"), [l] {
        l->setStyleSheet(
            QStringLiteral("color: %1")
                .arg(Apariencia::color(Apariencia::Color::primario, 0.12).name(QColor::HexArgb)));
    });
    return l;
}
// Rows 0 and 1 of the grid hold the weekday titles and the line below them.
constexpr int kPrimeraSemana = 2;
} // namespace

Mes::Mes(Store& store, QWidget* parent)
    : QWidget(parent), store_(store),
      dias_([this](const Publicacion& p) -> std::optional<std::pair<QDate, qint64>> {
          // No group for a card without a date, for one of another project, or while there are no
          // cells to bound the days.
          if (!p.fechaSalida || p.proyectoID != proyecto_ || celdas_.isEmpty())
              return std::nullopt;
          // The local day picks the cell, while the key is the instant itself: a card due at 23:30
          // UTC stands on the following day in a zone two hours ahead.
          const QDate dia = p.fechaSalida->toLocalTime().date();
          // Cells are kept in date order, so the first and last bound the grid. Days of the
          // neighbouring months that fall inside it count too.
          if (dia < celdas_.first()->dia() || dia > celdas_.last()->dia())
              return std::nullopt;
          return std::pair(dia, p.fechaSalida->toMSecsSinceEpoch());
      }) {
    setObjectName(QStringLiteral("mes"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);

    auto* cabeza = new QHBoxLayout;
    cabeza->setContentsMargins(16, 10, 16, 10);
    // At the smallest window with the inspector open the title gives way to the arrows.
    titulo_ = new LineaRecortada;
    titulo_->setObjectName(QStringLiteral("tituloMes"));
    titulo_->setFont(Apariencia::fuente(Apariencia::Texto::titulo2, QFont::Bold));
    auto* ant = new QToolButton;
    ant->setObjectName(QStringLiteral("mesAnterior"));
    ant->setAutoRaise(true);
    ant->setIcon(Simbolos::icono(QStringLiteral("chevron.left")));
    auto* hoyB = new QPushButton(QStringLiteral("Hoy"));
    hoyB->setObjectName(QStringLiteral("mesHoy"));
    darRol(hoyB, RolBoton::sinBorde);
    auto* sig = new QToolButton;
    sig->setObjectName(QStringLiteral("mesSiguiente"));
    sig->setAutoRaise(true);
    sig->setIcon(Simbolos::icono(QStringLiteral("chevron.right")));
    connect(ant, &QToolButton::clicked, this, &Mes::anterior);
    connect(hoyB, &QPushButton::clicked, this, &Mes::hoy);
    connect(sig, &QToolButton::clicked, this, &Mes::siguiente);
    cabeza->addWidget(titulo_);
    cabeza->addStretch();
    cabeza->addWidget(ant);
    cabeza->addWidget(hoyB);
    cabeza->addWidget(sig);
    capa->addLayout(cabeza);

    // The weekday titles share the grid's columns, so each stands exactly over its days.
    rejilla_ = new QGridLayout;
    rejilla_->setSpacing(0);
    rejilla_->setContentsMargins(0, 0, 0, 0);
    const QStringList nombres = CuadriculaMes::simbolosSemana(primerDia());
    for (int d = 0; d < nombres.size(); ++d) {
        auto* l = new QLabel(nombres[d]);
        l->setObjectName(QStringLiteral("diaSemana"));
        l->setAlignment(Qt::AlignCenter);
        l->setContentsMargins(0, 6, 0, 6);
        l->setFont(Apariencia::fuente(Apariencia::Texto::caption));
        l->setMinimumWidth(CeldaDia::kAnchoMinimo);
        Apariencia::colorearTexto(l, Apariencia::Color::secundario);
        semana_ << l;
        // Days take the even columns 0 to 12 and the vertical lines the odd ones between them,
        // hence the spans of 13.
        rejilla_->addWidget(l, 0, d * 2);
    }
    rejilla_->addWidget(linea(QFrame::HLine), 1, 0, 1, 13);
    capa->addLayout(rejilla_, 1);

    refresco_ = new RefrescoCambios(store_, this, [this](const CambioDatos& c) { actualizar(c); });
    // Another month or project affects all cells, so both signals ask for everything instead of
    // naming cards.
    connect(&store_, &Store::mesCambiado, refresco_, &RefrescoCambios::pedirTodo);
    connect(&store_, &Store::proyectoIDCambiado, refresco_, &RefrescoCambios::pedirTodo);
    // `construido_` is still a null date here, so this first call also builds the cells.
    refrescar();
}

// The titles and the cells both take their first weekday from here, which is what puts each title
// over its own days.
Qt::DayOfWeek Mes::primerDia() {
    return FechasLegibles::locale().firstDayOfWeek();
}

QDate Mes::mes() const {
    // Converted to local time before the date is taken: an instant late on the 31st in UTC may
    // already belong to the next month here.
    return CuadriculaMes::inicioDeMes(store_.mes().toLocalTime().date());
}

QString Mes::titulo() const {
    return titulo_->completo();
}

CeldaDia* Mes::celda(const QDate& dia) const {
    // A linear search over at most 42 cells; a day outside the grid gives null.
    for (CeldaDia* c : celdas_)
        if (c->dia() == dia)
            return c;
    return nullptr;
}

void Mes::anterior() {
    // Stepping from the 1st keeps `addMonths` from shortening the day, as it would from 31 March
    // to the end of February. `startOfDay` gives the day's first existing moment, even where a
    // clock change skips midnight.
    store_.setMes(mes().addMonths(-1).startOfDay());
}

void Mes::siguiente() {
    store_.setMes(mes().addMonths(1).startOfDay());
}

void Mes::hoy() {
    store_.setMes(CuadriculaMes::inicioDeMes(store_.reloj().ahora().toLocalTime().date()).startOfDay());
}

void Mes::refrescar() {
    // Cells come first: `llenar` places cards between the first and last cell, so with the old
    // month's cells it would sort them into the wrong days.
    if (mes() != construido_)
        construir();
    // Set before `llenar`, whose grouping function compares each card's project with it.
    proyecto_ = store_.proyectoID();
    dias_.llenar(store_);
    for (CeldaDia* c : std::as_const(celdas_))
        c->mostrar(delDia(c->dia()));
}

void Mes::actualizar(const CambioDatos& cambio) {
    // The groups belong to the month and project they were filled for, so moving single cards is
    // valid only while both are the same.
    if (cambio.todo || mes() != construido_ || store_.proyectoID() != proyecto_) {
        refrescar();
        return;
    }
    const auto efecto = dias_.mover(store_, cambio.tarjetas);
    for (const QDate& dia : efecto.grupos)
        if (CeldaDia* c = celda(dia))
            c->mostrar(delDia(dia));
    // A card that kept its day and time changes its tile alone. The day's tiles show no comments.
    for (const QString& id : efecto.enSuSitio)
        if (const auto dia = dias_.grupo(id); dia && !efecto.grupos.contains(*dia))
            if (CeldaDia* c = celda(*dia))
                c->actualizar({{id, store_.publicacion(id)}});
}

void Mes::construir() {
    // Set at the start, since the title, the days and each cell's in-month flag below derive from
    // it, and `refrescar` compares with it to decide whether to build again.
    construido_ = mes();
    titulo_->fijar(CuadriculaMes::titulo(construido_));
    // The old cells may hold the tile whose drop changed the month's cards: delete them later.
    for (QWidget* w : std::as_const(celdas_)) {
        // `deleteLater` leaves the widgets alive until control returns to the event loop, so they
        // leave the layout and are hidden now; otherwise they would overlap the new cells.
        rejilla_->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    for (QWidget* w : std::as_const(lineas_)) {
        rejilla_->removeWidget(w);
        w->deleteLater();
    }
    celdas_.clear();
    lineas_.clear();
    const QList<QDate> dias = CuadriculaMes::diasVisibles(construido_, primerDia());
    // The days come in whole weeks, so the division is exact: 35 days make 5 weeks. The row
    // stretch below still runs over the 12 rows of six weeks, because the layout remembers the
    // stretch a longer month gave to rows now empty.
    const int semanas = int(dias.size() / 7);
    for (int w = 0; w < semanas; ++w) {
        for (int d = 0; d < 7; ++d) {
            const QDate dia = dias[w * 7 + d];
            auto* c = new CeldaDia(store_, dia, CuadriculaMes::delMes(dia, construido_));
            celdas_ << c;
            // Week `w` stands in row 2 + 2w and the line under it in the next: the week with index
            // 3 is in row 8, its line in row 9.
            rejilla_->addWidget(c, kPrimeraSemana + w * 2, d * 2);
            if (d < 6) {
                QFrame* v = linea(QFrame::VLine);
                lineas_ << v;
                rejilla_->addWidget(v, kPrimeraSemana + w * 2, d * 2 + 1);
            }
        }
        // Lines go between weeks only, so the last one has none below it, just as the seventh day
        // has none to its right.
        if (w < semanas - 1) {
            QFrame* h = linea(QFrame::HLine);
            lineas_ << h;
            rejilla_->addWidget(h, kPrimeraSemana + w * 2 + 1, 0, 1, 13);
        }
    }
    // Every week row stretches alike and every cell asks for the same size, so the weeks share the
    // height equally whatever their cards.
    for (int r = kPrimeraSemana; r < kPrimeraSemana + 12; ++r)
        rejilla_->setRowStretch(r,
                                (r - kPrimeraSemana) % 2 == 0 && (r - kPrimeraSemana) / 2 < semanas ? 1 : 0);
    for (int c = 0; c < 13; ++c)
        rejilla_->setColumnStretch(c, c % 2 == 0 ? 1 : 0);
}

QList<Publicacion> Mes::delDia(const QDate& dia) const {
    QList<Publicacion> lista = dias_.publicaciones(store_, dia);
    // A stable sort keeps cards with equal times in the order they came in. Both dates can be
    // dereferenced because the grouping function leaves undated cards out.
    std::stable_sort(lista.begin(), lista.end(), [](const Publicacion& a, const Publicacion& b) {
        return *a.fechaSalida < *b.fechaSalida;
    });
    return lista;
}
