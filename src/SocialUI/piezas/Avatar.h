#pragma once

#include "SocialCore/Gente.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QNetworkReply;

// A person's round badge: initials on a coloured circle, covered by the profile photo once it has loaded.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(std::optional<Gente> gente, qreal tamano, QWidget* parent = nullptr);
    ~Avatar() override;

    void setGente(std::optional<Gente> gente);
    const std::optional<Gente>& gente() const { return gente_; }
    qreal tamano() const { return tamano_; }

    // "?" without a person.
    QString iniciales() const;
    QColor colorFondo() const;
    QFont fuenteIniciales() const;
    // The photo's address, when the person has one that can be loaded.
    static QUrl urlFoto(const std::optional<Gente>& gente);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void cargarFoto();

    std::optional<Gente> gente_;
    qreal tamano_;
    QPixmap foto_;
    QPointer<QNetworkReply> carga_;
};
