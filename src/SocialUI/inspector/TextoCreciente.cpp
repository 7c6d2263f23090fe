/*
 * Keeps a text field's height fitted to its wrapped content, within a range of lines. Edits and
 * resizes both lead to ajustar, which measures the document and fixes the widget's height; altura_
 * holds the last result and feeds both size hints. User edits are announced through editado,
 * whereas fijarTexto replaces the text with signals blocked and so has to call ajustar itself.
 */
#include "TextoCreciente.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <cmath>

TextoCreciente::TextoCreciente(int minLineas, int maxLineas, Retorno retorno, QWidget* parent)
    : QTextEdit(parent), minLineas_(minLineas), maxLineas_(maxLineas), retorno_(retorno) {
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    // The height is adjusted first, so listeners of editado find the field already at its new
    // size.
    connect(this, &QTextEdit::textChanged, this, [this] {
        ajustar();
        emit editado(toPlainText());
    });
    ajustar();
}

void TextoCreciente::setLlano(bool llano) {
    setFrameShape(llano ? QFrame::NoFrame : QFrame::StyledPanel);
    viewport()->setAutoFillBackground(!llano);
    setAttribute(Qt::WA_TranslucentBackground, llano);
    if (llano) {
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    } else {
        setStyleSheet({});
    }
    ajustar();
}

void TextoCreciente::fijarTexto(const QString& texto) {
    if (toPlainText() == texto) {
        return;
    }
    // Position and anchor are saved because setPlainText resets the cursor.
    const QTextCursor c = textCursor();
    const int pos = c.position();
    const int ancla = c.anchor();
    {
        const QSignalBlocker b(this);
        setPlainText(texto);
        const int n = static_cast<int>(texto.size());
        QTextCursor nuevo(document());
        // The anchor is set first and the position then moved with KeepAnchor, which restores a
        // selection. Both are capped at the new length: a selection from 3 to 9 becomes 3 to 5 in
        // a text of 5 characters.
        nuevo.setPosition(hasFocus() ? std::min(ancla, n) : n);
        nuevo.setPosition(hasFocus() ? std::min(pos, n) : n, QTextCursor::KeepAnchor);
        setTextCursor(nuevo);
    }
    ajustar();
}

// With a line spacing of 16, a document margin of 2, a frame of 1 and no contents margins, three
// lines need 3 * 16 + 4 + 2 = 54 pixels.
int TextoCreciente::alturaDeLineas(int lineas) const {
    const int marcos = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    return static_cast<int>(
               std::ceil(lineas * fontMetrics().lineSpacing() + 2 * document()->documentMargin())) +
           marcos;
}

void TextoCreciente::ajustar() {
    // A viewport not yet laid out may be only a few pixels wide, which would wrap the text into
    // far too many lines, so 200 stands in until a resize brings the real width.
    const int ancho = viewport()->width() > 10 ? viewport()->width() : 200;
    document()->setTextWidth(ancho);
    const int marcos = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    const int contenido = static_cast<int>(std::ceil(document()->size().height())) + marcos;
    // std::clamp requires minLineas_ not to exceed maxLineas_.
    const int altura = std::clamp(contenido, alturaDeLineas(minLineas_), alturaDeLineas(maxLineas_));
    if (altura != altura_) {
        // Stored before setFixedHeight, because that can trigger resizeEvent and call ajustar
        // again; the nested call then finds the height unchanged and stops.
        altura_ = altura;
        setFixedHeight(altura);
        updateGeometry();
    }
}

QSize TextoCreciente::sizeHint() const {
    return {QTextEdit::sizeHint().width(), altura_};
}

QSize TextoCreciente::minimumSizeHint() const {
    return {40, altura_};
}

void TextoCreciente::keyPressEvent(QKeyEvent* e) {
    const bool retorno = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // With Retorno::salto, Return falls through to the base class, which breaks the line.
    if (retorno && retorno_ != Retorno::salto) {
        if (retorno_ == Retorno::envia && (e->modifiers() & Qt::ShiftModifier)) {
            textCursor().insertText(QStringLiteral("\n"));
            return;
        }
        if (retorno_ == Retorno::envia) {
            emit enviado();
        }
        // Accepting the event keeps Return from travelling on to the parent widget, also when the
        // field ignores the key.
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void TextoCreciente::resizeEvent(QResizeEvent* e) {
    QTextEdit::resizeEvent(e);
    ajustar();
}
