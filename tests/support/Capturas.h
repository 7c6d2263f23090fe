#pragma once

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QWidget>

// Screenshots of the sign-in screens under $PELMARO_CAPTURAS, and the dark palette they are also shown in.
namespace Capturas {

inline void guardar(QWidget& w, const QString& nombre) {
    const QString dir = qEnvironmentVariable("PELMARO_CAPTURAS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Layouts and scroll bars settle in posted events.
    QCoreApplication::processEvents();
    w.grab().save(dir + u'/' + nombre + QStringLiteral(".png"));
}

inline QPalette oscura() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, Qt::white);
    return p;
}

} // namespace Capturas
