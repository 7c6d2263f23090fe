#pragma once

#include "Banco.h"
#include "SocialData/ServidorHttp.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A store on the real clock over its own client of the test backend, with throwaway settings.
struct StoreReal {
    QTemporaryDir dir;
    QSettings ajustes{dir.filePath(QStringLiteral("a.ini")), QSettings::IniFormat};
    std::unique_ptr<ServidorHttp> servidor;
    std::unique_ptr<Store> store;
    explicit StoreReal(std::unique_ptr<ServidorHttp> s) : servidor(std::move(s)) {
        store = std::make_unique<Store>(*servidor, nullptr, &ajustes);
    }
};
