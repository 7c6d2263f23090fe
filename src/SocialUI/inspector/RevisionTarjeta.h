#pragma once

#include "Plataforma/vistas/Apariencia.h"
#include "SocialCore/RevisionClaude.h"

#include <QWidget>
#include <optional>

class Desplegable;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Store;

// The model's review of a card: verdict, summary, what works, what to adjust and the folded proposed
// version, with the button that asks for a (new) review.
class RevisionTarjeta : public QWidget {
    Q_OBJECT
public:
    RevisionTarjeta(Store& store, const QString& publicacion, QWidget* parent = nullptr);

    struct Veredicto {
        QString texto;
        Apariencia::Color color;
    };
    static Veredicto veredicto(const QString& v);
    static QString tituloBoton(bool conRevision);
    // The lines of the proposed version, without the button: title, request, hooks, slides, caption.
    static QStringList lineasPropuesta(const RevisionClaude::Propuesta& p);

    void refrescar();

private:
    void construir(const std::optional<RevisionClaude>& r);

    Store& store_;
    QString id_;
    QVBoxLayout* capa_;
    QWidget* contenido_ = nullptr;
    Desplegable* propuesta_ = nullptr;
    QPushButton* usar_ = nullptr;
    QPushButton* revisar_;
    QWidget* progreso_;
    std::optional<std::optional<RevisionClaude>> mostrada_;
    bool verPropuesta_ = false;
};
