#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// An error whose message is the complete Spanish sentence shown to the person.
class ErrorSocial : public std::exception
{
public:
    explicit ErrorSocial(QString mensaje) : m_mensaje(std::move(mensaje)), m_utf8(m_mensaje.toUtf8()) {}

    const QString &mensaje() const noexcept { return m_mensaje; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_mensaje;
    QByteArray m_utf8;
};
