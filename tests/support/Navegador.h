#pragma once

#include "Plataforma/sistema/RetornoWeb.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <functional>

// Stands in for the person's browser: follows the sign-in page's redirects over HTTP through the gateway and
// the provider, and hands the final custom-scheme address to a new instance of the application, as the
// desktop entry's `Exec=… %u` does. A failure along the way cancels the flow, so the test sees it at once.
class Navegador : public QObject {
public:
    explicit Navegador(QString aplicacion) : aplicacion_(std::move(aplicacion)) {}

    // The addresses handed to new instances, one after the other, for the callback address the browser
    // reached.
    std::function<QStringList(const QString&)> vueltas = [](const QString& d) { return QStringList{d}; };
    // What the browser makes of each page's address before it goes there.
    std::function<QUrl(const QUrl&)> alterar = [](const QUrl& u) { return u; };
    // Runs once every instance has ended.
    std::function<void()> alTerminar = [] {};

    // The opener the web sign-in calls.
    bool abrir(const QUrl& url) {
        saltos = {url};
        salidas.clear();
        error.clear();
        seguir(url);
        return true;
    }

    QList<QUrl> saltos;
    // Per instance: its exit code, or -1 when it did not end normally.
    QList<int> salidas;
    QString error;

private:
    void seguir(const QUrl& url) {
        QNetworkRequest peticion(url);
        peticion.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* r = red_.get(peticion);
        connect(r, &QNetworkReply::finished, this, [this, r, url] {
            r->deleteLater();
            const int estado = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray destino = r->rawHeader("Location");
            if (estado < 300 || estado > 308 || destino.isEmpty()) {
                fallar(QStringLiteral("%1 → %2 %3")
                           .arg(url.toString())
                           .arg(estado)
                           .arg(QString::fromUtf8(r->readAll())));
                return;
            }
            const QUrl siguiente = alterar(url.resolved(QUrl::fromEncoded(destino)));
            saltos.append(siguiente);
            if (siguiente.scheme() == QLatin1String("http") || siguiente.scheme() == QLatin1String("https")) {
                if (saltos.size() > 10)
                    fallar(QStringLiteral("demasiadas redirecciones"));
                else
                    seguir(siguiente);
                return;
            }
            // The browser hands the application the address as the server wrote it.
            lanzar(vueltas(QString::fromUtf8(destino)));
        });
    }

    void lanzar(QStringList pendientes) {
        if (pendientes.isEmpty()) {
            alTerminar();
            return;
        }
        auto* p = new QProcess(this);
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // A platform that does not exist: an instance that made a window would abort on it.
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("ninguna"));
        p->setProcessEnvironment(entorno);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(p, &QProcess::finished, this,
                [this, p, pendientes](int codigo, QProcess::ExitStatus como) mutable {
                    p->deleteLater();
                    salidas.append(como == QProcess::NormalExit ? codigo : -1);
                    pendientes.removeFirst();
                    lanzar(pendientes);
                });
        connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                fallar(QStringLiteral("no arrancó ") + aplicacion_);
        });
        p->start(aplicacion_, {pendientes.first()});
    }

    void fallar(const QString& que) {
        error = que;
        RetornoWeb::cancelar();
    }

    QString aplicacion_;
    QNetworkAccessManager red_;
};
