#pragma once

class QCoreApplication;

// The interface is Spanish (Mexico) whatever the desktop's language: the stored language preference,
// the default locale, and Qt's own translations of its dialogs and buttons.
class Idioma {
public:
    // Writes the preference "AppleLanguages" = ["es_MX"] into the application's settings, replacing
    // whatever was stored, sets es_MX as the default locale and installs Qt's Spanish translations.
    // Returns whether the translations were found.
    static bool fijarEspanol(QCoreApplication& app);
};
