/*
 * Keeps two one-way flags so that the end and the first join are each signalled once; detener()
 * runs alDetener() before it marks the end.
 */
#include "Escucha.h"

Escucha::Escucha(QObject* parent) : QObject(parent) {}

Escucha::~Escucha() = default;

void Escucha::detener() {
    if (terminada_)
        return;
    alDetener();
    marcarTerminada();
}

void Escucha::marcarTerminada() {
    if (terminada_)
        return;
    // Set before the signal, so a slot that calls detener() returns at once.
    terminada_ = true;
    emit terminada();
}

void Escucha::marcarUnida() {
    if (unida_)
        return;
    unida_ = true;
    emit seUnio();
}
