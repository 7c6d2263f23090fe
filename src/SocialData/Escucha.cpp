#include "Escucha.h"

Escucha::Escucha(QObject *parent) : QObject(parent) {}

Escucha::~Escucha() = default;

void Escucha::detener()
{
    if (m_terminada)
        return;
    alDetener();
    marcarTerminada();
}

void Escucha::marcarTerminada()
{
    if (m_terminada)
        return;
    m_terminada = true;
    emit terminada();
}
