#pragma once

#include "SocialCore/Proyecto.h"
#include "SocialCore/Publicacion.h"
#include "SocialUI/store/Store.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class MenuSecciones;
class NuevaPublicacion;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class Refresco;

// The workspace: the project sidebar, the detail (calendar, board or an assistant screen) with its toolbar,
// the inspector column for the selected card, and the sheets over the whole window.
class Principal : public QWidget {
    Q_OBJECT
public:
    enum class Detalle { vacio, calendario, tablero, ideas, guia, auditorias };

    // The smallest window the workspace is laid out for.
    static constexpr int kAnchoMinimo = 1000;
    static constexpr int kAltoMinimo = 640;

    explicit Principal(Store& store, QWidget* parent = nullptr);

    static std::optional<Proyecto> proyectoActual(const Store& store);
    static std::optional<Publicacion> seleccionada(const Store& store);
    static QString titulo(const Store& store);
    static Detalle detalle(const Store& store);
    static bool conInspector(const Store& store);

    Detalle detalleMostrado() const { return mostrado_; }
    QWidget* vistaDetalle() const { return vista_; }
    QWidget* inspector() const { return inspector_; }
    QDialog* hojaAbierta() const;
    void refrescar();

signals:
    void tituloCambiado(const QString& titulo);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void cederAncho();
    void mostrarDetalle(Detalle d);
    void mostrarInspector();
    void mostrarHojas();

    Store& store_;
    QSplitter* divisor_;
    QWidget* columnaDetalle_;
    QVBoxLayout* capaDetalle_;
    MenuSecciones* secciones_;
    QPushButton* nueva_;
    QHBoxLayout* ranura_;
    QWidget* vista_ = nullptr;
    Detalle mostrado_ = Detalle::vacio;
    QWidget* columnaInspector_;
    QWidget* inspector_ = nullptr;
    QString inspectorDe_;
    QPointer<NuevaPublicacion> hojaNueva_;
    QPointer<QDialog> hoja_;
    std::optional<Store::Hoja> hojaMostrada_;
    Refresco* refresco_;
    bool primeraVez_ = true;
};
