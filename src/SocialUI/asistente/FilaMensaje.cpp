/*
 * Lays out one message of a conversation, with a mark at the left and a column with the author and
 * the body at the right. autorID decides the form: a person gets an avatar and selectable plain
 * text, while a message without an author is Claude's and gets markdown and idea cards. That
 * choice is made once, in the constructor. actualizar() later refreshes the person's avatar and
 * name and the existing cards, and leaves the body as built.
 */
#include "FilaMensaje.h"

#include "Etiquetas.h"
#include "Markdown.h"
#include "SocialUI/piezas/Avatar.h"
#include "SocialUI/piezas/EtiquetaSeleccionable.h"
#include "SocialUI/piezas/Partir.h"
#include "SocialUI/store/Store.h"
#include "TarjetaIdea.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Shared by the avatar and Claude's mark, so the text columns of both kinds of row line up. The
// 13px radius in marcaClaude() is half of this and must change with it to keep the circle.
constexpr int kLado = 26;

// The model's mark: the sparkles in orange on an orange circle at 12 %.
QWidget* marcaClaude() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("marcaClaude"));
    w->setFixedSize(kLado, kLado);
    auto* capa = new QVBoxLayout(w);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(simbolo(QStringLiteral("sparkles"), 14, Apariencia::Color::naranja), 0, Qt::AlignCenter);
    w->setAutoFillBackground(false);
    Apariencia::seguirPaleta(w, QStringLiteral("hoja"), [w] {
        w->setStyleSheet(QStringLiteral("#marcaClaude { background: %1; border-radius: 13px; }")
                             .arg(Apariencia::color(Apariencia::Color::naranja, 0.12).name(QColor::HexArgb)));
    });
    w->setAttribute(Qt::WA_StyledBackground);
    return w;
}

// Falls back to "Alguien" when the store does not know the author; actualizar() asks again, so the
// real name can appear later.
QString nombreDe(const Store& store, const MensajeIdea& m) {
    const auto g = store.persona(m.autorID);
    return g ? g->nombre : QStringLiteral("Alguien");
}
} // namespace

FilaMensaje::FilaMensaje(Store& store, const MensajeIdea& m, QWidget* parent)
    : QWidget(parent), store_(store), m_(m) {
    setObjectName(QStringLiteral("mensaje_") + m.id);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    auto* columna = new QVBoxLayout;
    if (m.autorID) {
        avatar_ = new Avatar(store.persona(m.autorID), kLado);
        fila->addWidget(avatar_, 0, Qt::AlignTop);
        columna->setSpacing(2);
        autor_ = etiqueta(nombreDe(store, m), Apariencia::Texto::caption, QFont::DemiBold);
        columna->addWidget(autor_);
        auto* texto = new EtiquetaSeleccionable;
        texto->setObjectName(QStringLiteral("textoMensaje"));
        texto->setText(Partir::partible(m.texto));
        texto->setFont(Apariencia::fuente(Apariencia::Texto::cuerpo, QFont::Normal));
        columna->addWidget(texto);
    } else {
        fila->addWidget(marcaClaude(), 0, Qt::AlignTop);
        columna->setSpacing(10);
        autor_ = etiqueta(QStringLiteral("Claude"), Apariencia::Texto::caption, QFont::DemiBold);
        columna->addWidget(autor_);
        // A reply may bring only ideas; skipping the empty text avoids a blank widget and its
        // spacing above the cards.
        if (!m.texto.isEmpty()) {
            markdown_ = new Markdown(m.texto);
            columna->addWidget(markdown_);
        }
        for (const IdeaPropuesta& idea : m.ideas) {
            auto* t = new TarjetaIdea(store, idea);
            // Kept so that actualizar() can reach the cards; the widget tree owns them.
            ideas_ << t;
            columna->addWidget(t);
        }
    }
    autor_->setObjectName(QStringLiteral("autorMensaje"));
    fila->addLayout(columna, 1);
}

void FilaMensaje::actualizar(const MensajeIdea& m) {
    m_ = m;
    // Only a person's row has an avatar, so Claude's fixed name is left alone. The avatar is set
    // again only when the person's data differs from what it already shows.
    if (avatar_) {
        const auto g = store_.persona(m.autorID);
        if (avatar_->gente() != g)
            avatar_->setGente(g);
        ponerTexto(autor_, nombreDe(store_, m));
    }
    // as_const keeps the loop from detaching the Qt container, which would copy it if it were
    // shared.
    for (TarjetaIdea* t : std::as_const(ideas_))
        t->actualizar();
}
