/*
 * Shows a list of links as rows and lets the user add or remove them, keeping the list itself
 * behind the enlaces_ link. An add goes from the two fields through nuevo, which checks and
 * completes the address, into the list and then to refrescar. Row handlers hold only an index and
 * look the entry up again when they fire, so they act on what stands there at that moment. A row
 * also remembers the entry it last drew, which lets refrescar pass over rows that have not
 * changed.
 */
#include "ListaEnlaces.h"

#include "Controles.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Enlaces.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "SocialUI/piezas/Recorte.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ListaEnlaces::ListaEnlaces(const QString& titulo, Vinculo<QList<Enlace>> enlaces, const QString& simbolo,
                           QWidget* parent)
    : QWidget(parent), enlaces_(std::move(enlaces)), simbolo_(simbolo) {
    auto* capa = columnaDeLista(this, 4, capaFilas_, titulo);

    auto* filaNueva = new QHBoxLayout;
    const QFont pequena = Apariencia::fuente(Apariencia::Texto::caption);
    nombre_ = new QLineEdit;
    nombre_->setObjectName(QStringLiteral("nombreEnlace"));
    nombre_->setPlaceholderText(QStringLiteral("Nombre"));
    nombre_->setFixedWidth(110);
    nombre_->setFont(pequena);
    url_ = new QLineEdit;
    url_->setObjectName(QStringLiteral("urlEnlace"));
    url_->setPlaceholderText(QStringLiteral("Pega el enlace"));
    url_->setFont(pequena);
    agregar_ = new QPushButton(QStringLiteral("Agregar"));
    agregar_->setObjectName(QStringLiteral("agregarEnlace"));
    agregar_->setAutoDefault(false);
    agregar_->setFont(pequena);
    // The address field starts empty and textChanged has not fired yet, so the button has to be
    // disabled by hand.
    agregar_->setEnabled(false);
    filaNueva->addWidget(nombre_);
    filaNueva->addWidget(url_, 1);
    filaNueva->addWidget(agregar_);
    capa->addLayout(filaNueva);
    // This is the same full stop test that nuevo makes, so an enabled button stands for an address
    // that will be accepted. Return in the field is not tied to the button and relies on agregar
    // to refuse.
    connect(url_, &QLineEdit::textChanged, this,
            [this](const QString& t) { agregar_->setEnabled(t.contains(QLatin1Char('.'))); });
    connect(url_, &QLineEdit::returnPressed, this, &ListaEnlaces::agregar);
    connect(agregar_, &QPushButton::clicked, this, &ListaEnlaces::agregar);
    refrescar();
}

ListaEnlaces::Etiqueta ListaEnlaces::etiqueta(const Enlace& e) {
    // A web address, with or without its scheme, is a link; any other is only shown. Without a name the
    // row shows the address.
    return {e.titulo.isEmpty() ? e.url : e.titulo, Enlaces::web(e.url).isValid()};
}

std::optional<Enlace> ListaEnlaces::nuevo(const QString& nombre, const QString& url) {
    QString u = Recorte::recortar(url);
    if (!u.contains(QLatin1Char('.'))) {
        return std::nullopt;
    }
    if (!u.startsWith(QLatin1String("http"))) {
        u.prepend(QStringLiteral("https://"));
    }
    return Enlace(Recorte::recortar(nombre), u);
}

bool ListaEnlaces::agregar() {
    const auto e = nuevo(nombre_->text(), url_->text());
    if (!e) {
        return false;
    }
    QList<Enlace> lista = enlaces_.leer();
    lista.append(*e);
    // The list is written before the fields are cleared and before refrescar, which reads it again
    // to make the new row.
    enlaces_.escribir(lista);
    nombre_->clear();
    url_->clear();
    refrescar();
    // The next link is typed from its name on (the button, now disabled, would pass the focus on anywhere).
    nombre_->setFocus(Qt::OtherFocusReason);
    return true;
}

QLabel* ListaEnlaces::etiquetaFila(int i) const {
    return i < filas_.size() ? filas_[i].etiqueta : nullptr;
}

QToolButton* ListaEnlaces::quitarFila(int i) const {
    return i < filas_.size() ? filas_[i].quitar : nullptr;
}

void ListaEnlaces::refrescar() {
    const QList<Enlace> enlaces = enlaces_.leer();
    quitarSobrantes(filas_, enlaces.size());
    while (filas_.size() < enlaces.size()) {
        const int i = static_cast<int>(filas_.size());
        Fila f;
        f.widget = new QWidget;
        auto* fila = new QHBoxLayout(f.widget);
        fila->setContentsMargins(0, 0, 0, 0);
        auto* icono = new QLabel;
        const int lado = fontMetrics().height();
        icono->setPixmap(Simbolos::icono(simbolo_).pixmap(lado, lado));
        f.etiqueta = new LineaRecortada;
        f.etiqueta->setObjectName(QStringLiteral("enlace%1").arg(i));
        f.quitar = botonQuitar(QStringLiteral("quitarEnlace%1").arg(i));
        fila->addWidget(icono);
        fila->addWidget(f.etiqueta, 1);
        fila->addWidget(f.quitar);
        // The address is taken from the list at the time of the click, because the row may show
        // another entry by then than when it was made.
        connect(f.etiqueta, &QLabel::linkActivated, this, [this, i] {
            const QList<Enlace> lista = enlaces_.leer();
            if (i < lista.size()) {
                Enlaces::abrir(Enlaces::web(lista[i].url).toString());
            }
        });
        connect(f.quitar, &QToolButton::clicked, this, [this, i] {
            QList<Enlace> lista = enlaces_.leer();
            if (i < lista.size()) {
                // The id is copied because removeIf moves entries inside the same list, and a
                // reference to the entry's own id could change in the middle of the removal.
                const QString id = lista[i].id;
                lista.removeIf([&id](const Enlace& e) { return e.id == id; });
                enlaces_.escribir(lista);
                refrescar();
            }
        });
        capaFilas_->addWidget(f.widget);
        filas_.append(f);
    }
    for (qsizetype i = 0; i < enlaces.size(); ++i) {
        Fila& f = filas_[i];
        // Only the title and the address are compared, so a new id alone does not redraw the row.
        // The null text marks a label that has not been filled yet: without that test, a new row
        // whose entry equals the default mostrado would be skipped.
        if (f.mostrado.titulo == enlaces[i].titulo && f.mostrado.url == enlaces[i].url &&
            !f.etiqueta->text().isNull()) {
            continue;
        }
        f.mostrado = enlaces[i];
        const Etiqueta e = etiqueta(enlaces[i]);
        f.etiqueta->fijar(e.texto, e.enlace);
    }
}
