#include "Cancelacion.h"

#include "Cancelado.h"

Cancelacion::Cancelacion() : m_estado(std::make_shared<CancelacionEstado>()) {}

void Cancelacion::cancelar() const
{
    if (m_estado->activa)
        return;
    m_estado->activa = true;
    emit m_estado->cancelada();
}

bool Cancelacion::cancelada() const
{
    return m_estado->activa;
}

void Cancelacion::comprobar() const
{
    if (m_estado->activa)
        throw Cancelado();
}

QMetaObject::Connection Cancelacion::alCancelar(const QObject *contexto, std::function<void()> accion) const
{
    if (m_estado->activa) {
        accion();
        return {};
    }
    return QObject::connect(m_estado.get(), &CancelacionEstado::cancelada, contexto, std::move(accion),
                            Qt::SingleShotConnection);
}

CancelacionEstado *Cancelacion::emisor() const
{
    return m_estado.get();
}
