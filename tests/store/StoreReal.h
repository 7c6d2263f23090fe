/*
 * Lets a test run a Store against a ServidorHttp client and then look up a card by its id.
 */
#pragma once

#include "SocialData/ServidorHttp.h"
#include "SocialUI/store/Store.h"

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

// A store on the real clock over its own client of the test backend.
struct StoreReal {
    QTemporaryDir dir;
    QSettings ajustes{dir.filePath(QStringLiteral("a.ini")), QSettings::IniFormat};
    std::unique_ptr<ServidorHttp> servidor;
    // Declared last so that it is destroyed first, before the client and the settings it was built
    // on.
    std::unique_ptr<Store> store;
    explicit StoreReal(std::unique_ptr<ServidorHttp> s) : servidor(std::move(s)) {
        store = std::make_unique<Store>(*servidor, nullptr, &ajustes);
    }
};

inline const Publicacion* buscarEn(const Store& s, const QString& id) {
    for (const auto& p : s.datos().publicaciones) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}
