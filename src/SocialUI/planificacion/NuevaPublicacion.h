#pragma once

#include "SocialCore/Publicacion.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Store;

// The sheet that names a new card and gives it its first data before the store creates it. It edits its
// own copy of the card; the store's prepared card stays as it was until the sheet closes.
class NuevaPublicacion : public QDialog {
    Q_OBJECT
public:
    NuevaPublicacion(Store& store, Publicacion borrador, QWidget* parent = nullptr);

    const Publicacion& borrador() const { return borrador_; }

    // Tomorrow at 18:00 from `ahora`, in the system's time zone.
    static std::optional<QDateTime> fechaPropuesta(const QDateTime& ahora);
    // The title has something besides spaces and tabs (line breaks count as text).
    static bool puedeGuardar(const QString& titulo);
    // The lines the request's text takes at the field's width, wrapped lines included.
    int lineasDelPedido() const;

    static constexpr int kLineasMin = 3;
    static constexpr int kLineasMax = 6;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void ajustarPedido();
    void guardar();
    void alternarFecha(bool con);

    Store& store_;
    Publicacion borrador_;
    QLineEdit* titulo_;
    QComboBox* formato_;
    QComboBox* estado_;
    QCheckBox* conFecha_;
    QDateTimeEdit* fecha_;
    QPlainTextEdit* pedido_;
    QPushButton* guardar_;
};
