#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Links that come from data (cards, comments, the backend) are handed to the desktop only when they
// are web or mail addresses; anything else is shown but never opened.
class Enlaces {
public:
    // The address a text stands for, when it may be opened; an invalid QUrl otherwise.
    static QUrl abrible(const QString& texto);
    // The web address a link stands for: http or https with a host, or an address written without a
    // scheme ("ejemplo.com/a"), read as https. An invalid QUrl for anything else.
    static QUrl web(const QString& texto);
    // Opens the address with the desktop; false when it was refused or the desktop failed.
    static bool abrir(const QString& texto);

    // Tests replace the desktop call; pass an empty function to restore it.
    using Abridor = std::function<bool(const QUrl&)>;
    static void fijarAbridor(Abridor abridor);
};
