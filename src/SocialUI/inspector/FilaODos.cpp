#include "FilaODos.h"

FilaODos::FilaODos(int espacio, QWidget* parent) : QWidget(parent), espacio_(espacio) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void FilaODos::setElementos(const QList<QWidget*>& elementos) {
    for (QWidget* w : elementos_) {
        if (!elementos.contains(w)) {
            w->hide();
            w->deleteLater();
        }
    }
    elementos_ = elementos;
    for (QWidget* w : elementos_) {
        w->setParent(this);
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

bool FilaODos::dosFilas(int ancho) const {
    return elementos_.size() > 1 && anchoDe(0, elementos_.size()) > ancho;
}

int FilaODos::heightForWidth(int ancho) const {
    return dosFilas(ancho) ? 2 * altoFila() + espacio_ : altoFila();
}

QSize FilaODos::sizeHint() const {
    return {anchoDe(0, elementos_.size()), altoFila()};
}

QSize FilaODos::minimumSizeHint() const {
    const qsizetype primera = (elementos_.size() + 1) / 2;
    return {std::max(anchoDe(0, primera), anchoDe(primera, elementos_.size())), altoFila()};
}

void FilaODos::resizeEvent(QResizeEvent*) {
    colocar();
}

void FilaODos::colocar() {
    const bool dos = dosFilas(width());
    const qsizetype primera = dos ? (elementos_.size() + 1) / 2 : elementos_.size();
    const int alto = altoFila();
    int x = 0;
    int y = 0;
    for (qsizetype i = 0; i < elementos_.size(); ++i) {
        if (i == primera) {
            x = 0;
            y = alto + espacio_;
        }
        const QSize s = elementos_[i]->sizeHint();
        elementos_[i]->setGeometry(x, y + (alto - s.height()) / 2, s.width(), s.height());
        x += s.width() + espacio_;
    }
    if (minimumHeight() != heightForWidth(width())) {
        setMinimumHeight(heightForWidth(width()));
    }
}
