#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// An error whose message is the complete Spanish sentence shown to the person.
class ErrorSocial : public std::exception {
public:
    explicit ErrorSocial(QString mensaje) : mensaje_(std::move(mensaje)), utf8_(mensaje_.toUtf8()) {}

    const QString& mensaje() const noexcept { return mensaje_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString mensaje_;
    QByteArray utf8_;
};
