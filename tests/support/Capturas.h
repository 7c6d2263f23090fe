#pragma once

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QWidget>

// Screenshots under $PELMARO_CAPTURAS, and the dark palette they are also shown in.
namespace Capturas {

// Waits until every animation in `w`'s window that ends by itself has ended (a spinner that loops forever
// is left running), so that a picture shows things where they come to rest, not halfway.
inline void esperarAnimaciones(QWidget& w) {
    // Guarded: waiting runs events, which may delete the others.
    QList<QPointer<QAbstractAnimation>> animaciones;
    for (QAbstractAnimation* a : w.window()->findChildren<QAbstractAnimation*>())
        animaciones << a;
    for (const QPointer<QAbstractAnimation>& a : animaciones) {
        const auto enCurso = [&] {
            return a && a->state() == QAbstractAnimation::Running && a->totalDuration() >= 0;
        };
        if (enCurso() && !QTest::qWaitFor([&] { return !enCurso(); }, 30000))
            qWarning("una animación no terminó");
    }
}

inline QString ruta(const QString& nombre) {
    const QString dir = qEnvironmentVariable("PELMARO_CAPTURAS");
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    return QDir(dir).filePath(nombre + QStringLiteral(".png"));
}

// Waits for the animations even when no picture is kept, so that a test runs the same either way.
inline void guardar(QWidget& w, const QString& nombre) {
    esperarAnimaciones(w);
    const QString archivo = ruta(nombre);
    if (archivo.isEmpty())
        return;
    // Layouts and scroll bars settle in posted events.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    w.grab().save(archivo);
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
