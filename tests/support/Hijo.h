#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

// The one descendant of `padre` of that type and name. Stops the test, naming what it looked for, when there
// is none or more than one: a name that two widgets share would reach whichever comes first.
template <typename T = QWidget> T* hijo(const QObject* padre, const QString& nombre) {
    const QList<T*> hallados = padre->findChildren<T*>(nombre);
    if (hallados.size() != 1)
        qFatal("%s «%s» tiene %lld hijos «%s» de tipo %s, no uno", padre->metaObject()->className(),
               qPrintable(padre->objectName()), static_cast<long long>(hallados.size()), qPrintable(nombre),
               T::staticMetaObject.className());
    return hallados.front();
}
