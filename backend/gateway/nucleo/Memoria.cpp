/*
 * Sets glibc malloc's process-wide thresholds: trimming at 256 MiB, mmap at 16 MiB.
 */
#include "nucleo/Memoria.h"

#include <malloc.h>

namespace gateway {

void conservarMemoriaLiberada() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
}

} // namespace gateway
