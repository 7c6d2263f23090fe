/*
 * Reports native sign-in as unavailable on every call, without probing anything.
 */
#include "AppleNativo.h"

bool AppleNativo::disponible() {
    return false;
}
