#pragma once

#include <QString>
#include <stdexcept>

// The self-updater's error: one message, which is also its description.
class ErrorTexto : public std::runtime_error {
public:
    explicit ErrorTexto(const QString& mensaje)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}
    const QString& mensaje() const { return mensaje_; }

private:
    QString mensaje_;
};
