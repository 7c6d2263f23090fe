/*
 * Shows and edits the key fields of one publication through p_, a link that reads and writes the
 * whole value. Edits run from a control's signal through cambiar, which changes one field on a
 * fresh copy and writes it if it differs. Values run back through refrescar, which sets the
 * controls with their signals blocked where a signal would write again. Each of the two dates is
 * optional and swaps a button that proposes one for a picker with a button that clears it.
 * Handlers that write do not refresh, so the controls catch up when refrescar is next called.
 */
#include "DatosTarjeta.h"

#include "EnSitio.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/FechasLegibles.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SelectorPersona.h"
#include "SocialCore/Fecha.h"
#include "SocialUI/inspector/Desplegable.h"
#include "SocialUI/inspector/FilaODos.h"
#include "SocialUI/piezas/CampoFecha.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* rotulo(const QString& t) {
    auto* l = new QLabel(t);
    l->setFont(Apariencia::fuente(Apariencia::Texto::callout));
    Apariencia::colorearTexto(l, Apariencia::Color::secundario);
    return l;
}

QGridLayout* rejilla() {
    auto* g = new QGridLayout;
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(9);
    // The second column takes the spare width, so the labels stay as narrow as their text.
    g->setColumnStretch(1, 1);
    return g;
}

QToolButton* botonQuitarFecha(const QString& nombre) {
    return botonSimbolo(QStringLiteral("xmark.circle.fill"), nombre);
}

QHBoxLayout* fila(std::initializer_list<QWidget*> ws) {
    auto* f = new QHBoxLayout;
    f->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : ws) {
        f->addWidget(w);
    }
    // The stretch takes what is left of the line, so the controls keep their own width at the
    // left.
    f->addStretch();
    return f;
}

// A date picker's value is set without writing back, and only when it differs; its range takes any date a
// card may hold, so that nothing is clamped.
template <typename Editor> void mostrarFecha(Editor* e, const QDateTime& local) {
    if (e->dateTime() != local) {
        const QSignalBlocker b(e);
        e->setDateTime(local);
    }
}
} // namespace

DatosTarjeta::DatosTarjeta(Store& store, Vinculo<Publicacion> p, QWidget* parent)
    : QWidget(parent), store_(store), p_(std::move(p)) {
    setObjectName(QStringLiteral("datos"));
    setFont(Apariencia::fuente(Apariencia::Texto::callout));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);

    auto* clave = rejilla();
    estado_ = new QComboBox;
    estado_->setObjectName(QStringLiteral("estado"));
    for (EstadoPub e : todos<EstadoPub>()) {
        estado_->addItem(Simbolos::icono(simbolo(e)), nombre(e));
    }
    estado_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ponerFecha_ = new QPushButton(QStringLiteral("Poner fecha"));
    ponerFecha_->setObjectName(QStringLiteral("ponerFecha"));
    ponerFecha_->setAutoDefault(false);
    ponerFecha_->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    salida_ = new CampoFecha<QDateTimeEdit>;
    salida_->setObjectName(QStringLiteral("salida"));
    salida_->setDisplayFormat(QStringLiteral("d MMM yyyy, HH:mm"));
    salida_->setCalendarPopup(true);
    salida_->setDateTimeRange(QDateTime(QDate(1, 1, 1), QTime(0, 0)),
                              QDateTime(QDate(9999, 12, 31), QTime(23, 59)));
    quitarSalida_ = botonQuitarFecha(QStringLiteral("quitarSalida"));
    quitarSalida_->setToolTip(QStringLiteral("Quitar fecha (a la bandeja)"));
    // The selector gets a function to read and one to write instead of a value, so it takes the
    // same path as the other fields. cambiar runs the change before it returns, which is why the
    // inner lambda may hold id by reference.
    responsable_ = new SelectorPersona(store_, {[this] { return p_.leer().responsableID; },
                                                [this](const std::optional<QString>& id) {
                                                    cambiar([&id](Publicacion& c) { c.responsableID = id; });
                                                }});
    responsable_->setObjectName(QStringLiteral("responsable"));
    clave->addWidget(rotulo(QStringLiteral("Estado")), 0, 0);
    clave->addLayout(fila({estado_}), 0, 1);
    clave->addWidget(rotulo(QStringLiteral("Sale")), 1, 0);
    clave->addLayout(fila({ponerFecha_, salida_, quitarSalida_}), 1, 1);
    clave->addWidget(rotulo(QStringLiteral("Responsable")), 2, 0);
    clave->addLayout(fila({responsable_}), 2, 1);
    capa->addLayout(clave);

    auto* cuerpo = new QWidget;
    auto* mas = rejilla();
    mas->setContentsMargins(0, 6, 0, 0);
    cuerpo->setLayout(mas);
    formato_ = new QComboBox;
    formato_->setObjectName(QStringLiteral("formato"));
    for (FormatoPub f : todos<FormatoPub>()) {
        formato_->addItem(Simbolos::icono(simbolo(f)), nombre(f));
    }
    formato_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    redes_ = new FilaODos(4);
    redes_->setObjectName(QStringLiteral("redes"));
    ponerEntrega_ = new QPushButton(QStringLiteral("Fecha de entrega"));
    ponerEntrega_->setObjectName(QStringLiteral("ponerEntrega"));
    ponerEntrega_->setAutoDefault(false);
    ponerEntrega_->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    entrega_ = new CampoFecha<QDateEdit>;
    entrega_->setObjectName(QStringLiteral("entrega"));
    entrega_->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    entrega_->setCalendarPopup(true);
    entrega_->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
    quitarEntrega_ = botonQuitarFecha(QStringLiteral("quitarEntrega"));
    revisor_ = new SelectorPersona(store_, {[this] { return p_.leer().revisorID; },
                                            [this](const std::optional<QString>& id) {
                                                cambiar([&id](Publicacion& c) { c.revisorID = id; });
                                            }});
    revisor_->setObjectName(QStringLiteral("revisor"));
    tema_ = new QLineEdit;
    tema_->setObjectName(QStringLiteral("tema"));
    tema_->setPlaceholderText(QStringLiteral("Reflexión, historia, música, lanzamiento…"));
    mas->addWidget(rotulo(QStringLiteral("Formato")), 0, 0);
    mas->addLayout(fila({formato_}), 0, 1);
    // Aligned to the top because the toggles beside it may stand taller than one line.
    mas->addWidget(rotulo(QStringLiteral("Redes")), 1, 0, Qt::AlignTop);
    mas->addWidget(redes_, 1, 1);
    mas->addWidget(rotulo(QStringLiteral("Lista para")), 2, 0);
    mas->addLayout(fila({ponerEntrega_, entrega_, quitarEntrega_}), 2, 1);
    mas->addWidget(rotulo(QStringLiteral("Aprueba")), 3, 0);
    mas->addLayout(fila({revisor_}), 3, 1);
    mas->addWidget(rotulo(QStringLiteral("Tema")), 4, 0);
    mas->addWidget(tema_, 4, 1);

    detalles_ = new Desplegable(cuerpo);
    detalles_->setObjectName(QStringLiteral("masDetalles"));
    auto* etiqueta = new QLabel(QStringLiteral("Más detalles"));
    etiqueta->setFont(Apariencia::fuente(Apariencia::Texto::callout));
    resumen_ = new LineaRecortada;
    resumen_->setObjectName(QStringLiteral("resumen"));
    resumen_->setFont(Apariencia::fuente(Apariencia::Texto::callout));
    Apariencia::colorearTexto(resumen_, Apariencia::Color::secundario);
    detalles_->etiqueta()->setSpacing(6);
    detalles_->etiqueta()->addWidget(etiqueta);
    detalles_->etiqueta()->addWidget(resumen_, 1);
    // Restored before alternado is connected, so that opening the group here cannot write the
    // setting back or run refrescar early. Without a stored value it starts closed.
    detalles_->fijarAbierto(store_.ajustes().value(claveDetalles, false).toBool());
    capa->addWidget(detalles_);

    connect(detalles_, &Desplegable::alternado, this, [this](bool abierto) {
        // One fixed key, so whether the group is open is remembered for all cards together and not
        // for each one.
        store_.ajustes().setValue(claveDetalles, abierto);
        // The summary is shown and filled only while the group is closed, so it has to be brought
        // up to date when the group closes.
        refrescar();
    });
    // activated comes from the user's choice and not from setCurrentIndex. It also comes when the
    // same item is picked again, which cambiar then drops as no change.
    connect(estado_, &QComboBox::activated, this, [this](int i) {
        const EstadoPub e = todos<EstadoPub>()[static_cast<std::size_t>(i)];
        cambiar([e](Publicacion& c) { c.estado = e; });
    });
    connect(ponerFecha_, &QPushButton::clicked, this, [this] {
        cambiar([this](Publicacion& c) { c.fechaSalida = fechaPropuesta(store_.reloj().ahora()); });
    });
    connect(salida_, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        cambiar([&d](Publicacion& c) {
            // A change reported by the picker must not bring back a release date that has been
            // removed in the meantime; only an existing one is replaced.
            if (c.fechaSalida) {
                c.fechaSalida = d;
            }
        });
    });
    connect(quitarSalida_, &QToolButton::clicked, this,
            [this] { cambiar([](Publicacion& c) { c.fechaSalida.reset(); }); });
    connect(formato_, &QComboBox::activated, this, [this](int i) {
        const FormatoPub f = todos<FormatoPub>()[static_cast<std::size_t>(i)];
        cambiar([f](Publicacion& c) { c.formato = f; });
    });
    connect(ponerEntrega_, &QPushButton::clicked, this, [this] {
        // The proposal is worked out from the copy being changed, so it follows the release date
        // the card has at this moment.
        cambiar([this](Publicacion& c) { c.entrega = entregaPropuesta(c, store_.reloj().ahora()); });
    });
    connect(entrega_, &QDateEdit::dateChanged, this, [this](const QDate& dia) {
        cambiar([&dia](Publicacion& c) {
            if (c.entrega) {
                // The picker gives only a day, so the time of day is taken from the present
                // delivery date: 3 May 16:30 moved to 5 May becomes 5 May 16:30. If the result is
                // not valid, the old date stays.
                const QDateTime nueva = Fecha::enHoraLocal(dia, c.entrega->toLocalTime().time());
                if (nueva.isValid()) {
                    c.entrega = nueva;
                }
            }
        });
    });
    connect(quitarEntrega_, &QToolButton::clicked, this,
            [this] { cambiar([](Publicacion& c) { c.entrega.reset(); }); });
    // textEdited comes from typing and not from setText, so text put in by code does not return as
    // an edit.
    connect(tema_, &QLineEdit::textEdited, this,
            [this](const QString& t) { cambiar([&t](Publicacion& c) { c.pilar = t; }); });
    refrescar();
}

// Reads the publication anew for each edit, so that a change to one field does not carry old
// values of the others back. An edit that leaves it equal writes nothing. The change runs before
// this returns, so callers may capture their arguments by reference.
void DatosTarjeta::cambiar(const std::function<void(Publicacion&)>& cambio) {
    Publicacion c = p_.leer();
    const Publicacion antes = c;
    cambio(c);
    if (c != antes) {
        p_.escribir(c);
    }
}

QList<Red> DatosTarjeta::redesOfrecidas(const Publicacion& p, const Store& store) {
    QList<Red> activas{Red::instagram, Red::facebook, Red::tiktok};
    for (const auto& proyecto : store.datos().proyectos) {
        if (proyecto.id == p.proyectoID) {
            // Replaces the default three even when the project has no active networks; the row
            // then offers just those the card carries.
            activas = proyecto.redes;
            break;
        }
    }
    QList<Red> r;
    for (Red red : todos<Red>()) {
        if (activas.contains(red) || p.redes.contains(red)) {
            r.append(red);
        }
    }
    return r;
}

QList<Red> DatosTarjeta::conRed(QList<Red> redes, Red r, bool activa) {
    if (activa) {
        if (!redes.contains(r)) {
            // The order in which networks were switched on is kept, and resumen lists their codes
            // in that order.
            redes.append(r);
        }
    } else {
        redes.removeAll(r);
    }
    return redes;
}

std::optional<QDateTime> DatosTarjeta::fechaPropuesta(const QDateTime& ahora) {
    // The date is taken after converting to local time, so "tomorrow" is the user's: at 23:50 on
    // 31 May it gives 1 June 18:00.
    const QDateTime r = Fecha::enHoraLocal(ahora.toLocalTime().addDays(1).date(), QTime(18, 0));
    return r.isValid() ? std::optional(r) : std::nullopt;
}

std::optional<QDateTime> DatosTarjeta::entregaPropuesta(const Publicacion& p, const QDateTime& ahora) {
    // A release on 10 June 18:00 gives 9 June 18:00. Without one, at 09:15 on 1 June the base is 3
    // June 09:15 and the result 2 June 09:15.
    const QDateTime base = (p.fechaSalida ? *p.fechaSalida : ahora.addSecs(172800)).toLocalTime();
    // Going back a day in local time keeps the hour on the clock across a daylight saving change,
    // which taking off 24 hours would not.
    const QDateTime r = base.addDays(-1);
    return r.isValid() ? std::optional(r) : std::nullopt;
}

QString DatosTarjeta::resumen(const Publicacion& p, const Store& store) {
    QStringList partes{nombre(p.formato)};
    QStringList codigos;
    for (Red r : p.redes) {
        codigos << corto(r);
    }
    partes << codigos.join(QLatin1Char(' '));
    if (p.entrega) {
        partes << QStringLiteral("lista ") + FechasLegibles::diaMes(p.entrega->toLocalTime().date());
    }
    if (const auto g = store.persona(p.revisorID)) {
        // The first name is enough for one line. A name made only of spaces splits into no words
        // and is used whole, since first() needs a non-empty list.
        const QStringList palabras = g->nombre.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        partes << QStringLiteral("aprueba ") + (palabras.isEmpty() ? g->nombre : palabras.first());
    }
    // A card without networks leaves an empty part, which would show as two separators in a row.
    // An empty string equals a null one here, so this removes it.
    partes.removeAll(QString());
    // Starts with a separator because the line stands right after the group's label.
    return QStringLiteral("· ") + partes.join(QStringLiteral(" · "));
}

namespace {
// A toggle in the small control size: as wide as its label needs, without the push button's least width,
// so that the networks share the column's rows.
class Conmutador : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        const QSize s = QPushButton::sizeHint();
        // Takes the smaller of the two widths: a label 40 wide with a usual hint of 80 gives 58,
        // and a button whose hint is already narrower keeps it.
        return {std::min(s.width(), fontMetrics().horizontalAdvance(text()) + 18), s.height()};
    }
    // Equal to the preferred size, so that a tight layout does not cut the label.
    QSize minimumSizeHint() const override { return sizeHint(); }
};
} // namespace

QList<QPushButton*> DatosTarjeta::botonesRedes(const QList<Red>& redes) {
    QList<QPushButton*> botones;
    for (Red r : redes) {
        auto* b = new Conmutador(nombre(r));
        // The name also carries data: refrescar drops the four characters of "red_" and turns the
        // rest back into the network. A change of prefix has to be made in both places.
        b->setObjectName(QStringLiteral("red_") + valor(r));
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFont(Apariencia::fuente(Apariencia::Texto::caption));
        // Set before toggled is connected, so that showing the present choice does not count as an
        // edit.
        b->setChecked(p_.leer().redes.contains(r));
        connect(b, &QPushButton::toggled, this, [this, r](bool activa) {
            cambiar([r, activa](Publicacion& c) { c.redes = conRed(c.redes, r, activa); });
        });
        botones.append(b);
    }
    return botones;
}

// Reads the publication once, so that the fields set here from p agree with each other. Called at
// the end of the constructor and after the group is opened or closed; the controls must all exist
// by then.
void DatosTarjeta::refrescar() {
    const Publicacion p = p_.leer();
    const int estado = static_cast<int>(p.estado);
    if (estado_->currentIndex() != estado) {
        const QSignalBlocker b(estado_);
        estado_->setCurrentIndex(estado);
    }
    ponerFecha_->setVisible(!p.fechaSalida);
    salida_->setVisible(p.fechaSalida.has_value());
    quitarSalida_->setVisible(p.fechaSalida.has_value());
    if (p.fechaSalida) {
        mostrarFecha(salida_, p.fechaSalida->toLocalTime());
    }
    responsable_->refrescar();

    const bool abierto = detalles_->abierto();
    resumen_->setVisible(!abierto);
    if (!abierto)
        resumen_->fijar(resumen(p, store_));
    const int formato = static_cast<int>(p.formato);
    if (formato_->currentIndex() != formato) {
        const QSignalBlocker b(formato_);
        formato_->setCurrentIndex(formato);
    }
    const QList<Red> ofrecidas = redesOfrecidas(p, store_);
    // The flag makes the first pass build the row even when nothing is offered, as an empty list
    // would equal the initial redesMostradas_. Later the buttons are replaced only if the offer
    // changes, for instance when a network that only the card carried is switched off.
    if (!redesHechas_ || ofrecidas != redesMostradas_) {
        redesHechas_ = true;
        redesMostradas_ = ofrecidas;
        const auto botones = botonesRedes(ofrecidas);
        redes_->setElementos({botones.begin(), botones.end()});
    } else {
        for (QWidget* w : redes_->elementos()) {
            auto* b = static_cast<QPushButton*>(w);
            const auto r = desdeValor<Red>(b->objectName().mid(4));
            // A button whose name does not map to a network is shown as off.
            const bool activa = r && p.redes.contains(*r);
            if (b->isChecked() != activa) {
                // setChecked sends toggled, which would pass through cambiar as if the user had
                // clicked.
                const QSignalBlocker bloqueo(b);
                b->setChecked(activa);
            }
        }
    }
    ponerEntrega_->setVisible(!p.entrega);
    entrega_->setVisible(p.entrega.has_value());
    quitarEntrega_->setVisible(p.entrega.has_value());
    if (p.entrega) {
        const QDate dia = p.entrega->toLocalTime().date();
        // Compares the day alone, as the picker shows no time; a change of hour leaves it
        // untouched. The signals are blocked because dateChanged would otherwise write the date
        // back.
        if (entrega_->date() != dia) {
            const QSignalBlocker b(entrega_);
            entrega_->setDate(dia);
        }
    }
    revisor_->refrescar();
    EnSitio::texto(tema_, p.pilar);
}
