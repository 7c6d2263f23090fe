#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A JSON value that does not have the form its record requires. `ruta()` names where it failed
// ("revision_claude.propuesta.laminas[2]"), so a failed load says which column broke it.
class ErrorDecodificacion : public std::exception {
public:
    ErrorDecodificacion(QString ruta, QString motivo);

    const QString& ruta() const noexcept { return m_ruta; }
    const QString& motivo() const noexcept { return m_motivo; }
    // The whole sentence, in Spanish, as a person may see it.
    const QString& descripcion() const noexcept { return m_descripcion; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_ruta;
    QString m_motivo;
    QString m_descripcion;
    QByteArray m_utf8;
};
