/*
 * Edits one guide section in two text fields laid over a private copy. What is typed stays in the
 * fields until guardar() joins it with the copy and hands it to the store; cancelar() and borrar()
 * ignore it. The buttons and the keyboard shortcuts lead to the same methods, and each way out
 * ends by calling terminar_, which tells the owner that editing is over.
 */
#include "EditorSeccion.h"

#include "Etiquetas.h"
#include "Markdown.h"
#include "Plataforma/vistas/Apariencia.h"
#include "SocialUI/piezas/RolBoton.h"
#include "SocialUI/store/Store.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// `terminar` must hold something callable, because the three ways out invoke it directly and an
// empty std::function would throw.
EditorSeccion::EditorSeccion(Store& store, const SeccionGuia& seccion, std::function<void()> terminar,
                             QWidget* parent)
    : QWidget(parent), store_(store), seccion_(seccion), terminar_(std::move(terminar)) {
    setObjectName(QStringLiteral("editor_") + seccion.id);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    titulo_ = new QLineEdit(seccion.titulo);
    titulo_->setObjectName(QStringLiteral("tituloEditor"));
    titulo_->setPlaceholderText(QStringLiteral("Título"));
    titulo_->setFrame(false);
    titulo_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    titulo_->setFont(Apariencia::fuente(Apariencia::Texto::titulo2, QFont::Bold));
    capa->addWidget(titulo_);
    contenido_ = new QPlainTextEdit(seccion.contenido);
    contenido_->setObjectName(QStringLiteral("contenidoEditor"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font supplies the family, and only its size is replaced, so the markdown
    // source matches the size of body text.
    mono.setPixelSize(Apariencia::tamano(Apariencia::Texto::cuerpo));
    contenido_->setFont(mono);
    contenido_->setMinimumHeight(220);
    contenido_->setFrameShape(QFrame::NoFrame);
    // The tint is written into the style sheet as a fixed value, so the lambda must compute it
    // again whenever the palette changes. HexArgb carries the alpha that keeps it faint.
    Apariencia::seguirPaleta(contenido_, QStringLiteral("hoja"), [c = contenido_] {
        c->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; border-radius: 8px; padding: 8px; }")
                .arg(Apariencia::color(Apariencia::Color::primario, 0.04).name(QColor::HexArgb)));
    });
    capa->addWidget(contenido_);
    auto* ayuda = Markdown::enLinea(
        QStringLiteral("Escribe con markdown: **negrita**, - viñetas, 1. listas, ### subtítulos, > citas."));
    ayuda->setObjectName(QStringLiteral("ayudaMarkdown"));
    ayuda->setFont(Apariencia::fuente(Apariencia::Texto::caption));
    Apariencia::colorearTexto(ayuda, Apariencia::Color::secundario);
    capa->addWidget(ayuda);

    auto* fila = new QHBoxLayout;
    auto* borrarBoton = new QPushButton(QStringLiteral("Borrar sección"));
    borrarBoton->setObjectName(QStringLiteral("borrarSeccion"));
    darRol(borrarBoton, RolBoton::sinBorde, {.color = Apariencia::Color::rojo});
    auto* cancelarBoton = new QPushButton(QStringLiteral("Cancelar"));
    cancelarBoton->setObjectName(QStringLiteral("cancelarSeccion"));
    auto* guardarBoton = new QPushButton(QStringLiteral("Guardar"));
    guardarBoton->setObjectName(QStringLiteral("guardarSeccion"));
    guardarBoton->setDefault(true);
    darRol(guardarBoton, RolBoton::prominente);
    fila->addWidget(borrarBoton);
    fila->addStretch();
    fila->addWidget(cancelarBoton);
    fila->addWidget(guardarBoton);
    capa->addLayout(fila);
    connect(borrarBoton, &QPushButton::clicked, this, &EditorSeccion::borrar);
    connect(cancelarBoton, &QPushButton::clicked, this, &EditorSeccion::cancelar);
    connect(guardarBoton, &QPushButton::clicked, this, &EditorSeccion::guardar);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("atajoCancelar"));
    // The shortcut acts only while the focus is in this editor or one of its children. With Qt's
    // default, the whole window, it would also fire from elsewhere, and two open editors would
    // make the key ambiguous. Ctrl+S below needs the same limit, and enfocar() is what brings the
    // focus inside.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &EditorSeccion::cancelar);
    auto* guardarAtajo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    guardarAtajo->setObjectName(QStringLiteral("atajoGuardar"));
    guardarAtajo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(guardarAtajo, &QShortcut::activated, this, &EditorSeccion::guardar);
}

// Starts from the section as it was opened, so the id and any field not edited here pass through
// unchanged; only the title and the text come from the widgets. They are taken as typed, without
// trimming, and an empty title stays empty.
SeccionGuia EditorSeccion::copia() const {
    SeccionGuia s = seccion_;
    s.titulo = titulo_->text();
    s.contenido = contenido_->toPlainText();
    return s;
}

void EditorSeccion::enfocar(Foco foco) {
    if (foco == Foco::titulo) {
        titulo_->setFocus(Qt::OtherFocusReason);
        // With the whole title selected, the first key typed replaces it; the text below instead
        // gets the cursor at its end, ready to continue.
        titulo_->selectAll();
        return;
    }
    contenido_->setFocus(Qt::OtherFocusReason);
    contenido_->moveCursor(QTextCursor::End);
}

// The store gets the copy before terminar_ runs, because the owner may dispose of the editor in
// that callback. Keep terminar_ as the last statement here and in the other two exits, with no use
// of members after it.
void EditorSeccion::guardar() {
    store_.guardarSeccion(copia());
    terminar_();
}

// Dropping the edits takes no more than not saving them, since the store has not seen them. It
// does not ask first, even if something was typed.
void EditorSeccion::cancelar() {
    terminar_();
}

// Deletes by the id taken when the editor opened; unsaved text plays no part.
void EditorSeccion::borrar() {
    store_.borrarSeccion(seccion_.id);
    terminar_();
}
