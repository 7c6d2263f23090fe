/*
 * Places widgets at their hinted sizes on as few evenly filled rows as the width allows. `filas`
 * picks the row count using `enFila` and `anchoDe`; the size queries and `colocar` share that
 * result, so the reported height and the actual placement agree. Replacing the widgets or resizing
 * lays them out again.
 */
#include "FilaODos.h"

FilaODos::FilaODos(int espacio, QWidget* parent) : QWidget(parent), espacio_(espacio) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void FilaODos::setElementos(const QList<QWidget*>& elementos) {
    // Widgets present in both lists are kept; those dropped are hidden at once because their
    // deletion waits for the event loop.
    for (QWidget* w : elementos_) {
        if (!elementos.contains(w)) {
            w->hide();
            w->deleteLater();
        }
    }
    elementos_ = elementos;
    for (QWidget* w : elementos_) {
        w->setParent(this);
        // `setParent` hides a widget, so each one has to be shown again, even one that was already
        // here.
        w->show();
    }
    updateGeometry();
    colocar();
}

int FilaODos::anchoDe(qsizetype desde, qsizetype hasta) const {
    int ancho = 0;
    for (qsizetype i = desde; i < hasta; ++i) {
        ancho += elementos_[i]->sizeHint().width() + (i > desde ? espacio_ : 0);
    }
    return ancho;
}

int FilaODos::altoFila() const {
    int alto = 0;
    for (QWidget* w : elementos_) {
        alto = std::max(alto, w->sizeHint().height());
    }
    return alto;
}

qsizetype FilaODos::enFila(qsizetype fila, qsizetype filas) const {
    const qsizetype n = elementos_.size();
    // The remainder goes to the first rows, one each: 7 widgets on 3 rows give 3, 2 and 2.
    return n / filas + (fila < n % filas ? 1 : 0);
}

// Tries row counts upwards and takes the first where every row fits. Three widgets 60 wide with a
// gap of 10 need 200 on one row; at width 150 that fails, but two rows need 130 and 60, so the
// answer is 2.
qsizetype FilaODos::filas(int ancho) const {
    const qsizetype n = elementos_.size();
    for (qsizetype k = 1; k < n; ++k) {
        bool cabe = true;
        for (qsizetype f = 0, desde = 0; f < k && cabe; desde += enFila(f, k), ++f)
            cabe = anchoDe(desde, desde + enFila(f, k)) <= ancho;
        if (cabe)
            return k;
    }
    // One widget per row is the last resort and is not measured. With no widgets the result is 1,
    // which keeps the division in `enFila` valid.
    return std::max<qsizetype>(1, n);
}

bool FilaODos::dosFilas(int ancho) const {
    return filas(ancho) > 1;
}

int FilaODos::heightForWidth(int ancho) const {
    const int k = static_cast<int>(filas(ancho));
    return k * altoFila() + (k - 1) * espacio_;
}

QSize FilaODos::sizeHint() const {
    return {anchoDe(0, elementos_.size()), altoFila()};
}

QSize FilaODos::minimumSizeHint() const {
    // At worst one widget a row: never wider than the widest.
    int ancho = 0;
    for (QWidget* w : elementos_)
        ancho = std::max(ancho, w->sizeHint().width());
    return {ancho, altoFila()};
}

void FilaODos::resizeEvent(QResizeEvent*) {
    colocar();
}

void FilaODos::colocar() {
    const qsizetype k = filas(width());
    const int alto = altoFila();
    qsizetype fila = 0, finFila = enFila(0, k);
    int x = 0;
    int y = 0;
    for (qsizetype i = 0; i < elementos_.size(); ++i) {
        if (i == finFila) {
            ++fila;
            finFila += enFila(fila, k);
            x = 0;
            y += alto + espacio_;
        }
        const QSize s = elementos_[i]->sizeHint();
        elementos_[i]->setGeometry(x, y + (alto - s.height()) / 2, s.width(), s.height());
        x += s.width() + espacio_;
    }
    // The height is also imposed as a minimum, so that a parent layout leaves room for all the
    // rows. The comparison avoids setting it again when the resize that follows comes back through
    // here.
    if (minimumHeight() != heightForWidth(width())) {
        setMinimumHeight(heightForWidth(width()));
    }
}
