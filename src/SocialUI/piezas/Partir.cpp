#include "Partir.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTextBoundaryFinder>

namespace {
constexpr QChar kCorte(0x200B);

// A label's selection is copied as shown, the zero-width spaces with it: a link copied from a comment would
// no longer open. What a label holding the focus with such a selection puts on the clipboard (or the X11
// selection) is put back whole. Only then is the clipboard read: reading what another program put there
// waits on that program.
void vigilarPortapapeles() {
    static bool hecho = false;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (hecho || !app)
        return;
    hecho = true;
    QClipboard* portapapeles = QApplication::clipboard();
    const auto limpiar = [portapapeles](QClipboard::Mode modo) {
        auto* etiqueta = qobject_cast<QLabel*>(QApplication::focusWidget());
        if (!etiqueta || !etiqueta->hasSelectedText())
            return;
        const QString elegido = etiqueta->selectedText();
        if (elegido.contains(kCorte) && portapapeles->text(modo) == elegido)
            portapapeles->setText(Partir::entero(elegido), modo);
    };
    QObject::connect(portapapeles, &QClipboard::dataChanged, app,
                     [limpiar] { limpiar(QClipboard::Clipboard); });
    QObject::connect(portapapeles, &QClipboard::selectionChanged, app,
                     [limpiar] { limpiar(QClipboard::Selection); });
}
} // namespace

namespace Partir {

QString partible(const QString& texto) {
    if (texto.size() <= kLetras)
        return texto;
    QString r;
    // The stretches between the places where a line may break, each with the spaces that end it.
    QTextBoundaryFinder lineas(QTextBoundaryFinder::Line, texto);
    qsizetype desde = 0;
    bool partido = false;
    while (desde < texto.size()) {
        qsizetype hasta = lineas.toNextBoundary();
        if (hasta < 0)
            hasta = texto.size();
        const QStringView tramo = QStringView(texto).mid(desde, hasta - desde);
        // Its letters, less the spaces that end it.
        qsizetype fin = tramo.size();
        while (fin > 0 && tramo.at(fin - 1).isSpace())
            --fin;
        const QStringView palabra = tramo.left(fin);
        QList<qsizetype> cortes;
        // A letter is one character or more: a word of no more characters than the limit is short enough.
        if (palabra.size() > kLetras) {
            QTextBoundaryFinder letras(QTextBoundaryFinder::Grapheme, palabra);
            for (qsizetype i = letras.toNextBoundary(); i > 0 && i < palabra.size();
                 i = letras.toNextBoundary())
                cortes << i;
        }
        if (cortes.size() + 1 > kLetras) {
            qsizetype antes = 0;
            for (const qsizetype i : std::as_const(cortes)) {
                r += palabra.mid(antes, i - antes);
                r += kCorte;
                antes = i;
            }
            r += tramo.mid(antes);
            partido = true;
        } else {
            r += tramo;
        }
        desde = hasta;
    }
    if (partido)
        vigilarPortapapeles();
    return r;
}

QString entero(const QString& texto) {
    QString r = texto;
    r.remove(kCorte);
    return r;
}

} // namespace Partir
