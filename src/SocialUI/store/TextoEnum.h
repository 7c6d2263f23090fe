/*
 * Converts enum values to text and back by searching a table the caller supplies, first match
 * first. Unlisted text gives no value and an unlisted value gives a null string, so tables must
 * list each value in use.
 */
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <utility>

// Raw text values of the store's small enumerations: exact, case-sensitive matches only.
template <typename E, std::size_t N>
std::optional<E> enumDesdeTexto(const std::array<std::pair<E, const char*>, N>& tabla, const QString& texto) {
    for (const auto& [valor, nombre] : tabla) {
        if (texto == QLatin1String(nombre)) {
            return valor;
        }
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
QString enumTexto(const std::array<std::pair<E, const char*>, N>& tabla, E valor) {
    for (const auto& [v, nombre] : tabla) {
        if (v == valor) {
            return QString::fromLatin1(nombre);
        }
    }
    return {};
}
