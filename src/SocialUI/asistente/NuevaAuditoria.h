#pragma once

#include "SocialCore/Auditoria.h"

#include <QDialog>
#include <functional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class Store;

// The sheet that completes a new audit before it exists anywhere: title, period and pasted metrics.
class NuevaAuditoria : public QDialog {
    Q_OBJECT
public:
    NuevaAuditoria(Store& store, const Auditoria& borrador, std::function<void(QString)> creada,
                   QWidget* parent = nullptr);

    // The draft with what is typed so far.
    Auditoria borrador() const;
    void guardar();
    void guardarYAnalizar();

private:
    Store& store_;
    Auditoria borrador_;
    std::function<void(QString)> creada_;
    QLineEdit* titulo_;
    QDateEdit* desde_;
    QDateEdit* hasta_;
    QPlainTextEdit* datos_;
    bool desdeElegida_ = false;
    bool hastaElegida_ = false;
};
