#pragma once

#include <QDateTimeEdit>
#include <QFont>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QtMath>

// The width of the widest text `formato` shows in `locale` with `fuente`: each month's name, every digit the
// widest one.
qreal anchoFormato(const QString& formato, const QLocale& locale, const QFont& fuente);

// A date (or date and time) editor wide enough for the longest text its display format shows, in its own
// font and locale: an editable field cannot elide, and one sized from its range alone (the first and last
// dates it takes) scrolls a wider month or digit under its arrow.
template <typename Editor> class CampoFecha : public Editor {
public:
    using Editor::Editor;

    QSize sizeHint() const override { return conTextoEntero(Editor::sizeHint()); }
    QSize minimumSizeHint() const override { return conTextoEntero(Editor::minimumSizeHint()); }

private:
    // `s` widened by what its text area lacks; the text area is where the editor lays out its line edit.
    QSize conTextoEntero(QSize s) const {
        QRect campo;
        if (this->calendarPopup()) {
            QStyleOptionComboBox o;
            o.initFrom(this);
            o.rect = QRect(QPoint(0, 0), s);
            o.editable = true;
            o.subControls = QStyle::SC_ComboBoxEditField;
            campo =
                this->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
        } else {
            QStyleOptionSpinBox o;
            this->initStyleOption(&o);
            o.rect = QRect(QPoint(0, 0), s);
            campo = this->style()->subControlRect(QStyle::CC_SpinBox, &o, QStyle::SC_SpinBoxEditField, this);
        }
        // The line edit keeps two pixels a side, and one more for the cursor after the text.
        const int texto =
            qCeil(anchoFormato(this->displayFormat(), this->locale(), this->font())) + 1 + 2 * 2;
        s.rwidth() += qMax(0, texto - campo.width());
        return s;
    }
};
