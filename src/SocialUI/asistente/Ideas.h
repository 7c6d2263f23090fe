#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class FilaMensaje;
class QPlainTextEdit;
class QScrollArea;
#include <QToolButton>
class QVBoxLayout;
class Refresco;
class Store;

// The ideas conversation of the current project with the model: welcome block while it is empty, the
// messages oldest first (rows built lazily from the newest up), a row while the model thinks, and the field.
class Ideas : public QWidget {
    Q_OBJECT
public:
    explicit Ideas(Store& store, QWidget* parent = nullptr);
    ~Ideas() override;

    static const QStringList& sugerencias();
    // Over this many UTF-8 bytes the backend's function refuses a message.
    static constexpr int kMaximoBytes = 20000;

    // Sends the trimmed text; a blank text, or one while the model answers this project, sends nothing.
    void enviar();
    QString texto() const;
    void setTexto(const QString& texto);

    // The toolbar's "ellipsis.circle" menu; the window places it in its toolbar. It goes with this screen.
    QToolButton* botonMenu() const { return menu_; }
    FilaMensaje* fila(const QString& mensaje) const { return filas_.value(mensaje); }
    int filasHechas() const { return static_cast<int>(filas_.size()); }
    bool pensando() const;
    void refrescar();

protected:
    bool eventFilter(QObject* objeto, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ajustarCampo();
    void actualizarEnviar();
    // Scrolls so that the target's bottom edge is at the bottom of the visible area.
    void bajarA(QWidget* destino);
    void aplicarBajada();

    Store& store_;
    QScrollArea* desplazable_;
    QVBoxLayout* columna_;
    QWidget* inicio_;
    QWidget* pensandoFila_;
    QPlainTextEdit* campo_;
    QToolButton* enviar_;
    QPointer<QToolButton> menu_;
    QPointer<QWidget> destino_;
    QHash<QString, FilaMensaje*> filas_;
    QList<QString> orden_;
    // How many of the newest messages have rows; older ones get theirs when the top is reached.
    int hechas_ = 0;
    QString primeraHecha_;
    int cuenta_ = -1;
    bool pensaba_ = false;
    bool mostrada_ = false;
    Refresco* refresco_;
};
