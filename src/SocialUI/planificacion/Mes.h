#pragma once

#include "SocialUI/piezas/Reparto.h"
#include "SocialUI/store/CambioDatos.h"

#include <QDate>
#include <QList>
#include <QWidget>
#include <optional>

class CeldaDia;
class LineaRecortada;
class QGridLayout;
class QLabel;
class RefrescoCambios;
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
    // Shows every card again, now.
    void refrescar();

private:
    // Updates the days of the cards that changed, or everything for another month or project.
    void actualizar(const CambioDatos& cambio);
    void construir();
    // The day's cards of the project, earliest first (in the store's order among equal times).
    QList<Publicacion> delDia(const QDate& dia) const;

    Store& store_;
    LineaRecortada* titulo_;
    QGridLayout* rejilla_;
    QList<QLabel*> semana_;
    QList<CeldaDia*> celdas_;
    QList<QWidget*> lineas_;
    QDate construido_;
    RefrescoCambios* refresco_;
    // The project's cards on the days shown, by day and release time.
    Reparto<QDate, qint64> dias_;
    std::optional<QString> proyecto_;
};
