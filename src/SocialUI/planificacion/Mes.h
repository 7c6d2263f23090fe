#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

class CeldaDia;
class LineaRecortada;
class QGridLayout;
class QLabel;
class Refresco;
class Store;

// The month grid of the calendar: header with the month's title and its steps, weekday titles, and one
// cell per day of the whole weeks around the month the store shows.
class Mes : public QWidget {
    Q_OBJECT
public:
    explicit Mes(Store& store, QWidget* parent = nullptr);

    // The month shown, as a date on its 1st.
    QDate mes() const;
    QString titulo() const;
    const QList<CeldaDia*>& celdas() const { return celdas_; }
    CeldaDia* celda(const QDate& dia) const;
    static Qt::DayOfWeek primerDia();

    void anterior();
    void hoy();
    void siguiente();
    void refrescar();

private:
    void construir();
    void repartir();

    Store& store_;
    LineaRecortada* titulo_;
    QGridLayout* rejilla_;
    QList<QLabel*> semana_;
    QList<CeldaDia*> celdas_;
    QList<QWidget*> lineas_;
    QDate construido_;
    Refresco* refresco_;
    quint64 firma_ = 0;
};
