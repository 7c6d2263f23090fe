#pragma once

#include "SocialCore/Auditoria.h"

#include <QSet>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;
class Store;

// One audit in the audits screen: title and period, the pasted data folded, and the block of its state
// (analyse, waiting, result with proposed guide changes, or failure). It belongs to one audit: reloads of
// that audit update it in place and keep what is unfolded.
class DetalleAuditoria : public QWidget {
    Q_OBJECT
public:
    DetalleAuditoria(Store& store, const Auditoria& a, QWidget* parent = nullptr);

    const Auditoria& auditoria() const { return a_; }
    void setAuditoria(const Auditoria& a);
    static QString periodo(const Auditoria& a);

    bool verDatos() const { return verDatos_; }

private:
    void construirBloque();
    QWidget* resultado(const ResultadoAuditoria& r);

    Store& store_;
    Auditoria a_;
    bool verDatos_ = false;
    QSet<int> vistas_; // proposed changes whose preview is open
    QLabel* titulo_;
    QLabel* periodo_;
    QToolButton* datosBoton_;
    QLabel* datos_;
    QVBoxLayout* columna_;
    QWidget* bloque_ = nullptr;
    QString claveBloque_;
};
