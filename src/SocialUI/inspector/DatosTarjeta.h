#pragma once

#include "SocialCore/Publicacion.h"
#include "SocialUI/piezas/LineaRecortada.h"
#include "Vinculo.h"

#include <QWidget>

class Desplegable;
class FilaODos;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SelectorPersona;
class Store;

// The card's key data under its title: state, release, responsible person, and the group "Más detalles"
// (format, networks, delivery date, reviewer, theme), whose label sums up what it hides while closed.
class DatosTarjeta : public QWidget {
    Q_OBJECT
public:
    static inline const QString claveDetalles = QStringLiteral("inspector.detalles");

    DatosTarjeta(Store& store, Vinculo<Publicacion> p, QWidget* parent = nullptr);

    // ---- Rules
    // The networks the row offers, in the order of `Red`: the card's project's active ones (Instagram,
    // Facebook and TikTok when that project is not loaded) and those the card carries.
    static QList<Red> redesOfrecidas(const Publicacion& p, const Store& store);
    // On: appended at the end; off: every occurrence removed.
    static QList<Red> conRed(QList<Red> redes, Red r, bool activa);
    // Tomorrow at 18:00 in the local zone.
    static std::optional<QDateTime> fechaPropuesta(const QDateTime& ahora);
    // The day before the release (or before 48 hours from now), at the same time of day.
    static std::optional<QDateTime> entregaPropuesta(const Publicacion& p, const QDateTime& ahora);
    static QString resumen(const Publicacion& p, const Store& store);

    // One toggle per network of `redes`, in that order.
    QList<QPushButton*> botonesRedes(const QList<Red>& redes);

    void refrescar();

private:
    void cambiar(const std::function<void(Publicacion&)>& cambio);

    Store& store_;
    Vinculo<Publicacion> p_;
    QComboBox* estado_;
    QPushButton* ponerFecha_;
    QDateTimeEdit* salida_;
    QToolButton* quitarSalida_;
    SelectorPersona* responsable_;
    Desplegable* detalles_;
    LineaRecortada* resumen_;
    QComboBox* formato_;
    FilaODos* redes_;
    QList<Red> redesMostradas_;
    bool redesHechas_ = false;
    QPushButton* ponerEntrega_;
    QDateEdit* entrega_;
    QToolButton* quitarEntrega_;
    SelectorPersona* revisor_;
    QLineEdit* tema_;
};
