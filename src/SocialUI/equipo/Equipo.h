#pragma once

#include "HojaPestanas.h"

#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Refresco;
class Store;

// The project's team sheet: the project's look, its people and invitations, the defaults for new cards and
// the model key, one tab at a time; each tab is built anew when it is chosen.
class Equipo : public HojaPestanas {
    Q_OBJECT
public:
    // Tab values, as the segments carry them (shown in the order proyecto, personas, defecto, claude).
    enum Pestana { personas = 0, defecto = 1, claude = 2, proyecto = 3 };

    Equipo(Store& store, int pestana, QWidget* parent = nullptr);

    // The first tab by the command line: "--defaults" wins over "--aspecto"; else the people.
    static int pestanaInicial(const QStringList& argumentos);
    // An invitation address as it is sent: without blanks at the ends, in lower case.
    static QString limpiar(const QString& correo);
    // Why an address cannot be invited to the current project (not an address, already there); none when
    // it can.
    static std::optional<QString> objecion(const Store& store, const QString& limpio);

    // Sends the typed invitation.
    void invitar();
    bool enviando() const { return enviando_; }

protected:
    QWidget* crearPestana(int pestana) override;
    int segmentoPorDefecto() const override { return claude; }

private:
    QWidget* pestanaPersonas();
    void refrescarPersonas();
    void seguirFormulario();

    Store& store_;
    // The people tab, while shown.
    QPointer<QVBoxLayout> lista_;
    QPointer<QLineEdit> correo_;
    QPointer<QCheckBox> admin_;
    QPointer<QPushButton> invitar_;
    bool enviando_ = false;
    Refresco* refresco_;
};
