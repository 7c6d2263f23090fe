#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A JSON value that does not have the form its record requires. `ruta()` names where it failed
// ("revision_claude.propuesta.laminas[2]"), so a failed load says which column broke it.
class ErrorDecodificacion : public std::exception {
public:
    ErrorDecodificacion(QString ruta, QString motivo);

    const QString& ruta() const noexcept { return ruta_; }
    const QString& motivo() const noexcept { return motivo_; }
    // The whole sentence, in Spanish, as a person may see it.
    const QString& descripcion() const noexcept { return descripcion_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString ruta_;
    QString motivo_;
    QString descripcion_;
    QByteArray utf8_;
};
