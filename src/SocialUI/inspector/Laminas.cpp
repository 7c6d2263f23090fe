/*
 * Shows a list of slide texts as numbered, editable rows and writes the user's changes back
 * through the laminas_ link. Rows are tied to entries by index, so a row's handler reads the list
 * again when it fires and checks its index before it touches an entry. Adding and removing write
 * the list first and then call refrescar, which fits the rows to it, while typing only writes. The
 * numbers are lined up with the text in a separate step, because that needs a finished text
 * layout.
 */
#include "Laminas.h"

#include "Controles.h"
#include "Plataforma/vistas/Apariencia.h"
#include "Plataforma/vistas/Simbolos.h"
#include "SocialUI/inspector/TextoCreciente.h"
#include "SocialUI/piezas/RolBoton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

Laminas::Laminas(Vinculo<QList<Lamina>> laminas, QWidget* parent)
    : QWidget(parent), laminas_(std::move(laminas)) {
    // capaFilas_ is handed over here and has to be set before the refrescar at the end of the
    // constructor, which adds the rows to it.
    auto* capa = columnaDeLista(this, 6, capaFilas_);
    agregar_ = new QPushButton(QStringLiteral("Agregar"));
    agregar_->setObjectName(QStringLiteral("agregarLamina"));
    darRol(agregar_, RolBoton::sinBorde, {.simbolo = QStringLiteral("plus")});
    agregar_->setAutoDefault(false);
    auto* filaBoton = new QHBoxLayout;
    filaBoton->addWidget(agregar_);
    filaBoton->addStretch();
    capa->addLayout(filaBoton);
    connect(agregar_, &QPushButton::clicked, this, [this] {
        QList<Lamina> lista = laminas_.leer();
        lista.append(Lamina(QString()));
        laminas_.escribir(lista);
        refrescar();
        // What is typed next is the new slide's text.
        if (!filas_.isEmpty())
            filas_.last().campo->setFocus(Qt::OtherFocusReason);
    });
    refrescar();
}

// The first match wins, so entries that share an id also share a number. With ids a, b, c, asking
// for b stops at i = 1 and gives 2.
int Laminas::numero(const QList<Lamina>& laminas, const QString& id) {
    for (qsizetype i = 0; i < laminas.size(); ++i) {
        if (laminas[i].id == id) {
            return static_cast<int>(i) + 1;
        }
    }
    return 1;
}

// Works on its own copy of the list, so id may refer to an entry of the caller's list and stays
// valid while the copy shrinks. Every entry with that id goes, and an unknown id changes nothing.
QList<Lamina> Laminas::sin(QList<Lamina> laminas, const QString& id) {
    laminas.removeIf([&id](const Lamina& l) { return l.id == id; });
    return laminas;
}

TextoCreciente* Laminas::campoFila(int i) const {
    return i < filas_.size() ? filas_[i].campo : nullptr;
}

QToolButton* Laminas::quitarFila(int i) const {
    return i < filas_.size() ? filas_[i].quitar : nullptr;
}

void Laminas::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    alinearNumeros();
}

void Laminas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    alinearNumeros();
}

// Works out where the first text line's baseline lies inside the row and pushes the number down by
// the difference to its own ascent. With the baseline at 16 and a number ascent of 9 the top
// margin becomes 7; a negative result is held at 0.
void Laminas::alinearNumeros() {
    for (const Fila& f : std::as_const(filas_)) {
        const QTextLayout* capa = f.campo->document()->firstBlock().layout();
        // A field whose text has not been laid out yet has no line to measure, so its row keeps
        // its margin until a later call.
        if (!capa || capa->lineCount() == 0)
            continue;
        const QTextLine linea = capa->lineAt(0);
        const int arriba = f.campo->viewport()->mapTo(f.widget, QPoint(0, 0)).y();
        const qreal base = arriba + capa->position().y() + linea.y() + linea.ascent();
        const int margen = qMax(0, qRound(base) - QFontMetrics(f.numero->font()).ascent());
        // Setting a margin makes the layout run again, so an unchanged value is left alone.
        if (f.numero->contentsMargins().top() != margen)
            f.numero->setContentsMargins(0, margen, 0, 0);
    }
}

QLabel* Laminas::numeroFila(int i) const {
    return i < filas_.size() ? filas_[i].numero : nullptr;
}

void Laminas::refrescar() {
    const QList<Lamina> laminas = laminas_.leer();
    quitarSobrantes(filas_, laminas.size());
    // Rows are reused by position: a reload gives every slide a new id, and the row being typed in must stay.
    while (filas_.size() < laminas.size()) {
        const int i = static_cast<int>(filas_.size());
        Fila f;
        f.widget = new QWidget;
        auto* fila = new QHBoxLayout(f.widget);
        fila->setContentsMargins(0, 0, 0, 0);
        f.numero = new QLabel;
        f.numero->setFixedWidth(16);
        f.numero->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const QFont fuente = Apariencia::cifrasIguales(Apariencia::fuente(Apariencia::Texto::caption));
        f.numero->setFont(fuente);
        Apariencia::colorearTexto(f.numero, Apariencia::Color::secundario);
        f.campo = new TextoCreciente(1, 1000, TextoCreciente::Retorno::salto);
        f.campo->setObjectName(QStringLiteral("lamina%1").arg(i));
        f.campo->setPlaceholderText(QStringLiteral("Texto"));
        f.campo->setLlano(true);
        f.quitar = botonQuitar(QStringLiteral("quitarLamina%1").arg(i));
        fila->addWidget(f.numero, 0, Qt::AlignTop);
        fila->addWidget(f.campo, 1);
        fila->addWidget(f.quitar, 0, Qt::AlignTop);
        connect(f.campo, &TextoCreciente::editado, this, [this, i](const QString& t) {
            QList<Lamina> lista = laminas_.leer();
            // The list can be shorter by now than when the row was made, so a stale index writes
            // nothing.
            if (i < lista.size()) {
                lista[i].texto = t;
                laminas_.escribir(lista);
            }
        });
        connect(f.quitar, &QToolButton::clicked, this, [this, i] {
            const QList<Lamina> lista = laminas_.leer();
            if (i < lista.size()) {
                // With entries A, B, C, a click in row 1 writes A, C, and refrescar then puts C
                // into row 1.
                laminas_.escribir(sin(lista, lista[i].id));
                refrescar();
            }
        });
        capaFilas_->addWidget(f.widget);
        filas_.append(f);
    }
    for (qsizetype i = 0; i < laminas.size(); ++i) {
        const QString n = QString::number(numero(laminas, laminas[i].id));
        if (filas_[i].numero->text() != n) {
            filas_[i].numero->setText(n);
        }
        filas_[i].campo->fijarTexto(laminas[i].texto);
    }
    // New rows are laid out after this turn of the event loop.
    QMetaObject::invokeMethod(this, &Laminas::alinearNumeros, Qt::QueuedConnection);
}
