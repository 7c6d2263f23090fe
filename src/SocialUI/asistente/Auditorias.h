#pragma once

#include "DetalleAuditoria.h"
#include "NuevaAuditoria.h"
#include "SocialCore/Auditoria.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>
class QMenu;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class Refresco;
class Store;

// The current project's audits: the list with each one's state, the chosen one's detail, and the sheet
// that completes a new one.
class Auditorias : public QWidget {
    Q_OBJECT
public:
    explicit Auditorias(Store& store, QWidget* parent = nullptr);

    // Prepares the draft of the previous calendar month and opens the sheet with it.
    void nuevaAuditoria();
    // The draft a new audit starts from, at `ahora`.
    static Auditoria borrador(const QString& proyecto, const QString& yo, const QDateTime& ahora);
    // The month and year of `desde`, as a heading ("Febrero de 2026").
    static QString tituloDe(const QDate& desde);
    // The state mark of a row: "Borrador", "Analizando…", the creation day, "No se pudo analizar".
    static QString marca(const Auditoria& a);

    const std::optional<QString>& elegida() const { return elegida_; }
    void elegir(const QString& id);
    NuevaAuditoria* hoja() const { return hoja_; }
    DetalleAuditoria* detalle() const { return detalle_; }
    QPushButton* fila(const QString& id) const { return filas_.value(id); }
    // The row's context menu, with its one item "Borrar".
    QMenu* menuFila(const QString& id);
    bool vacia() const;
    void refrescar();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void actualizarFila(QPushButton* b, const Auditoria& a);

    Store& store_;
    std::optional<QString> elegida_;
    QPointer<NuevaAuditoria> hoja_;
    QStackedLayout* paginas_;
    QWidget* vacio_;
    QWidget* principal_;
    QVBoxLayout* lista_;
    QStackedLayout* zonaDetalle_;
    QWidget* sinElegir_;
    QPointer<DetalleAuditoria> detalle_;
    QHash<QString, QPushButton*> filas_;
    Refresco* refresco_;
};
