/*
 * Builds a placeholder page from two centred labels, the given title and the fixed note from
 * aviso, held in the middle by equal stretches above and below.
 */
#include "PorHacer.h"

#include "Plataforma/vistas/Apariencia.h"

#include <QLabel>
#include <QVBoxLayout>

PorHacer::PorHacer(const QString& titulo, const QString& nombreObjeto, QWidget* parent) : QWidget(parent) {
    // The caller's name goes on the page itself; the two labels have the same names on every such
    // page.
    setObjectName(nombreObjeto);
    auto* capa = new QVBoxLayout(this);
    capa->addStretch();
    auto* t = new QLabel(titulo);
    t->setObjectName(QStringLiteral("tituloPorHacer"));
    t->setFont(Apariencia::fuente(Apariencia::Texto::titulo3, QFont::Bold));
    t->setAlignment(Qt::AlignCenter);
    auto* a = new QLabel(aviso());
    a->setObjectName(QStringLiteral("avisoPorHacer"));
    a->setAlignment(Qt::AlignCenter);
    Apariencia::colorearTexto(a, Apariencia::Color::secundario);
    capa->addWidget(t);
    capa->addWidget(a);
    capa->addStretch();
}

QString PorHacer::aviso() {
    return QStringLiteral("Todavía no está disponible.");
}
