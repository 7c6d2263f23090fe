#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
class QLabel;
class QStackedLayout;
class Refresco;
class Store;

// The window's content: a progress indicator while the store loads, then the sign-in screen, the
// no-projects screen or the workspace by the store's phase, the one app-wide error alert, the notice
// that a session kept away from the keychain will not be remembered, and the band across the top that
// says the backend cannot be reached.
class VistaRaiz : public QWidget {
    Q_OBJECT
public:
    explicit VistaRaiz(Store& store, QWidget* parent = nullptr);

    Store& store() const { return store_; }
    QWidget* actual() const;
    QMessageBox* alerta() const { return alerta_; }
    // The band shown while the backend cannot be reached: it takes no focus, so typing goes on.
    QLabel* avisoSinConexion() const { return aviso_; }
    // Its text: the backend cannot be reached, and when changes wait, they will be sent once it answers.
    static QString textoSinConexion(bool cambiosEnEspera);
    // The window's title now: the current project's name in the workspace, otherwise the app's name.
    QString titulo() const { return titulo_; }

signals:
    void tituloCambiado(const QString& titulo);

protected:
    void showEvent(QShowEvent*) override;

private:
    void seguirFase();
    void seguirError();
    void seguirConexion();
    // Once a run: the session is signed in but could not go into the keychain.
    void avisarSinLlavero();
    void setTitulo(const QString& titulo);

    Store& store_;
    QStackedLayout* pila_;
    QLabel* aviso_;
    QWidget* hijo_ = nullptr;
    int faseMostrada_ = -1;
    QPointer<QMessageBox> alerta_;
    bool llaveroAvisado_ = false;
    bool arrancado_ = false;
    QString titulo_;
};
