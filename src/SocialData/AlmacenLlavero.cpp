#include "AlmacenLlavero.h"

AlmacenLlavero::AlmacenLlavero() : m_llavero(QStringLiteral("pelmaro-social")) {}

QCoro::Task<std::optional<QByteArray>> AlmacenLlavero::leer(QString clave)
{
    if (!m_sinLlavero) {
        try {
            co_return co_await m_llavero.leer(clave);
        } catch (const Llavero::NoDisponible &) {
            m_sinLlavero = true;
        }
    }
    co_return m_memoria.valor(clave);
}

QCoro::Task<> AlmacenLlavero::guardar(QString clave, QByteArray valor)
{
    if (!m_sinLlavero) {
        try {
            co_await m_llavero.escribir(clave, valor);
            co_return;
        } catch (const Llavero::NoDisponible &) {
            m_sinLlavero = true;
        }
    }
    m_memoria.poner(clave, valor);
}

QCoro::Task<> AlmacenLlavero::quitar(QString clave)
{
    m_memoria.borrar(clave);
    if (!m_sinLlavero) {
        try {
            co_await m_llavero.borrar(clave);
        } catch (const Llavero::NoDisponible &) {
            m_sinLlavero = true;
        }
    }
}
