#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>
#include <type_traits>

namespace detalle {
template <typename T> inline constexpr bool esContenedor = false;
template <typename T> inline constexpr bool esContenedor<QList<T>> = true;
template <typename T> inline constexpr bool esContenedor<std::optional<T>> = true;
} // namespace detalle

// Folds the fields of a record into one hash, in declaration order, so that equal records hash alike.
// Records provide `qHash(const T&, size_t)`; this class reaches them through argument-dependent lookup.
class Hashador {
public:
    explicit Hashador(size_t semilla = 0) noexcept : valor_(semilla) {}

    Hashador& operator<<(const QString& v) noexcept { return mezclar(qHash(v, 0)); }
    Hashador& operator<<(bool v) noexcept { return mezclar(v ? 1u : 2u); }
    Hashador& operator<<(double v) noexcept { return mezclar(qHash(v, 0)); }
    Hashador& operator<<(qint64 v) noexcept { return mezclar(qHash(v, 0)); }
    // Dates hash by instant, as they compare.
    Hashador& operator<<(const QDateTime& v) noexcept {
        return mezclar(v.isValid() ? qHash(v.toMSecsSinceEpoch(), 0) : 3u);
    }

    template <typename E>
    requires std::is_enum_v<E> Hashador& operator<<(E v) noexcept {
        return mezclar(qHash(static_cast<std::underlying_type_t<E>>(v), 0));
    }

    template <typename T> Hashador& operator<<(const std::optional<T>& v) noexcept {
        if (!v)
            return mezclar(5u);
        mezclar(7u);
        return *this << *v;
    }

    template <typename T> Hashador& operator<<(const QList<T>& v) noexcept {
        mezclar(static_cast<size_t>(v.size()));
        for (const T& e : v)
            *this << e;
        return *this;
    }

    // Any record with a qHash of its own.
    template <typename T>
    requires(!std::is_enum_v<T> && !detalle::esContenedor<T> &&
             requires(const T& t) { qHash(t, size_t{}); }) Hashador&
    operator<<(const T& v) noexcept {
        return mezclar(qHash(v, size_t{}));
    }

    size_t valor() const noexcept { return valor_; }

private:
    Hashador& mezclar(size_t h) noexcept {
        valor_ ^= h + 0x9e3779b97f4a7c15ull + (valor_ << 6) + (valor_ >> 2);
        return *this;
    }

    size_t valor_;
};
