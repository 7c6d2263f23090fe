#pragma once

#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/RolBoton.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

// Small pieces the inspector's editors share.

// The plain text-field style: no border and no background of its own.
inline void hacerLlano(QLineEdit* campo) {
    campo->setFrame(false);
    QPalette paleta = campo->palette();
    paleta.setColor(QPalette::Base, Qt::transparent);
    campo->setPalette(paleta);
}

// A small heading: caption style, secondary colour, shown as written.
inline QLabel* rotuloPequeno(const QString& texto) {
    auto* l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(l, Apariencia::Color::secundario);
    return l;
}

// A list editor's column on `w`: its small heading (when given), then the layout its rows go into, which
// `filas` receives. Returns the column, for what follows the rows.
inline QVBoxLayout* columnaDeLista(QWidget* w, int espacio, QVBoxLayout*& filas, const QString& titulo = {}) {
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(espacio);
    if (!titulo.isEmpty()) {
        capa->addWidget(rotuloPequeno(titulo));
    }
    filas = new QVBoxLayout;
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(espacio);
    capa->addLayout(filas);
    return capa;
}

// The borderless button that removes a row.
inline QToolButton* botonQuitar(const QString& nombre) {
    return botonSimbolo(QStringLiteral("minus.circle"), nombre);
}

// Drops the rows past `n` (their widgets go later: one of them may be handling the click).
template <typename Fila> void quitarSobrantes(QList<Fila>& filas, qsizetype n) {
    while (filas.size() > n) {
        Fila f = filas.takeLast();
        f.widget->hide();
        f.widget->deleteLater();
    }
}

// The first entry of `lista` with that id, or none.
template <typename T> const T* porId(const QList<T>& lista, const QString& id) {
    for (const auto& x : lista) {
        if (x.id == id) {
            return &x;
        }
    }
    return nullptr;
}
